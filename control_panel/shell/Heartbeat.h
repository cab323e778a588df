#pragma once

#include "ScopedHeartbeatListener.h"

#include <juce_events/juce_events.h>

/** The one 50 ms tick that drives the polling of live values. Every listener is called on every
    tick with the time since its own last accepted beat, and keeps its own rate by refusing beats
    that come too early. Started, it ticks only while it has a listener and a window shows the
    session: otherwise the timer sleeps (the program in the tray or minimised costs nothing), and
    the first listener to come, or the window that comes back, wakes it with a beat at once.
    Times are monotonic. Message thread only. */
class Heartbeat : private juce::Timer
{
public:
    static constexpr int periodMs = 50;

    Heartbeat() = default;
    ~Heartbeat() override;

    /** Starts the timer if it is not running; then every listener's last beat is now, so
        listeners with a threshold wait their full interval. A running timer is left alone. */
    void start();

    /** Stops the timer (for a module firmware update); start() runs it again. */
    void stop();

    /** Whether a window shows what the listeners poll (true until told otherwise). Hidden, the
        timer sleeps; shown again, the next beat comes at once, and the listeners, whose time
        since their last beat kept growing, take it. Every listener is told of the change. */
    void setShown (bool shown);
    bool isShown() const noexcept { return shown; }

    /** Whether it is started, with or without a listener to tick for. */
    bool isRunning() const noexcept { return running; }

    /** Whether the timer ticks now: started, with at least one listener. */
    bool isTicking() const { return isTimerRunning(); }

    /** One beat at the monotonic time `nowMs`: calls the listeners from the most recently added
        to the first added; one added during the beat waits for the next, one removed during the
        beat is not called after its removal. The timer calls it with now(). */
    void beat (double nowMs);

    /** The monotonic clock of the heartbeat, in milliseconds. */
    static double now();

private:
    friend class ScopedHeartbeatListener;
    void timerCallback() override;
    void updateTimer();

    juce::ListenerList<ScopedHeartbeatListener> listeners;
    ScopedHeartbeatListener* calling = nullptr;
    bool running = false;
    bool shown = true;

    JUCE_DECLARE_NON_COPYABLE (Heartbeat)
};
