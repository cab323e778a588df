#pragma once

#include <juce_core/juce_core.h>

class Heartbeat;

/** Base of every panel that polls the unit: registered with the heartbeat for its lifetime.
    Message thread only. */
class ScopedHeartbeatListener
{
public:
    explicit ScopedHeartbeatListener (Heartbeat& heartbeat);
    virtual ~ScopedHeartbeatListener();

    /** Called on every beat with the time since this listener's last accepted beat (the whole
        time since the clock's origin before the first). Returns true when it did its work, which
        makes this beat its last accepted one. */
    virtual bool heartbeatCallback (juce::RelativeTime sinceLastAcceptedBeat) = 0;

    /** Called when a window starts or stops showing what the listeners poll (see
        Heartbeat::setShown): what else the panel does only while it is seen follows. */
    virtual void shownChanged (bool /*shown*/) {}

private:
    friend class Heartbeat;
    Heartbeat& heartbeat;
    double lastAcceptedBeatMs = 0.0;

    JUCE_DECLARE_NON_COPYABLE (ScopedHeartbeatListener)
};
