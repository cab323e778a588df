#include "Heartbeat.h"

Heartbeat::~Heartbeat()
{
    stopTimer();
}

void Heartbeat::start()
{
    if (running)
        return;

    running = true;
    const auto nowMs = now();
    listeners.call ([nowMs] (ScopedHeartbeatListener& l) { l.lastAcceptedBeatMs = nowMs; });
    updateTimer();
}

void Heartbeat::stop()
{
    running = false;
    updateTimer();
}

void Heartbeat::setShown (bool isShown)
{
    if (shown == isShown)
        return;
    shown = isShown;
    updateTimer();
    listeners.call ([isShown] (ScopedHeartbeatListener& listener) { listener.shownChanged (isShown); });
}

void Heartbeat::updateTimer()
{
    // With nobody to tell, or nothing on the screen, the timer sleeps: a resident or minimised
    // program costs nothing. Woken, it beats at once, then every period.
    if (running && shown && ! listeners.isEmpty())
    {
        if (! isTimerRunning())
            startTimer (1);
    }
    else
    {
        stopTimer();
    }
}

double Heartbeat::now()
{
    return juce::Time::getMillisecondCounterHiRes();
}

void Heartbeat::timerCallback()
{
    if (getTimerInterval() != periodMs)
        startTimer (periodMs);
    beat (now());
}

void Heartbeat::beat (double nowMs)
{
    listeners.call ([this, nowMs] (ScopedHeartbeatListener& l) {
        // A listener may delete itself in its callback; its destructor then clears `calling`.
        calling = &l;
        const auto accepted = l.heartbeatCallback (juce::RelativeTime ((nowMs - l.lastAcceptedBeatMs) * 0.001));
        if (accepted && calling == &l)
            l.lastAcceptedBeatMs = nowMs;
        calling = nullptr;
    });
}
