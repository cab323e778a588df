#pragma once

#include <juce_core/juce_core.h>

/** Sends a text to every other receiver of the inter-application broadcast (other processes of
    the same user, or other copies of this layer), one after another, each within the time-out;
    failures are passed over and sockets of ended processes are removed. Needs no message
    manager; runs on the calling thread. */
class InterAppBroadcastSender
{
public:
    /** Time allowed to each receiver to take the text, in milliseconds. */
    static constexpr int defaultTimeoutMilliseconds = 8000;

    explicit InterAppBroadcastSender (int timeoutMilliseconds = defaultTimeoutMilliseconds);

    /** Sends the text as UTF-8 and returns how many receivers confirmed it. */
    int broadcast (const juce::String& text) const;

    /** Sends the text to the one receiver socket at path; true when it confirmed it. */
    bool sendTo (const juce::String& path, const juce::String& text) const;

private:
    int timeoutMilliseconds;
};
