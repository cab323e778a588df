#pragma once

// The wait helpers for tests that need JUCE's message loop running on the test's thread.

#include "TestSupport.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <memory>

namespace zelk::test
{
/** Runs the message loop until `condition` holds or `limit` passes. The calling thread
    must be the message thread. */
template <typename Condition>
bool pumpUntil (Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds (10))
{
    return waitUntil (condition, limit, [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (5); });
}

/** Runs the message loop until every message posted before this call has been delivered
    (they arrive in order, so a marker posted last tells), or `limit` passes. */
inline bool deliverPendingMessages (std::chrono::milliseconds limit = std::chrono::seconds (10))
{
    auto delivered = std::make_shared<std::atomic<bool>> (false);
    juce::MessageManager::callAsync ([delivered] { *delivered = true; });
    return pumpUntil ([&] { return delivered->load(); }, limit);
}
/** Builds the session's tree anew, as a change of unit or another program's change does, then
    runs the message loop until the unit's own settings have been read into it (they are read
    away from the message thread), or `limit` passes. The modules' own reads run on. */
template <typename SessionType>
bool refreshSessionAndReadUnit (SessionType& session, std::chrono::milliseconds limit = std::chrono::seconds (10))
{
    session.refresh();
    return pumpUntil ([&] { return ! session.isReadingUnit(); }, limit);
}
} // namespace zelk::test
