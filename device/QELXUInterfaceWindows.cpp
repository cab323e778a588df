/*
 * Carries out a unit's extension-unit control requests through the driver's get and set entry
 * points. Each request takes the shared driver lock. It fails with a Result when the entry point
 * is absent or the API reports that requests have ended. Otherwise requestResult turns the
 * driver's status into a Result. The destructor stops the unit's notification thread and only then
 * closes the driver handle under the same lock.
 */
#include "QELXUInterfaceWindows.h"
#include "QELXUInterfaceInternal.h"

namespace
{
// Passed as the request code in both get and set requests.
constexpr juce::uint8 requestCur = 1;
// Timeout given to the driver for each request, which is made while the driver lock is held.
constexpr juce::uint32 requestTimeoutMs = 1000;
// Failure text for a request made after requests have ended; unlike driver failures it is not
// logged.
constexpr const char* requestsEndedText = "The program is ending";

// The result of a control request: on failure "Error getting " or "Error setting " + the
// control's name + the driver's status text, which is also logged.
juce::Result requestResult (const DriverApi& api, TUsbAudioStatus status, const char* verb, const juce::String& name)
{
    if (status == TUSBAUDIO_STATUS_SUCCESS)
        return juce::Result::ok();

    // For a failed get of a control named "Gain" the text reads "Error getting Gain: " followed by
    // the driver's status text.
    const auto text = juce::String ("Error ") + verb + " " + name + ": " + api.getStatusText (status);
    // Under QuietFailures the failure is still returned; only the log line is skipped.
    if (! QELXUInterface::QuietFailures::isQuiet())
        juce::Logger::writeToLog (text);
    return juce::Result::fail (text);
}
}

QELXUInterfaceWindows::QELXUInterfaceWindows (TUsbAudioHandle handle, int deviceIndex,
                                              std::shared_ptr<juce::CriticalSection> driverLock,
                                              DriverApi::Ptr api, bool watchNotifications)
    : QELXUInterface (driverLock, std::move (api), handle, deviceIndex, watchNotifications)
{
    readUnitLayout();
}

QELXUInterfaceWindows::~QELXUInterfaceWindows()
{
    // The notification thread reads through the handle, so it ends before the handle closes.
    auto& internal = getInternal();
    // stopNotifications must run without the driver lock held, so it comes before the ScopedLock
    // below.
    internal.stopNotifications();

    auto& api = internal.getApi();
    const juce::ScopedLock sl (internal.getLock());

    if (api.TUSBAUDIO_CloseDevice != nullptr)
        api.TUSBAUDIO_CloseDevice (internal.getHandle());
}

juce::Result QELXUInterfaceWindows::getXUControl (juce::uint8 unit, juce::uint8 selector, juce::uint8 channel,
                                                  void* buffer, juce::uint16 length, const juce::String& name)
{
    auto& internal = getInternal();
    auto& api = internal.getApi();
    const juce::ScopedLock sl (internal.getLock());

    if (api.TUSBAUDIO_AudioControlRequestGet == nullptr)
        return juce::Result::fail ("Missing TUSBAUDIO_AudioControlRequestGet");
    // A request that reaches this check after requests have ended returns without touching the
    // device; one already inside the driver call keeps the lock until the call returns.
    if (api.haveRequestsEnded())
        return juce::Result::fail (requestsEndedText);

    const auto status = api.TUSBAUDIO_AudioControlRequestGet (internal.getHandle(), unit, requestCur, selector, channel,
                                                              buffer, length, nullptr, requestTimeoutMs);
    return requestResult (api, status, "getting", name);
}

juce::Result QELXUInterfaceWindows::setXUControl (juce::uint8 unit, juce::uint8 selector, juce::uint8 channel,
                                                  const void* data, juce::uint16 length, const juce::String& name)
{
    auto& internal = getInternal();
    auto& api = internal.getApi();
    const juce::ScopedLock sl (internal.getLock());

    if (api.TUSBAUDIO_AudioControlRequestSet == nullptr)
        return juce::Result::fail ("Missing TUSBAUDIO_AudioControlRequestSet");
    if (api.haveRequestsEnded())
        return juce::Result::fail (requestsEndedText);

    const auto status = api.TUSBAUDIO_AudioControlRequestSet (internal.getHandle(), unit, requestCur, selector, channel,
                                                              data, length, nullptr, requestTimeoutMs);
    return requestResult (api, status, "setting", name);
}
