// SimDriver: the per-unit queries and requests (properties, sample rate, ASIO, stream
// formats, sound-device profiles, extension-unit control requests).
#include "SimDriver.h"

#include <algorithm>
#include <chrono>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "SimCall.h"
#include "SimClock.h"
#include "SimDigest.h"
#include "SimText.h"

namespace qelsim
{
namespace
{
    // Linear scan, so an empty list accepts nothing. A unit with no listed sample rates or ASIO
    // sizes refuses every request to set them.
    bool contains (const std::vector<uint32_t>& values, uint32_t value)
    {
        for (const auto v : values)
            if (v == value)
                return true;
        return false;
    }

    // The fixed profile names a side accepts.
    bool isProfileName (bool input, const std::u16string& name)
    {
        // The comparison is exact and case-sensitive, so a name with other case or trailing
        // characters is refused.
        return input ? (name == u"rec" || name == u"rec_no_dev") : (name == u"plb" || name == u"plb_no_dev");
    }

    // Narrows each UTF-16 unit to one byte and replaces any unit from 0x80 up with '?', so u"ré"
    // becomes "r?". The names that reach it have already passed isProfileName, so they are plain
    // ASCII.
    std::string utf16ToAscii (const std::u16string& text)
    {
        std::string result;
        for (const auto c : text)
            result += c < 0x80 ? static_cast<char> (c) : '?';
        return result;
    }
} // namespace

// The checks run in a fixed order: handle resolution, then the null pointer, then SimCall's
// injectedStatus. The output is written only when all of them pass, and finish gets whichever
// status ended the chain. The getters below follow the same pattern.
TUsbAudioStatus SimDriver::getDeviceUsbMode (TUsbAudioHandle handle, uint32_t* usbMode)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "GetDeviceUsbMode");
    TUsbAudioStatus status = call.resolve (handle);
    if (status == statusSuccess && usbMode == nullptr)
        status = statusInvalidParameter;
    if (status == statusSuccess && (status = call.injectedStatus()) == statusSuccess)
        *usbMode = call.unit->unit.usbMode;
    return call.finish (status);
}

// Zeroes the first TUSBAUDIO_DEVICE_PROPERTIES_SIZE bytes of the caller's block. It then puts the
// firmware revision at byte offset 8 as a native-order 32-bit value, and the journal records just
// those four bytes in hex.
TUsbAudioStatus SimDriver::getDeviceProperties (TUsbAudioHandle handle, void* properties)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "GetDeviceProperties");
    TUsbAudioStatus status = call.resolve (handle);
    if (status == statusSuccess && properties == nullptr)
        status = statusInvalidParameter;
    if (status == statusSuccess && (status = call.injectedStatus()) == statusSuccess)
    {
        auto* bytes = static_cast<uint8_t*> (properties);
        std::memset (bytes, 0, TUSBAUDIO_DEVICE_PROPERTIES_SIZE);
        const uint32_t revision = call.unit->unit.firmwareRevision;
        std::memcpy (bytes + 8, &revision, sizeof (revision));
        call.entry.data = toHex (bytes + 8, sizeof (revision));
    }
    return call.finish (status);
}

TUsbAudioStatus SimDriver::getDeviceInstanceIdString (TUsbAudioHandle handle, char16_t* buffer, uint32_t units)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "GetDeviceInstanceIdString");
    // Set before any check, so the entry carries the requested size on failing calls too.
    call.entry.length = static_cast<int> (units);
    TUsbAudioStatus status = call.resolve (handle);
    if (status == statusSuccess && buffer == nullptr)
        status = statusInvalidParameter;
    if (status == statusSuccess && (status = call.injectedStatus()) == statusSuccess)
    {
        const auto id = utf8ToUtf16 (call.unit->unit.instanceId);
        // units counts char16_t slots and must also hold the terminator. An id of 10 units needs
        // at least 11 slots; with 10 the call reports statusBufferTooSmall and, if there is any
        // slot, leaves an empty string instead of stale text.
        if (id.size() + 1 > units)
        {
            status = statusBufferTooSmall;
            if (units > 0)
                buffer[0] = 0;
        }
        else
        {
            std::memcpy (buffer, id.c_str(), (id.size() + 1) * sizeof (char16_t));
        }
    }
    return call.finish (status);
}

// answerControlRequest does every check and the transfer under the driver mutex, and the delay of
// a firing slow fault is served here, after that mutex is released. When the delay starts, the
// buffer already holds the answer. The returned status is the one computed before the delay,
// unless the unit is unplugged while waiting.
TUsbAudioStatus SimDriver::audioControlRequest (bool isSet, TUsbAudioHandle handle, uint8_t unitId, uint8_t request,
                                                uint8_t selector, uint8_t channel, void* buffer, uint16_t length,
                                                uint32_t* bytesTransferred)
{
    std::optional<SimFault> slow;
    const auto status = answerControlRequest (isSet, handle, unitId, request, selector, channel, buffer, length, bytesTransferred, slow);
    // A slow answer holds only the calling thread: the driver's other callers go on meanwhile.
    // It comes at once when the fault is removed meanwhile, and fails at once when the unit is
    // unplugged meanwhile, as a USB stack ends the transfers of a device that went.
    if (slow.has_value())
    {
        // Polls every 20 ms, so a 500 ms delay makes up to about 25 rounds. Each round holds the
        // mutex only briefly, inside isFaultSet and isHandlePlugged.
        const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds (slow->delayMs);
        while (std::chrono::steady_clock::now() < until && isFaultSet (*slow))
        {
            if (! isHandlePlugged (handle))
                return statusDeviceGone;
            std::this_thread::sleep_for (std::chrono::milliseconds (20));
        }
    }
    return status;
}

// If the shared store cannot be locked, the handle counts as plugged, so a slow wait goes on
// instead of failing. Otherwise it catches up on the store and needs both a known handle and a
// plug id still present in the state.
bool SimDriver::isHandlePlugged (TUsbAudioHandle handle)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimStoreLock lock (*store);
    if (! lock)
        return true;
    catchUp();
    const auto found = handles.find (handle);
    return found != handles.end() && store->state.findPlug (found->second.plugId) >= 0;
}

// Faults are compared by their JSON forms with matchedCalls removed, so a change in that counter
// alone does not make the firing fault look removed. A store that cannot be locked reads as no
// fault, which ends a slow wait early.
bool SimDriver::isFaultSet (const SimFault& fault)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimStoreLock lock (*store);
    if (! lock)
        return false;
    catchUp();
    const auto same = [&] (const SimFault& other) {
        auto a = other.toJson(), b = fault.toJson();
        a.erase ("matchedCalls");
        b.erase ("matchedCalls");
        return a == b;
    };
    return std::any_of (store->state.faults.begin(), store->state.faults.end(), same);
}

TUsbAudioStatus SimDriver::answerControlRequest (bool isSet, TUsbAudioHandle handle, uint8_t unitId, uint8_t request,
                                                 uint8_t selector, uint8_t channel, void* buffer, uint16_t length,
                                                 uint32_t* bytesTransferred, std::optional<SimFault>& slow)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, isSet ? "AudioControlRequestSet" : "AudioControlRequestGet");
    call.entry.unitId = unitId;
    call.entry.selector = selector;
    call.entry.channel = channel;
    call.entry.length = length;
    auto* data = static_cast<uint8_t*> (buffer);
    // Zeroed first so every failing path below reports that no bytes were moved.
    if (bytesTransferred != nullptr)
        *bytesTransferred = 0;
    // A set's payload is journaled as the caller sent it, before any check, so even a refused set
    // shows its bytes.
    if (isSet && data != nullptr)
        call.entry.data = toHex (data, length);

    TUsbAudioStatus status = call.resolve (handle);
    // Only request code 1 is answered; any other value ends the call as statusRequestStalled
    // before the buffer is even checked.
    if (status == statusSuccess && request != 1)
        status = statusRequestStalled;
    // A zero-length request is legal (the meters of a side without channels); the unit
    // itself decides whether the length fits the control.
    if (status == statusSuccess && data == nullptr && length != 0)
        status = statusInvalidParameter;
    if (status == statusSuccess)
    {
        // checkCorruption and firing run before injectedStatus, on every call that got this far.
        // The slow fault is copied out because its delay is served after the mutex is released.
        call.checkCorruption (isSet ? SimFault::Kind::corruptWrite : SimFault::Kind::corruptByte);
        if (const auto* firing = call.firing (SimFault::Kind::slow))
            slow = *firing;
        status = call.injectedStatus();
    }
    if (status != statusSuccess)
        return call.finish (status);

    auto& unit = call.unit->unit;
    SimMemory memory (store->memoryFolder(), call.unit->key);
    if (isSet)
    {
        // A corrupted write: the unit receives other bytes than the caller sent (journaled).
        std::vector<uint8_t> received (data, data + length);
        call.corrupt (received.data(), length);
        status = unit.controlSet (unitId, selector, channel, received.data(), length, memory, wallClockMs());
        // The unit is marked changed only when its JSON differs from the saved form, so a set that
        // writes the value already held leaves it unmarked.
        if (unit.toJson() != call.unit->savedJson)
            call.markChanged();
    }
    else
    {
        // A get leaves the unit as it was (controlGet is const): nothing to compare or save.
        status = unit.controlGet (unitId, selector, channel, data, length, memory, wallClockMs());
        if (status == statusSuccess)
        {
            // Corruption applies only to a successful answer, and the journal records the
            // corrupted bytes, which are what the caller receives.
            call.corrupt (data, length);
            call.entry.data = toHex (data, length);
        }
    }
    // On success the whole requested length counts as transferred; partial lengths are never
    // reported.
    if (status == statusSuccess && bytesTransferred != nullptr)
        *bytesTransferred = length;
    return call.finish (status);
}

TUsbAudioStatus SimDriver::getCurrentSampleRate (TUsbAudioHandle handle, uint32_t* rate)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "GetCurrentSampleRate");
    TUsbAudioStatus status = call.resolve (handle);
    if (status == statusSuccess && rate == nullptr)
        status = statusInvalidParameter;
    if (status == statusSuccess && (status = call.injectedStatus()) == statusSuccess)
    {
        *rate = call.unit->unit.sampleRate;
        call.entry.data = hexOf (*rate);
    }
    return call.finish (status);
}

// The rate is journaled before the handle is checked. It must be one of the unit's
// supportedSampleRates, or the call fails with statusInvalidParameter and nothing changes.
// changeSetting gets the plug id and the sample-rate notification, and the unit is marked changed
// only when it returns true.
TUsbAudioStatus SimDriver::setSampleRate (TUsbAudioHandle handle, uint32_t rate)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "SetSampleRate");
    call.entry.data = hexOf (rate);
    TUsbAudioStatus status = call.resolve (handle);
    if (status == statusSuccess && (status = call.injectedStatus()) == statusSuccess)
    {
        auto& unit = call.unit->unit;
        if (! contains (unit.supportedSampleRates, rate))
            status = statusInvalidParameter;
        else if (store->state.changeSetting (call.unit->plugId, unit.sampleRate, rate,
                                             TUSBAUDIO_NOTIFY_SAMPLE_RATE_CHANGED))
            call.markChanged();
    }
    return call.finish (status);
}

// Needs no handle and writes six 32-bit words, 24 bytes in all. Words 2 to 4 carry driverVersion
// and the rest are zero.
TUsbAudioStatus SimDriver::getDriverInfo (void* info)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "GetDriverInfo");
    TUsbAudioStatus status = info == nullptr ? statusInvalidParameter : call.injectedStatus();
    if (status == statusSuccess)
    {
        uint32_t words[6] = { 0, 0, driverVersion[0], driverVersion[1], driverVersion[2], 0 };
        std::memcpy (info, words, sizeof (words));
        call.entry.data = hexOf (words);
    }
    return call.finish (status);
}

TUsbAudioStatus SimDriver::getAsioInstanceInfo (uint32_t instanceIndex, TUsbAudioAsioInstanceInfo* info)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "GetASIOInstanceInfo");
    // Only the low byte of the index fits the journal's channel field, so indexes 1 and 257 are
    // journaled alike.
    call.entry.channel = static_cast<int> (instanceIndex & 0xFF);
    // Without a ready state the call fails with statusStateUnavailable before the index is looked
    // at. With two units, indexes 0 and 1 pass and 2 fails with statusInvalidParameter.
    TUsbAudioStatus status = call.ready() ? statusSuccess : statusStateUnavailable;
    // One ASIO instance per plugged unit, numbered as an enumeration lists the units.
    if (status == statusSuccess && (info == nullptr || instanceIndex >= store->state.units.size()))
        status = statusInvalidParameter;
    if (status == statusSuccess)
    {
        call.setUnit (static_cast<int> (instanceIndex));
        status = call.injectedStatus();
    }
    if (status == statusSuccess)
    {
        const auto& unit = call.unit->unit;
        // Zeroing the whole struct first makes unused size slots and any padding zero, so the
        // sha256 digest depends only on the unit's values.
        std::memset (info, 0, sizeof (*info));
        info->instanceId = unit.asioInstanceId;
        info->preferredBufferSize = unit.asioPreferredSize;
        // Sizes beyond TUSBAUDIO_MAX_ASIO_SIZES are dropped silently; numBufferSizes counts only
        // the ones copied.
        for (const auto size : unit.asioSizes)
            if (info->numBufferSizes < TUSBAUDIO_MAX_ASIO_SIZES)
                info->bufferSizes[info->numBufferSizes++] = size;
        call.entry.data = hexOf (info->instanceId) + hexOf (info->preferredBufferSize);
        call.entry.digest = sha256Hex (reinterpret_cast<const uint8_t*> (info), sizeof (*info));
    }
    return call.finish (status);
}

TUsbAudioStatus SimDriver::setAsioBufferPreferredSize (uint32_t reserved, uint32_t instanceId, uint32_t size,
                                                       uint32_t flags)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "SetASIOBufferPreferredSize");
    call.entry.data = hexOf (instanceId) + hexOf (size);
    call.entry.reserved = reserved;
    call.entry.flags = flags;
    TUsbAudioStatus status = call.ready() ? statusSuccess : statusStateUnavailable;
    if (status == statusSuccess)
    {
        // Starts as statusInvalidParameter and becomes success only when a unit's asioInstanceId
        // matches. The first matching unit in store order wins.
        status = statusInvalidParameter;
        const auto& units = store->state.units;
        for (size_t i = 0; i < units.size(); ++i)
        {
            if (units[i].unit.asioInstanceId == instanceId)
            {
                call.setUnit (static_cast<int> (i));
                status = statusSuccess;
                break;
            }
        }
    }
    if (status == statusSuccess && (status = call.injectedStatus()) == statusSuccess)
    {
        auto& unit = call.unit->unit;
        // The size must be one the unit lists in asioSizes. changeSetting then gets the ASIO
        // buffer-size notification, and the unit is marked changed only when it reports a change.
        if (! contains (unit.asioSizes, size))
            status = statusInvalidParameter;
        else if (store->state.changeSetting (call.unit->plugId, unit.asioPreferredSize, size,
                                             TUSBAUDIO_NOTIFY_ASIO_BUFFER_SIZE_CHANGED))
            call.markChanged();
    }
    return call.finish (status);
}

uint32_t SimDriver::getApiVersion()
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "GetApiVersion");
    // Always journaled as a success; no injected status is consulted.
    call.finish (statusSuccess);
    return apiVersion;
}

int SimDriver::checkApiVersion (uint32_t major, uint32_t minor)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "CheckApiVersion");
    call.entry.data = hexOf (major) + hexOf (minor);
    // Compatible with the same major version and any minor version up to ours.
    bool compatible = major == (apiVersion >> 16) && minor <= (apiVersion & 0xFFFF);
    // Without a ready state only the version numbers count. With one, any unit flagged
    // apiIncompatible, or a non-success injected status, makes the answer 0.
    if (call.ready())
    {
        for (const auto& unit : store->state.units)
            compatible = compatible && ! unit.unit.apiIncompatible;
        compatible = compatible && call.injectedStatus() == statusSuccess;
    }
    call.finish (compatible ? statusSuccess : statusNotSupported);
    return compatible ? 1 : 0;
}

// Each side has exactly one format: the unit's input or output format id goes into the first
// 32-bit slot and formatCount becomes 1. A maxFormats of 0 is refused as too small, and the
// journal's channel records the side (1 for input).
TUsbAudioStatus SimDriver::getSupportedStreamFormats (TUsbAudioHandle handle, uint32_t isInput, uint32_t maxFormats,
                                                      void* formats, uint32_t* formatCount)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "GetSupportedStreamFormats");
    call.entry.channel = isInput != 0 ? 1 : 0;
    TUsbAudioStatus status = call.resolve (handle);
    if (status == statusSuccess && (formats == nullptr || formatCount == nullptr))
        status = statusInvalidParameter;
    if (status == statusSuccess && maxFormats < 1)
        status = statusBufferTooSmall;
    if (status == statusSuccess && (status = call.injectedStatus()) == statusSuccess)
    {
        const auto& unit = call.unit->unit;
        const uint32_t id = isInput != 0 ? unit.inputFormatId : unit.outputFormatId;
        std::memcpy (formats, &id, sizeof (id));
        *formatCount = 1;
        call.entry.data = hexOf (id);
    }
    return call.finish (status);
}

// Only infoType 10 is served. The first four bytes of param name a stream format, which must be
// the unit's input or output format id. The answer is that side's profile name as terminated
// UTF-16.
TUsbAudioStatus SimDriver::getExtendedInfo (TUsbAudioHandle handle, uint32_t infoType, const void* param,
                                            uint32_t paramSize, void* buffer, uint32_t bufferSize,
                                            uint32_t* bytesReturned)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "GetExtendedInfo");
    call.entry.selector = static_cast<int> (infoType & 0xFF);
    call.entry.length = static_cast<int> (bufferSize);
    TUsbAudioStatus status = call.resolve (handle);
    if (status == statusSuccess && infoType != 10)
        status = statusNotSupported;
    if (status == statusSuccess && (param == nullptr || paramSize < 4 || buffer == nullptr))
        status = statusInvalidParameter;
    if (status == statusSuccess && (status = call.injectedStatus()) == statusSuccess)
    {
        uint32_t formatId = 0;
        std::memcpy (&formatId, param, sizeof (formatId));
        const auto& unit = call.unit->unit;
        std::u16string name;
        if (formatId == unit.inputFormatId)
            name = utf8ToUtf16 (unit.inputProfile);
        else if (formatId == unit.outputFormatId)
            name = utf8ToUtf16 (unit.outputProfile);
        else
            status = statusInvalidParameter;
        // The size includes the terminator: "rec" takes 4 units, or 8 bytes, so a bufferSize below
        // 8 gives statusBufferTooSmall.
        const auto bytes = static_cast<uint32_t> ((name.size() + 1) * sizeof (char16_t));
        if (status == statusSuccess && bytes > bufferSize)
            status = statusBufferTooSmall;
        if (status == statusSuccess)
        {
            std::memcpy (buffer, name.c_str(), bytes);
            if (bytesReturned != nullptr)
                *bytesReturned = bytes;
            call.entry.data = toHex (static_cast<const uint8_t*> (buffer), bytes);
        }
    }
    return call.finish (status);
}

TUsbAudioStatus SimDriver::setSoundDeviceProfile (TUsbAudioHandle handle, const TUsbAudioSoundDeviceProfileEntry* entries,
                                                  uint32_t count)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "SetSoundDeviceProfile");
    call.entry.length = static_cast<int> (count);
    TUsbAudioStatus status = call.resolve (handle);
    // One or two entries are accepted; a null list, zero or more than two fail with
    // statusInvalidParameter.
    if (status == statusSuccess && (entries == nullptr || count == 0 || count > 2))
        status = statusInvalidParameter;
    // The first test returns when the injected status fails after a good resolve. The second
    // returns an earlier failure from resolve or from the argument check.
    if (status == statusSuccess && (status = call.injectedStatus()) != statusSuccess)
        return call.finish (status);
    if (status != statusSuccess)
        return call.finish (status);

    // Check every entry before anything changes.
    auto& unit = call.unit->unit;
    // The copies start from the current names, so a side the entries do not name keeps its
    // profile. Two entries for the same side both pass, and the later one wins.
    std::string inputProfile = unit.inputProfile;
    std::string outputProfile = unit.outputProfile;
    call.entry.data = toHex (reinterpret_cast<const uint8_t*> (entries), count * sizeof (*entries));
    for (uint32_t i = 0; i < count && status == statusSuccess; ++i)
    {
        const auto& entry = entries[i];
        // A profileName that fills its whole array without a terminator is refused rather than
        // read past its end.
        const auto* end = std::char_traits<char16_t>::find (entry.profileName, std::size (entry.profileName), u'\0');
        if (end == nullptr)
        {
            status = statusInvalidParameter;
            break;
        }
        const std::u16string name (entry.profileName, static_cast<size_t> (end - entry.profileName));
        // An entry counts as input when its format id equals the input format id. Otherwise the id
        // must equal the output format id, and the name must be one that side accepts.
        const bool input = entry.streamFormatId == unit.inputFormatId;
        if ((! input && entry.streamFormatId != unit.outputFormatId) || ! isProfileName (input, name))
        {
            status = statusInvalidParameter;
            break;
        }
        (input ? inputProfile : outputProfile) = utf16ToAscii (name);
    }
    // Only a real change marks the unit; setting the names it already has succeeds without marking
    // it.
    if (status == statusSuccess && (inputProfile != unit.inputProfile || outputProfile != unit.outputProfile))
    {
        unit.inputProfile = inputProfile;
        unit.outputProfile = outputProfile;
        call.markChanged();
    }
    return call.finish (status);
}
} // namespace qelsim
