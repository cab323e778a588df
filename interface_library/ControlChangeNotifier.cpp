#include "ControlChangeNotifier.h"

#include "InterAppBroadcastSender.h"

ControlChangeNotifier::~ControlChangeNotifier()
{
    if (! changed)
        return;

    if (delayMilliseconds > 0)
        juce::Thread::sleep (delayMilliseconds);

    InterAppBroadcastSender().broadcast (broadcastText);
}

void ControlChangeNotifier::clockSourceChanged() noexcept
{
    changed = true;
    delayMilliseconds = clockChangeDelayMilliseconds;
}
