/*
 * Implements a unit's controls on top of two extension-unit primitives, getXUControl and
 * setXUControl, which a subclass supplies; most methods here build a unit, selector, channel and
 * byte buffer and pass it to one of them. The firmware revision and generation, read through
 * Internal, decide which selector is used or whether a request is made at all. readUnitLayout must
 * run before the channel and module queries, which only consult the module objects it builds.
 * Cached identity values and the listener list sit under cacheLock, driver calls under the shared
 * driver lock, and read-then-write sequences hold a UnitChangeLock across both steps.
 */
#include "QELXUInterface.h"
#include "QELXUInterfaceInternal.h"
#include "UnitChangeLock.h"

#include "FirmwareRevisions.h"

namespace
{
constexpr juce::uint8 selModuleStatus = 0x81;
constexpr juce::uint8 selMicGain = 0x82;
constexpr juce::uint8 selConstantCurrent = 0x83;
constexpr juce::uint8 selAmpGain = 0x84;
constexpr juce::uint8 selTeds = 0x85;
constexpr juce::uint8 selCalibration = 0x89;
constexpr juce::uint8 selModuleTypes = 0x8A;
constexpr juce::uint8 selClockSource = 0x8B;
constexpr juce::uint8 selLockStatus = 0x8D;
constexpr juce::uint8 selHeadphoneMonitor = 0x8F;
constexpr juce::uint8 selActualModuleTypes = 0x91;
constexpr juce::uint8 selOutputPeaks = 0xA0;
constexpr juce::uint8 selInputPeaks = 0xA1;
constexpr juce::uint8 selOutputMeanSquares = 0xA2;
constexpr juce::uint8 selInputMeanSquares = 0xA3;
constexpr juce::uint8 selExtendedFlashBuffer = 0x12;
constexpr juce::uint8 selExtendedFlashCommit = 0x13;
constexpr juce::uint8 fnModuleReset = 1;
constexpr juce::uint8 fnModuleRegister = 3;
constexpr juce::uint8 selModuleFlashAddress = 4;
constexpr juce::uint8 fnModuleFlashData = 5;

// Both calibration-block reads and writes address this fixed channel.
constexpr juce::uint8 calibrationChannel = 0x7F;
constexpr int tedsBytes = 128;
constexpr int extendedFlashPageBytes = 64;
// The last 64-byte page of a 4096-byte sector starts at 63 × 64 = 4032.
constexpr int maxExtendedFlashPageOffset = 4032;
// Module flash addresses are sent as three bytes, so they must stay below 2^24.
constexpr juce::uint32 moduleFlashAddressLimit = 1u << 24;

juce::uint8 moduleSelector (int slot, juce::uint8 function)
{
    // The slot goes into bit 7 and the function into the low bits; slot 1 with fnModuleRegister
    // (3) gives 0x83. Callers check the slot first, so only 0 or 1 reaches here.
    return (juce::uint8) ((slot << 7) | function);
}

bool isByteRange (int value)
{
    return value >= 0 && value <= 255;
}
}

// Internal receives references to listeners and cacheLock, which are declared before it and so
// already exist. lock is copied into driverLock, not moved, so it is still valid when it is passed
// to Internal.
QELXUInterface::QELXUInterface (std::shared_ptr<juce::CriticalSection> lock, DriverApi::Ptr api,
                                TUsbAudioHandle handle, int index, bool watchNotifications)
    : driverLock (lock),
      internal (std::make_unique<Internal> (lock, std::move (api), handle, listeners, cacheLock)),
      deviceIndex (index)
{
    jassert (driverLock != nullptr);

    // Notifications start only once Internal is fully built, because it delivers them to the
    // listener list it was given.
    if (watchNotifications)
        internal->startNotifications();
}

QELXUInterface::~QELXUInterface()
{
    // Internal holds references to the listener list and cacheLock, so it is destroyed first,
    // before the module objects are cleared.
    internal.reset();
    modules.clear();
}

void QELXUInterface::readUnitLayout()
{
    const juce::ScopedLock sl (*driverLock);

    // The reads below choose their control by firmware revision, so the properties are read first.
    internal->readProperties();

    juce::uint8 typeByte = 0;
    // A failed read is not reported; typeByte then stays 0 and getModuleTypes answers an empty
    // array.
    readModuleTypeByte (typeByte);

    modules = QELModule::createModules (typeByte, getModuleTypes(), getGeneration());
}

DriverApi& QELXUInterface::getDriverApi() const noexcept
{
    return internal->getApi();
}

//==============================================================================
juce::uint32 QELXUInterface::getFirmwareRevision() const
{
    return internal->getFirmwareRevision();
}

juce::uint16 QELXUInterface::getGeneration() const
{
    // For example, revision 0x3808 gives generation 0x3000, while 0x2105 gives 0x2000, which is
    // below generation3 and so yields 0.
    const auto generation = (juce::uint16) (getFirmwareRevision() & FirmwareRevisions::generationMask);
    return generation >= FirmwareRevisions::generation3 ? generation : (juce::uint16) 0;
}

bool QELXUInterface::hasLockStatus() const
{
    return getFirmwareRevision() > FirmwareRevisions::lastWithoutLockStatus;
}

juce::String QELXUInterface::getDeviceInstanceId() const
{
    {
        const juce::ScopedLock cached (cacheLock);
        // cacheLock is released before the driver lock is taken, so the driver-then-cache lock
        // order is never reversed. Two threads may both miss the cache and both store the same id.
        if (deviceInstanceId.isNotEmpty())
            return deviceInstanceId;
    }

    // The id belongs to the open handle and never changes, so it is asked of the driver once;
    // a failed read is tried again next time.
    auto& api = getDriverApi();
    const juce::ScopedLock sl (*driverLock);
    if (api.TUSBAUDIO_GetDeviceInstanceIdString == nullptr)
        return {};

    char16_t buffer[TUSBAUDIO_INSTANCE_ID_UNITS] = {};
    if (api.TUSBAUDIO_GetDeviceInstanceIdString (internal->getHandle(), buffer, TUSBAUDIO_INSTANCE_ID_UNITS) != TUSBAUDIO_STATUS_SUCCESS)
        return {};

    // The last unit is forced to zero so the text ends inside the buffer even if the driver filled
    // it completely.
    buffer[TUSBAUDIO_INSTANCE_ID_UNITS - 1] = 0;
    const auto id = DriverApi::textFromUtf16 (buffer, TUSBAUDIO_INSTANCE_ID_UNITS);
    const juce::ScopedLock cached (cacheLock);
    deviceInstanceId = id;
    return id;
}

juce::String QELXUInterface::getDisplayName() const
{
    return getProductName() + "  " + getDeviceInstanceId();
}

juce::String QELXUInterface::getCustomName() const
{
    const juce::ScopedLock cached (cacheLock);
    return customName;
}

juce::String QELXUInterface::getChangeLockName() const
{
    {
        const juce::ScopedLock cached (cacheLock);
        if (changeLockName.isNotEmpty())
            return changeLockName;
    }

    // This is computed without cacheLock held because getDeviceInstanceId takes the driver lock,
    // and taking it under cacheLock would invert the lock order.
    const auto name = UnitChangeLock::lockNameFor (getDeviceInstanceId());
    const juce::ScopedLock cached (cacheLock);
    changeLockName = name;
    return name;
}

juce::Array<juce::uint8> QELXUInterface::getOpenedModuleTypes() const
{
    juce::Array<juce::uint8> types;
    // No lock is taken and no request is made; this reports the module objects built by
    // readUnitLayout.
    for (const auto* module : modules)
        types.add (module->getActualModuleType());
    return types;
}

void QELXUInterface::addListener (Listener* listener)
{
    const juce::ScopedLock cached (cacheLock);
    listeners.add (listener);
}

void QELXUInterface::removeListener (Listener* listener)
{
    const juce::ScopedLock cached (cacheLock);
    listeners.remove (listener);
}

//==============================================================================
juce::String QELXUInterface::getCurrentSampleRate (int& rateHz) const
{
    auto& api = getDriverApi();
    const juce::ScopedLock sl (*driverLock);

    if (api.TUSBAUDIO_GetCurrentSampleRate == nullptr)
        return api.getStatusText (DriverApi::statusNotBound);

    juce::uint32 rate = 0;
    // On failure rateHz is left untouched and only the status text is returned.
    const auto status = api.TUSBAUDIO_GetCurrentSampleRate (internal->getHandle(), &rate);
    if (status != TUSBAUDIO_STATUS_SUCCESS)
        return api.getStatusText (status);

    rateHz = (int) rate;
    return {};
}

juce::String QELXUInterface::setSampleRate (juce::uint32 rateHz)
{
    auto& api = getDriverApi();
    const juce::ScopedLock sl (*driverLock);

    if (api.TUSBAUDIO_SetSampleRate == nullptr)
        return api.getStatusText (DriverApi::statusNotBound);

    return api.getStatusText (api.TUSBAUDIO_SetSampleRate (internal->getHandle(), rateHz));
}

juce::String QELXUInterface::getStreamFormatIds (juce::uint32& inputId, juce::uint32& outputId) const
{
    auto& api = getDriverApi();
    const juce::ScopedLock sl (*driverLock);
    const juce::String failure ("Unable to get stream format IDs");

    if (api.TUSBAUDIO_GetSupportedStreamFormats == nullptr)
        return failure;

    juce::uint32 ids[2] = {};
    for (int side = 0; side < 2; ++side)
    {
        juce::uint8 formats[TUSBAUDIO_STREAM_FORMATS_BUFFER_SIZE] = {};
        juce::uint32 count = 0;
        // Side 0 asks for the input formats and side 1 for the output formats; ids keeps that
        // order.
        const juce::uint32 isInput = side == 0 ? 1 : 0;

        if (api.TUSBAUDIO_GetSupportedStreamFormats (internal->getHandle(), isInput, 1, formats, &count) != TUSBAUDIO_STATUS_SUCCESS)
            return failure;

        // Only one format is requested, and the id is taken from its first four bytes in
        // little-endian order.
        ids[side] = juce::ByteOrder::littleEndianInt (formats);
    }

    inputId = ids[0];
    outputId = ids[1];
    return {};
}

juce::String QELXUInterface::getWASAPIEnabled (bool& enabled) const
{
    auto& api = getDriverApi();
    // getStreamFormatIds takes the same driver lock again below; a juce::CriticalSection may be
    // re-entered by the thread that holds it.
    const juce::ScopedLock sl (*driverLock);

    juce::uint32 ids[2] = {};
    const auto formatError = getStreamFormatIds (ids[0], ids[1]);
    if (formatError.isNotEmpty())
        return formatError;

    const juce::String failure ("Unable to get sound device profile");
    if (api.TUSBAUDIO_GetExtendedInfo == nullptr)
        return failure;

    juce::String profiles[2];
    for (int side = 0; side < 2; ++side)
    {
        char16_t name[TUSBAUDIO_EXTENDED_INFO_BUFFER_SIZE / 2] = {};
        juce::uint32 bytes = 0;

        // Info code 10 is queried with each side's stream format id as input; the answer is that
        // side's profile name in UTF-16.
        if (api.TUSBAUDIO_GetExtendedInfo (internal->getHandle(), 10, &ids[side], sizeof (ids[side]),
                                           name, sizeof (name), &bytes)
            != TUSBAUDIO_STATUS_SUCCESS)
            return failure;

        name[std::size (name) - 1] = 0;
        profiles[side] = DriverApi::textFromUtf16 (name, std::size (name));
    }

    // Only the exact pair "rec" and "plb" counts as enabled; the "_no_dev" names or anything else
    // give false.
    enabled = profiles[0] == "rec" && profiles[1] == "plb";
    return {};
}

juce::String QELXUInterface::setWASAPIEnabled (bool enabled)
{
    auto& api = getDriverApi();
    const juce::ScopedLock sl (*driverLock);

    juce::uint32 ids[2] = {};
    const auto formatError = getStreamFormatIds (ids[0], ids[1]);
    if (formatError.isNotEmpty())
        return formatError;

    const char* names[2] = { enabled ? "rec" : "rec_no_dev", enabled ? "plb" : "plb_no_dev" };

    TUsbAudioSoundDeviceProfileEntry entries[2] = {};
    for (int side = 0; side < 2; ++side)
    {
        entries[side].streamFormatId = ids[side];
        // The ASCII names are widened one character at a time; the zero-initialised entries supply
        // the terminator.
        for (size_t i = 0; names[side][i] != 0; ++i)
            entries[side].profileName[i] = (char16_t) names[side][i];
    }

    if (api.TUSBAUDIO_SetSoundDeviceProfile == nullptr
        || api.TUSBAUDIO_SetSoundDeviceProfile (internal->getHandle(), entries, 2) != TUSBAUDIO_STATUS_SUCCESS)
        return "Unable to set sound device profiles";

    return {};
}

//==============================================================================
juce::Result QELXUInterface::readModuleTypeByte (juce::uint8& typeByte)
{
    typeByte = 0;
    juce::uint8 value = 0;

    // Older firmware has no module-types control, so the byte is built from the status bits. Bit 1
    // clear sets 0x01 and bit 0 clear sets 0x10; for example, status 2 gives 0x10.
    if (getFirmwareRevision() < FirmwareRevisions::moduleTypes)
    {
        auto result = getXUControl (interfaceUnit, selModuleStatus, 0, &value, 1, "module status");
        if (result.wasOk())
            typeByte = (juce::uint8) (((value & 2) == 0 ? 0x01 : 0) | ((value & 1) == 0 ? 0x10 : 0));
        return result;
    }

    auto result = getXUControl (interfaceUnit, selModuleTypes, 0, &value, 1, "module types");
    if (result.wasOk())
        typeByte = value;
    return result;
}

juce::Result QELXUInterface::getMicGain (juce::uint8 channel, juce::uint8& gain)
{
    return getXUControl (interfaceUnit, selMicGain, channel, &gain, 1, "MIC gain " + juce::String (channel));
}

juce::Result QELXUInterface::setMicGain (juce::uint8 channel, juce::uint8 gain)
{
    return setXUControl (interfaceUnit, selMicGain, channel, &gain, 1, "MIC gain " + juce::String (channel));
}

juce::Result QELXUInterface::getConstantCurrent (juce::uint8 channel, juce::uint8& on)
{
    return getXUControl (interfaceUnit, selConstantCurrent, channel, &on, 1, "CCP " + juce::String (channel));
}

juce::Result QELXUInterface::setConstantCurrent (juce::uint8 channel, juce::uint8 on)
{
    // Any nonzero request is sent as 1, so 7 becomes 1.
    const juce::uint8 value = on != 0 ? 1 : 0;
    return setXUControl (interfaceUnit, selConstantCurrent, channel, &value, 1, "CCP " + juce::String (channel));
}

juce::Result QELXUInterface::getAmpGain (juce::uint8 channel, juce::uint8& gain)
{
    return getXUControl (interfaceUnit, selAmpGain, channel, &gain, 1, "AMP gain " + juce::String (channel));
}

juce::Result QELXUInterface::setAmpGain (juce::uint8 channel, juce::uint8 gain)
{
    return setXUControl (interfaceUnit, selAmpGain, channel, &gain, 1, "AMP gain " + juce::String (channel));
}

juce::Result QELXUInterface::getTEDSData (juce::uint8 channel, juce::MemoryBlock& data)
{
    juce::uint8 buffer[tedsBytes] = {};
    auto result = getXUControl (interfaceUnit, selTeds, channel, buffer, tedsBytes, "TEDS " + juce::String (channel));
    // data is replaced only after a successful read and is left as it was on failure.
    if (result.wasOk())
        data.replaceAll (buffer, tedsBytes);
    return result;
}

juce::Result QELXUInterface::readCalibrationBlock (CalibrationBlock& block)
{
    // Older firmware gets a failure without any request reaching the unit.
    if (getFirmwareRevision() < FirmwareRevisions::calibration)
        return juce::Result::fail ("Not supported");

    return getXUControl (interfaceUnit, selCalibration, calibrationChannel, block.bytes,
                         CalibrationBlock::numBytes, "calibration flash block");
}

juce::Result QELXUInterface::writeCalibrationBlock (const CalibrationBlock& block)
{
    if (getFirmwareRevision() < FirmwareRevisions::calibration)
        return juce::Result::fail ("Not supported");

    return setXUControl (interfaceUnit, selCalibration, calibrationChannel, block.bytes,
                         CalibrationBlock::numBytes, "calibration flash block");
}

juce::Array<juce::uint8> QELXUInterface::getModuleTypes()
{
    // isLimitedDevice is virtual; when it answers true, the plain module-types control is read
    // even on newer firmware.
    const bool actual = getFirmwareRevision() >= FirmwareRevisions::actualModuleTypes && ! isLimitedDevice();

    juce::uint8 value = 0;
    auto result = actual ? getXUControl (interfaceUnit, selActualModuleTypes, 0, &value, 1, "actual module types")
                         : getXUControl (interfaceUnit, selModuleTypes, 0, &value, 1, "module types");
    if (result.failed())
        return {};

    // Slot 0 comes from the low nibble and slot 1 from the high nibble; 0x51 gives {1, 5}.
    return { (juce::uint8) (value & 0x0F), (juce::uint8) (value >> 4) };
}

juce::Result QELXUInterface::getClockSource (juce::uint8& source)
{
    // Before generation 3 no request is made and the source is always reported as 1.
    if (getGeneration() < FirmwareRevisions::generation3)
    {
        source = 1;
        return juce::Result::ok();
    }

    return getXUControl (interfaceUnit, selClockSource, 0, &source, 1, "clock source " + juce::String (source));
}

juce::Result QELXUInterface::setClockSource (juce::uint8 source)
{
    // Before generation 3 the setting is dropped and success is reported.
    if (getGeneration() < FirmwareRevisions::generation3)
        return juce::Result::ok();

    return setXUControl (interfaceUnit, selClockSource, 0, &source, 1, "clock source " + juce::String (source));
}

juce::Result QELXUInterface::getLockStatus (juce::uint8& locked)
{
    // Before generation 3 the unit is always reported as locked.
    if (getGeneration() < FirmwareRevisions::generation3)
    {
        locked = 1;
        return juce::Result::ok();
    }

    return getXUControl (interfaceUnit, selLockStatus, 0, &locked, 1, "lock status");
}

juce::Result QELXUInterface::getHeadphoneMonitor (int slot, int& mode)
{
    // Cleared before any check, so a bad slot or a failed read leaves 0.
    mode = 0;
    if (auto slotCheck = checkSlot (slot); slotCheck.failed())
        return slotCheck;

    juce::uint8 value = 0;
    auto result = getXUControl (interfaceUnit, selHeadphoneMonitor, (juce::uint8) slot, &value, 1, "headphone monitor");
    if (result.wasOk())
        mode = value != 0 ? 2 : 1;
    return result;
}

juce::Result QELXUInterface::setHeadphoneMonitor (int slot, int mode)
{
    if (auto slotCheck = checkSlot (slot); slotCheck.failed())
        return slotCheck;

    // Only mode 2 writes 1; mode 1 and any other value write 0.
    const juce::uint8 value = mode == 2 ? 1 : 0;
    return setXUControl (interfaceUnit, selHeadphoneMonitor, (juce::uint8) slot, &value, 1, "headphone monitor");
}

//==============================================================================
juce::Result QELXUInterface::getMeterSide (juce::uint8 selector, int channels, int bytesPerChannel,
                                           void* buffer, const juce::String& name)
{
    // The length is channels × bytes per channel; for example, ten outputs at four bytes each
    // gives 40 bytes.
    return getXUControl (interfaceUnit, selector, 0, buffer, (juce::uint16) (channels * bytesPerChannel), name);
}

juce::String QELXUInterface::checkMeterBuffers (const char* bufferName) const
{
    // A request never writes more than peakMeterChannels words into the caller's buffer; a unit
    // with more channels gets this text instead.
    if (getNumOutputChannels() > peakMeterChannels)
        return juce::String ("Output ") + bufferName + " buffer too small";
    if (getNumInputChannels() > peakMeterChannels)
        return juce::String ("Input ") + bufferName + " buffer too small";

    return {};
}

juce::String QELXUInterface::getPeakMeters (juce::int32* outputs, juce::int32* inputs)
{
    if (auto capacityError = checkMeterBuffers ("peaks"); capacityError.isNotEmpty())
        return capacityError;

    auto result = getMeterSide (selOutputPeaks, getNumOutputChannels(), 4, outputs, "output peak meters");
    // Inputs are read only if the outputs succeeded; on success, the error message of an ok result
    // is empty.
    if (result.wasOk())
        result = getMeterSide (selInputPeaks, getNumInputChannels(), 4, inputs, "input peak meters");

    return result.getErrorMessage();
}

juce::String QELXUInterface::getMeanSquareMeters (juce::int64* outputs, juce::int64* inputs)
{
    if (auto capacityError = checkMeterBuffers ("mean squares"); capacityError.isNotEmpty())
        return capacityError;

    if (getFirmwareRevision() < FirmwareRevisions::meanSquareMeters)
    {
        // Older firmware has no mean-square control: both buffers are zeroed over their full
        // capacity and a text is returned.
        std::fill (outputs, outputs + peakMeterChannels, (juce::int64) 0);
        std::fill (inputs, inputs + peakMeterChannels, (juce::int64) 0);
        return "RMS meters not supported";
    }

    auto result = getMeterSide (selOutputMeanSquares, getNumOutputChannels(), 8, outputs, "mean square meters");
    if (result.wasOk())
        result = getMeterSide (selInputMeanSquares, getNumInputChannels(), 8, inputs, "mean square meters");

    return result.getErrorMessage();
}

//==============================================================================
juce::Result QELXUInterface::writeExtendedFlashSectorBuffer (int pageOffset, const juce::uint8* page64)
{
    // The upper bound is checked first, so 4096 reports "too high" while 100 or -64 reports an
    // invalid offset.
    if (pageOffset > maxExtendedFlashPageOffset)
        return juce::Result::fail ("Page offset too high");
    if (pageOffset < 0 || pageOffset % extendedFlashPageBytes != 0)
        return juce::Result::fail ("Invalid page offset " + juce::String (pageOffset));

    // The channel is the page index: offset 128 is sent as channel 2.
    return setXUControl (interfaceUnit, selExtendedFlashBuffer, (juce::uint8) (pageOffset / extendedFlashPageBytes),
                         page64, extendedFlashPageBytes, "extended flash sector buffer");
}

juce::Result QELXUInterface::commitExtendedFlashSector (juce::uint32 address)
{
    juce::uint8 bytes[4];
    // The address goes out little-endian: 0x00012000 becomes 00 20 01 00.
    for (int i = 0; i < 4; ++i)
        bytes[i] = (juce::uint8) (address >> (8 * i));

    return setXUControl (interfaceUnit, selExtendedFlashCommit, 0, bytes, 4, "extended flash sector buffer");
}

juce::Result QELXUInterface::checkSlot (int slot) const
{
    if (slot == 0 || slot == 1)
        return juce::Result::ok();

    return juce::Result::fail ("Invalid module slot " + juce::String (slot));
}

juce::Result QELXUInterface::checkModuleRequest (int slot, int byteValue, const char* invalidByteText) const
{
    if (auto slotCheck = checkSlot (slot); slotCheck.failed())
        return slotCheck;
    if (! isByteRange (byteValue))
        return juce::Result::fail (invalidByteText + juce::String (byteValue));

    return juce::Result::ok();
}

juce::Result QELXUInterface::resetModule (int slot)
{
    if (auto slotCheck = checkSlot (slot); slotCheck.failed())
        return slotCheck;

    const juce::uint8 value = 0;
    // The reset carries a single zero byte; only the selector tells the module what to do.
    return setXUControl (moduleUnit, moduleSelector (slot, fnModuleReset), 0, &value, 1, "module reset");
}

juce::Result QELXUInterface::getModuleRegister (int slot, int registerNumber, juce::uint16& value)
{
    if (auto check = checkModuleRequest (slot, registerNumber, "Invalid module register "); check.failed())
        return check;

    juce::uint8 bytes[2] = {};
    auto result = getXUControl (moduleUnit, moduleSelector (slot, fnModuleRegister), (juce::uint8) registerNumber,
                                bytes, 2, "module register");
    if (result.wasOk())
        value = (juce::uint16) (bytes[0] | (bytes[1] << 8));
    return result;
}

juce::Result QELXUInterface::setModuleRegister (int slot, int registerNumber, juce::uint16 value)
{
    if (auto check = checkModuleRequest (slot, registerNumber, "Invalid module register "); check.failed())
        return check;

    const juce::uint8 bytes[2] = { (juce::uint8) (value & 0xFF), (juce::uint8) (value >> 8) };
    return setXUControl (moduleUnit, moduleSelector (slot, fnModuleRegister), (juce::uint8) registerNumber,
                         bytes, 2, "module register");
}

juce::Result QELXUInterface::updateModuleRegister (int slot, int registerNumber,
                                                   const std::function<juce::uint16 (juce::uint16)>& change)
{
    // The lock spans both the read and the write, so another thread or program cannot change the
    // register in between. A failed read leaves the register unwritten, and change is called only
    // with a value that was actually read.
    const UnitChangeLock lock (*this);
    if (lock.getStatus().failed())
        return juce::Result::fail ("Error setting module register: " + lock.getStatus().getErrorMessage());

    juce::uint16 value = 0;
    auto result = getModuleRegister (slot, registerNumber, value);
    if (result.failed())
        return result;

    return setModuleRegister (slot, registerNumber, change (value));
}

juce::Result QELXUInterface::setModuleFlashAddress (juce::uint32 address)
{
    if (address >= moduleFlashAddressLimit)
        return juce::Result::fail ("Module flash address too high");

    const juce::uint8 bytes[3] = { (juce::uint8) address, (juce::uint8) (address >> 8), (juce::uint8) (address >> 16) };
    // The selector carries no slot bit, so this address is not tied to either slot.
    return setXUControl (moduleUnit, selModuleFlashAddress, 0, bytes, 3, "module flash address");
}

juce::Result QELXUInterface::readModuleFlashData (int slot, juce::uint8* buffer, int count)
{
    if (auto check = checkModuleRequest (slot, count, "Invalid module flash byte count "); check.failed())
        return check;

    // The byte count is sent both as the channel and as the length, which is why
    // checkModuleRequest keeps it between 0 and 255.
    return getXUControl (moduleUnit, moduleSelector (slot, fnModuleFlashData), (juce::uint8) count,
                         buffer, (juce::uint16) count, "module flash data");
}

juce::Result QELXUInterface::writeModuleFlashData (int slot, const juce::uint8* data, int count)
{
    if (auto check = checkModuleRequest (slot, count, "Invalid module flash byte count "); check.failed())
        return check;

    return setXUControl (moduleUnit, moduleSelector (slot, fnModuleFlashData), (juce::uint8) count,
                         data, (juce::uint16) count, "module flash data");
}

//==============================================================================
juce::String QELXUInterface::readCustomName()
{
    // Before generation 3 there is no name and an empty text, meaning success, is returned.
    if (getGeneration() < FirmwareRevisions::generation3)
        return {};

    CalibrationBlock block;
    auto result = readCalibrationBlock (block);
    if (result.failed())
        return result.getErrorMessage();

    // A block with a bad checksum or without a name leaves the cached name unchanged, and the call
    // still succeeds.
    if (block.hasValidChecksum())
    {
        if (auto name = block.getName())
        {
            const juce::ScopedLock cached (cacheLock);
            customName = *name;
        }
    }

    return {};
}

juce::String QELXUInterface::writeCustomName (const juce::String& name)
{
    if (getGeneration() < FirmwareRevisions::generation3)
        return {};

    CalibrationBlock check;
    // The name is checked on a scratch block, so an unacceptable name fails before any lock is
    // taken or request is made.
    if (auto nameCheck = check.setName (name); nameCheck.failed())
        return nameCheck.getErrorMessage();

    // The block also holds calibration data: nobody may change it between the read and the write.
    const UnitChangeLock lock (*this);
    if (lock.getStatus().failed())
        return "Error setting calibration block: " + lock.getStatus().getErrorMessage();

    CalibrationBlock block;
    // The block is read back under the lock so its calibration data is written back unchanged
    // alongside the new name.
    auto result = readCalibrationBlock (block);
    if (result.failed())
        return result.getErrorMessage();

    block.setName (name);
    block.updateChecksum();

    result = writeCalibrationBlock (block);
    if (result.failed())
        return result.getErrorMessage();

    const juce::ScopedLock cached (cacheLock);
    // The cache takes the name as stored in the block, which may differ from the text the caller
    // passed.
    customName = block.getName().value_or (juce::String());
    return {};
}

//==============================================================================
int QELXUInterface::getNumInputChannels() const { return ModuleLayout::getNumInputChannels (modules); }
// These delegate to ModuleLayout using the module objects from readUnitLayout; until it has run,
// the array is empty.
int QELXUInterface::getNumOutputChannels() const { return ModuleLayout::getNumOutputChannels (modules); }
ModuleChannel QELXUInterface::getModuleForInputChannel (int channel) const { return ModuleLayout::getModuleForInputChannel (modules, channel); }
ModuleChannel QELXUInterface::getModuleForOutputChannel (int channel) const { return ModuleLayout::getModuleForOutputChannel (modules, channel); }
juce::String QELXUInterface::getProductName() const { return ModuleLayout::getProductName (modules); }
juce::Array<ClockSource> QELXUInterface::getClockSources() const { return ModuleLayout::getClockSources (modules, getGeneration()); }

//==============================================================================
namespace
{
// Each thread has its own flag, so one thread's quiet scope never silences another thread's
// failures.
thread_local bool failuresQuiet = false;
}

QELXUInterface::QuietFailures::QuietFailures (bool quiet) : before (failuresQuiet)
{
    // The flag is ORed with its earlier value, so a nested QuietFailures(false) cannot unmute an
    // outer scope; the destructor restores the earlier value, so scopes must end in reverse order
    // on the same thread.
    failuresQuiet = before || quiet;
}

QELXUInterface::QuietFailures::~QuietFailures()
{
    failuresQuiet = before;
}

bool QELXUInterface::QuietFailures::isQuiet() noexcept
{
    return failuresQuiet;
}
