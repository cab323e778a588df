/*
 * Wraps a receiver with message-thread delivery. Its handler passes each text to the message
 * manager's broadcast listeners, when a manager exists, and an optional taker takes one prefix
 * instead. start and stop forward to the receiver.
 */
#include "InterAppBroadcastRelay.h"

#include <juce_events/juce_events.h>

InterAppBroadcastRelay::InterAppBroadcastRelay (InterAppBroadcastReceiver::Taker taker, const juce::String& takerPrefix)
    : receiver ([] (const juce::String& text) {
          // What the framework's own broadcast window does with a received text.
          if (auto* manager = juce::MessageManager::getInstanceWithoutCreating())
              manager->deliverBroadcastMessage (text);
      },
                InterAppBroadcastReceiver::Delivery::messageThread)
{
    // With a null taker, every text goes to the broadcast listeners.
    if (taker != nullptr)
        receiver.setTaker (std::move (taker), takerPrefix);
}

InterAppBroadcastRelay::~InterAppBroadcastRelay()
{
    stop();
}

juce::Result InterAppBroadcastRelay::start()
{
    return receiver.start();
}

void InterAppBroadcastRelay::stop()
{
    receiver.stop();
}
