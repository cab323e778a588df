/*
 * Sends the control-change broadcast when the notifier is destroyed, but only if a change was
 * recorded. Before sending, it sleeps for the recorded delay, which a test may shorten through an
 * environment variable.
 */
#include "ControlChangeNotifier.h"

#include "InterAppBroadcastSender.h"

#include <cstdlib>

namespace
{
/** The pause to make: the recorded one, or a shorter one that a test asked for. */
int pauseFor (int delayMilliseconds)
{
    if (const char* text = std::getenv (ControlChangeNotifier::delayOverrideVariable); text != nullptr && *text != 0)
    {
        const juce::String value (text);

        // Only a plain digit string of at most four characters is used, and it can only shorten
        // the pause: with 1000 recorded, "250" gives 250 and "5000" gives 1000, while "-1" or
        // "abc" is ignored.
        if (value.containsOnly ("0123456789") && value.length() <= 4)
            return juce::jmin (delayMilliseconds, value.getIntValue());
    }

    return delayMilliseconds;
}
}

ControlChangeNotifier::~ControlChangeNotifier()
{
    if (! changed)
        return;

    // A change that was not a clock-source change leaves the delay at 0, so the broadcast goes out
    // without sleeping.
    if (const int pause = pauseFor (delayMilliseconds); pause > 0)
        juce::Thread::sleep (pause);

    InterAppBroadcastSender().broadcast (broadcastText);
}

void ControlChangeNotifier::clockSourceChanged() noexcept
{
    changed = true;
    delayMilliseconds = clockChangeDelayMilliseconds;
}
