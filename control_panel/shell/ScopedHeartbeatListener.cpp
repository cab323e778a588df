/*
 * Adds itself to the heartbeat's listeners for its lifetime and clears the heartbeat's calling
 * pointer if it is the one being called.
 */
#include "ScopedHeartbeatListener.h"

#include "Heartbeat.h"

ScopedHeartbeatListener::ScopedHeartbeatListener (Heartbeat& hb) : heartbeat (hb)
{
    heartbeat.listeners.add (this);
    heartbeat.updateTimer();
}

ScopedHeartbeatListener::~ScopedHeartbeatListener()
{
    heartbeat.listeners.remove (this);
    if (heartbeat.calling == this)
        heartbeat.calling = nullptr;
    heartbeat.updateTimer();
}
