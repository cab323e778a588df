#pragma once

#include "InterAppBroadcastReceiver.h"

/** Stands in for the framework's delivery of inter-application broadcasts, which JUCE does not
    do on Linux: a receiver whose texts go, on the message thread, to every broadcast listener
    registered with the message manager (juce::MessageManager::registerBroadcastListener).
    Create, start and destroy it on the message thread. */
class InterAppBroadcastRelay
{
public:
    /** With a taker, the texts that start with `takerPrefix` go to it on the message thread
        instead, and one it does not take leaves its sender unanswered, to try again (see
        InterAppBroadcastReceiver::setTaker). */
    explicit InterAppBroadcastRelay (InterAppBroadcastReceiver::Taker taker = nullptr, const juce::String& takerPrefix = {});
    ~InterAppBroadcastRelay();

    /** Starts receiving; fails with the receiver's message when its socket cannot be made. */
    juce::Result start();
    void stop();
    bool isRunning() const noexcept { return receiver.isRunning(); }
    juce::String getSocketPath() const { return receiver.getSocketPath(); }

private:
    InterAppBroadcastReceiver receiver;

    JUCE_DECLARE_NON_COPYABLE (InterAppBroadcastRelay)
};
