// The 35 exported functions of the interface library. Each runs on the caller's thread,
// reads the library context first and answers with the result codes of ZelkQELInterface.h;
// no exception reaches the caller.
#include "ZelkQELInterface.h"

#include "DebuggerOnlyLogger.h"
#include "LibraryContext.h"
#include "TEDSDecoder.h"
#include "TEDSIdentifiers.h"
#include "TEDSToJSON.h"
#include "TextBuffer.h"

#include <utility>

namespace
{
// The text QEL_getLibraryVersion copies out; with size 3 a caller gets "4." and the zero byte.
constexpr const char* libraryVersion = "4.3";

/** A one-byte per-channel control of the interface module, as the unit object offers it. */
using ChannelByteGetter = juce::Result (QELXUInterface::*) (juce::uint8 channel, juce::uint8& value);
using ChannelByteSetter = juce::Result (QELXUInterface::*) (juce::uint8 channel, juce::uint8 value);

/** Runs an export's body, turning any exception into the given result. */
template <typename Result, typename Body>
Result guarded (Result onException, Body&& body) noexcept
{
    try
    {
        return body();
    }
    catch (...)
    {
        // catch (...) takes every exception type, so none crosses into the C caller, who sees only
        // onException.
        return onException;
    }
}

/** Reads one channel byte into result (set to 0 first); the outcome becomes the last error text. */
int readChannelByte (LibraryContext& context, ChannelByteGetter get, int channel, int* result)
{
    *result = 0;
    // result was zeroed above, so a caller still reads 0 when there is no unit or the request
    // fails.
    auto* unit = context.getUnit();

    if (unit == nullptr)
        return QEL_ERROR_NO_DEVICE;

    juce::uint8 value = 0;
    // The member pointer picks the control; channel is narrowed to one byte before it reaches the
    // unit.
    const auto outcome = (unit->*get) ((juce::uint8) channel, value);
    // Stored on success as well, where a JUCE Result's message is empty, so a success clears the
    // text an earlier failure left.
    context.getLastError() = outcome.getErrorMessage();

    if (outcome.failed())
        return QEL_ERROR_REQUEST_FAILED;

    *result = value;
    return QEL_SUCCESS;
}

/** Writes one channel byte; the outcome becomes the last error text, a success marks a change. */
int writeChannelByte (LibraryContext& context, ChannelByteSetter set, int channel, juce::uint8 value)
{
    auto* unit = context.getUnit();

    if (unit == nullptr)
        return QEL_ERROR_NO_DEVICE;

    const auto outcome = (unit->*set) ((juce::uint8) channel, value);
    context.getLastError() = outcome.getErrorMessage();

    if (outcome.failed())
        return QEL_ERROR_REQUEST_FAILED;

    // Only a successful write raises the flag on the context's notifier; reads never set it.
    context.getNotifier().changed = true;
    return QEL_SUCCESS;
}

/** The module-parameter exports: no context -1, no parameter object for the slot -8, a null
        result pointer -4; else the object's answer (-4 when it throws). */
template <typename Body>
int callModule (int slot, bool resultPointerMissing, Body&& body)
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    auto* module = libraryContext->getModuleAPI (slot);

    if (module == nullptr)
        return QEL_ERROR_INVALID_MODULE_SLOT;

    // Checked after the slot, so a bad slot with a null pointer answers -8, not -4.
    if (resultPointerMissing)
        return QEL_ERROR_INVALID_PARAMETER;

    // Exceptions from the parameter object become -4, the same code as a rejected id or value.
    return guarded<int> (QEL_ERROR_INVALID_PARAMETER, [&] { return body (*module); });
}

// The C interface's module type of a device type code: every version of a kind has its kind's type.
int apiModuleTypeOf (int moduleCode)
{
    // Codes not listed here, including any the unit reports that the library does not know, come
    // out as QEL_MODULE_NONE.
    switch (moduleCode)
    {
        case qelAModuleCode:
        case qelAv3ModuleCode: return QEL_MODULE_A;
        case qelSModuleCode:
        case qelSv2ModuleCode: return QEL_MODULE_S;
        case qelMModuleCode: return QEL_MODULE_M;
        case qelLModuleCode:
        case qelLv2ModuleCode: return QEL_MODULE_L;
        case qelTv1ModuleCode:
        case qelTv2ModuleCode:
        case qelTv3ModuleCode: return QEL_MODULE_T;
        case qelCModuleCode: return QEL_MODULE_C;
        case qelHModuleCode: return QEL_MODULE_H;
        case qelBModuleCode: return QEL_MODULE_B;
        default: return QEL_MODULE_NONE;
    }
}

// Answers 1 when the slot's code is any of codes, else 0, or -1 without a context; QEL_hasTModule
// passes only the v2 and v3 codes, so a qelTv1ModuleCode slot answers 0 there although
// QEL_getModuleType calls it QEL_MODULE_T.
int hasModuleCode (int slot, std::initializer_list<int> codes)
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    const int code = libraryContext->getModuleCode (slot);

    for (auto wanted : codes)
        if (code == wanted)
            return 1;

    return 0;
}

/** Releases a context; the failure text of its write-back (the QEL-T's settings), empty when
    all was written. */
juce::String releaseContext (LibraryContext* context)
{
    // Stays empty for a null context and when writeBack throws, so a thrown write-back reports no
    // failure text.
    juce::String failure;
    try
    {
        if (context != nullptr)
            failure = context->writeBack();
    }
    catch (...)
    {
    }

    // A separate try, so the context is still deleted after writeBack threw; delete on a null
    // pointer does nothing.
    try
    {
        delete context;
    }
    catch (...)
    {
    }
    return failure;
}

/** Releases a context still present when the library is unloaded or the process ends. */
void releaseAtUnload (void*)
{
    // The global is cleared before the release, so any later QEL_ export sees no context and
    // answers -1 instead of using a deleted one.
    releaseContext (std::exchange (libraryContext, nullptr));
}
}

// The C++ run-time's exit list: its handlers run when this library is unloaded (only those
// registered by this library) or when the process ends, last registered first.
extern "C" int __cxa_atexit (void (*handler) (void*), void* argument, void* library);
// The handle that ties each registration to this library, so unloading it runs only this library's
// handlers.
extern "C" void* __dso_handle;

//==============================================================================
void QEL_initialize()
{
    // The host program's standard error is not the library's to write to.
    DebuggerOnlyLogger::installUnlessSet();

    // A context made while another is open reads the same unit again, found by its device
    // instance id; only when that one is gone is another taken (the error text then says so).
    const auto unitId = guarded<juce::String> ({}, [] {
        // Empty when there is no context or it holds no unit; the new context then takes the first
        // unit listed.
        return libraryContext != nullptr && libraryContext->getUnit() != nullptr ? libraryContext->getUnit()->getDeviceInstanceId()
                                                                                 : juce::String();
    });
    // If construction throws, nothing changes: the earlier context, if any, stays in place and
    // keeps answering.
    auto* context = guarded<LibraryContext*> (nullptr, [&] { return new LibraryContext (DriverApi::SearchPath::standard(), unitId); });

    if (context == nullptr)
        return;

    // The old context's write-back failing is told by the new one's error text too.
    auto* previous = std::exchange (libraryContext, context);
    // The old context is released only after the new one exists, so the global never points to
    // nothing between the two.
    if (auto failure = releaseContext (previous); failure.isNotEmpty())
    {
        auto& text = context->getLastError();
        // E.g. an existing text "A" and a failure "B" give "A; B"; with no text the failure alone
        // is stored.
        text = text.isEmpty() ? failure : text + "; " + failure;
    }

    // Registered after the context is built, so that at unloading or exit the release runs
    // before the statics that the construction created (the driver's among them) are
    // destroyed; earlier registrations then find nothing left to release.
    __cxa_atexit (releaseAtUnload, nullptr, &__dso_handle);
}

// A second call, or one before QEL_initialize, exchanges nullptr with nullptr and releases
// nothing.
void QEL_shutdown()
{
    releaseContext (std::exchange (libraryContext, nullptr));
}

// Needs no context, so it works before QEL_initialize and after QEL_shutdown.
void QEL_getLibraryVersion (char* buffer, uint64_t size)
{
    TextBuffer::copy (libraryVersion, buffer, size);
}

void QEL_getErrorString (char* buffer, uint64_t size)
{
    // Without a context nothing is written, so the caller's buffer keeps whatever it held.
    if (libraryContext != nullptr)
        guarded (0, [&] { return (int) TextBuffer::copy (libraryContext->getLastError(), buffer, size); });
}

int QEL_isQELConnected()
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    // Decided from the unit the context took when it was built.
    return libraryContext->getUnit() != nullptr ? 1 : 0;
}

int QEL_getNumInputChannels()
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    auto* unit = libraryContext->getUnit();
    // 0 without a unit, unlike the -1 answered without a context.
    return unit != nullptr ? unit->getNumInputChannels() : 0;
}

int QEL_getNumOutputChannels()
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    auto* unit = libraryContext->getUnit();
    return unit != nullptr ? unit->getNumOutputChannels() : 0;
}

int QEL_getModuleType (int slot)
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    const int code = libraryContext->getModuleCode (slot);
    // A negative code means the slot holds no module; a code the switch does not list gives
    // QEL_MODULE_NONE too.
    return code < 0 ? QEL_MODULE_NONE : apiModuleTypeOf (code);
}

int QEL_hasBluetoothModule (int slot) { return hasModuleCode (slot, { qelBModuleCode }); }
int QEL_hasComboModule (int slot) { return hasModuleCode (slot, { qelCModuleCode }); }
int QEL_hasTModule (int slot) { return hasModuleCode (slot, { qelTv2ModuleCode, qelTv3ModuleCode }); }

//==============================================================================
int QEL_hasInputGainControl (int channel)
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    // The context's answer is returned unchanged; the getters and setters below treat 0 as no such
    // control.
    return libraryContext->hasMicControls (channel);
}

// Each channel with mic controls reports constant current and TEDS as well, so both answer exactly
// like the gain query.
int QEL_hasConstantCurrentControl (int channel) { return QEL_hasInputGainControl (channel); }
int QEL_hasTEDS (int channel) { return QEL_hasInputGainControl (channel); }

int QEL_getInputGain (int channel, int* gain)
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    // A channel without mic controls and a null gain pointer both give -2; the unit is not asked.
    if (libraryContext->hasMicControls (channel) == 0 || gain == nullptr)
        return QEL_ERROR_INVALID_INPUT;

    // An exception anywhere in the read becomes -7.
    return guarded<int> (QEL_ERROR_REQUEST_FAILED, [&] {
        return readChannelByte (*libraryContext, &QELXUInterface::getMicGain, channel, gain);
    });
}

int QEL_setInputGain (int channel, int gain)
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    if (libraryContext->hasMicControls (channel) == 0)
        return QEL_ERROR_INVALID_INPUT;

    // Only the three steps are accepted: 20 gives -4 before the unit is contacted, so the cast
    // below never loses bits.
    if (gain != 1 && gain != 10 && gain != 100)
        return QEL_ERROR_INVALID_PARAMETER;

    return guarded<int> (QEL_ERROR_REQUEST_FAILED, [&] {
        return writeChannelByte (*libraryContext, &QELXUInterface::setMicGain, channel, (juce::uint8) gain);
    });
}

int QEL_getConstantCurrentState (int channel, int* state)
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    if (libraryContext->hasMicControls (channel) == 0 || state == nullptr)
        return QEL_ERROR_INVALID_INPUT;

    return guarded<int> (QEL_ERROR_REQUEST_FAILED, [&] {
        return readChannelByte (*libraryContext, &QELXUInterface::getConstantCurrent, channel, state);
    });
}

int QEL_setConstantCurrentState (int channel, int state)
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    if (libraryContext->hasMicControls (channel) == 0)
        return QEL_ERROR_INVALID_INPUT;

    return guarded<int> (QEL_ERROR_REQUEST_FAILED, [&] {
        // Only the low byte counts: 3 turns it on (1), while 256 has a zero low byte and turns it
        // off (0).
        return writeChannelByte (*libraryContext, &QELXUInterface::setConstantCurrent, channel, (state & 0xFF) != 0 ? 1 : 0);
    });
}

int QEL_getTEDSProperties (int channel, char* buffer, uint64_t size, uint64_t* required)
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    if (libraryContext->hasMicControls (channel) == 0)
        return QEL_ERROR_INVALID_INPUT;

    return guarded<int> (QEL_ERROR_REQUEST_FAILED, [&] {
        auto* unit = libraryContext->getUnit();

        if (unit == nullptr)
            return (int) QEL_ERROR_NO_DEVICE;

        juce::MemoryBlock bytes;
        // The TEDS bytes are read raw and decoded here, not on the unit; a failed read leaves its
        // text as the last error.
        const auto outcome = unit->getTEDSData ((juce::uint8) channel, bytes);
        libraryContext->getLastError() = outcome.getErrorMessage();

        if (outcome.failed())
            return (int) QEL_ERROR_REQUEST_FAILED;

        // The decoder fills a tree rooted at the TEDS identifier, which is then turned into JSON.
        juce::ValueTree teds (TEDSIdentifiers::get().TEDS);
        TEDSDecoder decoder (bytes);

        if (const auto decoded = decoder.decode (teds); decoded.failed())
        {
            // The decoder's text goes into the caller's buffer rather than the last error, and
            // required is left untouched.
            TextBuffer::copy (decoded.getErrorMessage(), buffer, size);
            return (int) QEL_ERROR_NO_TEDS;
        }

        const auto text = tedsToJSON (teds);
        // Counts the zero byte: a 120-byte JSON text needs 121.
        const auto needed = TextBuffer::requiredSize (text);

        // Written before the size test so a caller can ask again with a big enough buffer: size
        // 100 for 121 needed answers -5, buffer untouched.
        if (required != nullptr)
            *required = needed;

        if (size < needed)
            return (int) QEL_ERROR_BUFFER_TOO_SMALL;

        // size is at least needed here, so the whole text fits and nothing is cut.
        TextBuffer::copy (text, buffer, size);
        return (int) QEL_SUCCESS;
    });
}

//==============================================================================
int QEL_hasOutputGainControl (int channel)
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    return libraryContext->hasOutputGainControl (channel);
}

int QEL_getOutputGain (int channel, int* gain)
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    // Output channels answer -3 for both a channel without the control and a null pointer.
    if (libraryContext->hasOutputGainControl (channel) == 0 || gain == nullptr)
        return QEL_ERROR_INVALID_OUTPUT;

    return guarded<int> (QEL_ERROR_REQUEST_FAILED, [&] {
        return readChannelByte (*libraryContext, &QELXUInterface::getAmpGain, channel, gain);
    });
}

int QEL_setOutputGain (int channel, int gain)
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    if (libraryContext->hasOutputGainControl (channel) == 0)
        return QEL_ERROR_INVALID_OUTPUT;

    return guarded<int> (QEL_ERROR_REQUEST_FAILED, [&] {
        // Clamped rather than rejected: 300 is sent as 255 and -5 as 0.
        return writeChannelByte (*libraryContext, &QELXUInterface::setAmpGain, channel, (juce::uint8) juce::jlimit (0, 255, gain));
    });
}

//==============================================================================
int QEL_getSampleRate()
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    // Exceptions and a missing unit both answer 0, as does a failed read.
    return guarded (0, [&] {
        auto* unit = libraryContext->getUnit();

        if (unit == nullptr)
            return 0;

        int rate = 0;
        // Here the outcome is a String: empty means success, any text is the failure and becomes
        // the last error.
        const auto outcome = unit->getCurrentSampleRate (rate);
        libraryContext->getLastError() = outcome;
        return outcome.isEmpty() ? rate : 0;
    });
}

int QEL_setSampleRate (uint32_t rate)
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    return guarded<int> (QEL_ERROR_NO_DEVICE, [&] {
        auto* unit = libraryContext->getUnit();

        // Any error text from the unit becomes -6, and unlike the getter it is not stored as the
        // last error.
        if (unit == nullptr || unit->setSampleRate (rate).isNotEmpty())
            return (int) QEL_ERROR_NO_DEVICE;

        return (int) QEL_SUCCESS;
    });
}

int QEL_getASIOPreferredBufferSize()
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    return guarded (0, [&] {
        TUsbAudioAsioInstanceInfo info {};

        // The instance is picked by the index the context holds; any status other than success
        // answers 0.
        if (libraryContext->getDeviceList().getASIOInstanceInfo (info, libraryContext->getASIOInstanceIndex()) != TUSBAUDIO_STATUS_SUCCESS)
            return 0;

        return (int) info.preferredBufferSize;
    });
}

int QEL_setASIOPreferredBufferSize (uint32_t size)
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    // An exception answers the driver-style status statusNotBound, not an APIStatus code.
    return guarded ((int) DriverApi::statusNotBound, [&] {
        auto& devices = libraryContext->getDeviceList();
        TUsbAudioAsioInstanceInfo info {};

        // Without the instance record nothing can be set: its status is the answer, never 0.
        if (const auto status = devices.getASIOInstanceInfo (info, libraryContext->getASIOInstanceIndex());
            status != TUSBAUDIO_STATUS_SUCCESS)
            return (int) status;

        // The driver's status is returned as an int with the same bits; success answers 0.
        return (int) devices.setASIOBufferPreferredSize (info.instanceId, size, 0);
    });
}

//==============================================================================
int QEL_getDeviceIntParameter (int id, int* value)
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    if (value == nullptr)
        return QEL_ERROR_INVALID_PARAMETER;

    // The device object's answer is returned as is; exceptions become -4 here but -7 in the setter
    // below.
    return guarded<int> (QEL_ERROR_INVALID_PARAMETER, [&] { return libraryContext->getDeviceAPI().getIntParameter (id, value); });
}

int QEL_setDeviceIntParameter (int id, int value)
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    return guarded<int> (QEL_ERROR_REQUEST_FAILED, [&] { return libraryContext->getDeviceAPI().setIntParameter (id, value); });
}

int QEL_getModuleIntParameter (int slot, int id, int* value)
{
    // value == nullptr is tested only after the context and slot checks inside callModule.
    return callModule (slot, value == nullptr, [&] (ModuleAPI& module) { return module.getIntParameter (id, value); });
}

int QEL_setModuleIntParameter (int slot, int id, int value)
{
    return callModule (slot, false, [&] (ModuleAPI& module) { return module.setIntParameter (id, value); });
}

int QEL_getModuleDoubleParameter (int slot, int id, double* value)
{
    return callModule (slot, value == nullptr, [&] (ModuleAPI& module) { return module.getDoubleParameter (id, value); });
}

int QEL_setModuleDoubleParameter (int slot, int id, double value)
{
    return callModule (slot, false, [&] (ModuleAPI& module) { return module.setDoubleParameter (id, value); });
}

int QEL_getOutputChannelIntParameter (int slot, int first, int second, int* value)
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    if (value == nullptr)
        return QEL_ERROR_INVALID_PARAMETER;

    *value = 0;

    if (libraryContext->getUnit() == nullptr)
        return QEL_ERROR_NO_DEVICE;

    auto* module = libraryContext->getModuleAPI (slot);

    // A slot with no parameter object answers -3 here, not the -8 of the module-parameter exports.
    if (module == nullptr)
        return QEL_ERROR_INVALID_OUTPUT;

    return guarded<int> (QEL_ERROR_INVALID_PARAMETER, [&] { return module->getOutputChannelIntParameter (first, second, value); });
}

int QEL_setOutputChannelIntParameter (int slot, int first, int second, int value)
{
    if (libraryContext == nullptr)
        return QEL_ERROR_NOT_INITIALIZED;

    if (libraryContext->getUnit() == nullptr)
        return QEL_ERROR_NO_DEVICE;

    auto* module = libraryContext->getModuleAPI (slot);

    if (module == nullptr)
        return QEL_ERROR_INVALID_OUTPUT;

    // Unlike the getter, nothing is zeroed and the unit check comes before the slot check, as in
    // the getter.
    return guarded<int> (QEL_ERROR_INVALID_PARAMETER, [&] { return module->setOutputChannelIntParameter (first, second, value); });
}

//==============================================================================
int QEL_jsonCommand (const char* const, uint64_t, char* const, uint64_t*)
{
    // Every argument is ignored and nothing is read or written; needs no context.
    return QEL_ERROR_INVALID_MODULE_SLOT;
}
