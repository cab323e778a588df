#pragma once

// The wait helper for tests that need JUCE's message loop running on the test's thread.

#include "TestSupport.h"

#include <juce_events/juce_events.h>

namespace zelk::test
{
/** Runs the message loop until `condition` holds or `limit` passes. The calling thread
    must be the message thread. */
template <typename Condition>
bool pumpUntil (Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds (10))
{
    return waitUntil (condition, limit, [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); });
}
} // namespace zelk::test
