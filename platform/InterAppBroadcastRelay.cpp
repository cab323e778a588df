#include "InterAppBroadcastRelay.h"

#include <juce_events/juce_events.h>

InterAppBroadcastRelay::InterAppBroadcastRelay()
    : receiver ([] (const juce::String& text) {
          // What the framework's own broadcast window does with a received text.
          if (auto* manager = juce::MessageManager::getInstanceWithoutCreating())
              manager->deliverBroadcastMessage (text);
      },
                InterAppBroadcastReceiver::Delivery::messageThread)
{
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
