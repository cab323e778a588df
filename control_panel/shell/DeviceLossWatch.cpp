/*
 * Puts the session rule into effect and times the wait after the unit is lost. sessionChanged
 * records the connection state and arrival count, then answers at once or arms a deadline on the
 * injected clock. tick, called again and again by its owner, ends that wait: when a unit is
 * selected, or when the clock reaches the deadline. The two methods share the waiting flag and the
 * deadline, so tick does work only after sessionChanged returned startWaiting.
 */
#include "DeviceLossWatch.h"

#include <juce_core/juce_core.h>

#include <cstdlib>

DeviceLossWatch::DeviceLossWatch (int waitMs, Clock c)
    : waitMilliseconds (waitMs), clock (c ? std::move (c) : Clock ([] { return juce::Time::getMillisecondCounterHiRes(); }))
{
}

DeviceLossWatch::Reaction DeviceLossWatch::sessionChanged (bool unitConnected, bool taskRunning, bool trayIconShown, int arrivalCount)
{
    // A connected unit or a running task leaves a running wait and its deadline as they are.
    const bool arrived = unitConnected && (! connected || arrivalCount != arrivals);
    connected = unitConnected;
    arrivals = arrivalCount;
    if (unitConnected)
        return arrived ? Reaction::showMainWindowIfWanted : Reaction::nothing;
    if (taskRunning)
        return Reaction::nothing;
    if (trayIconShown)
        return Reaction::closeMainWindow;

    waiting = true;
    // With the clock at 5000 and a 10000 ms wait, the deadline is 15000; a tick at 15000 or later
    // passes it.
    deadline = clock() + waitMilliseconds;
    return Reaction::startWaiting;
}

DeviceLossWatch::Tick DeviceLossWatch::tick (bool unitSelected)
{
    if (! waiting)
        return Tick::idle;
    if (unitSelected)
    {
        waiting = false;
        return Tick::unitReturned;
    }
    if (clock() >= deadline)
    {
        waiting = false;
        return Tick::deadlinePassed;
    }
    return Tick::keepWaiting;
}

int DeviceLossWatch::waitFromEnvironment()
{
    const char* text = std::getenv ("ZELKQEL_DEVICE_LOSS_WAIT_MS");
    if (text == nullptr || *text == 0)
        return defaultWaitMilliseconds;
    const juce::String value (text);
    if (! value.containsOnly ("0123456789") || value.length() > 5)
        return defaultWaitMilliseconds;
    // Five digits at most keep getIntValue from overflowing. "2500" gives 2500, "20000" is capped
    // to 10000.
    return juce::jmin (value.getIntValue(), defaultWaitMilliseconds);
}
