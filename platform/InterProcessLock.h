#pragma once

#include <juce_core/juce_core.h>

/** An advisory lock, shared by every process of this user, on a named file in the user's private
    runtime folder (the broadcast folder): held from construction until destruction, so hold one
    only around the requests it protects, never across a pause. A thread that already holds a lock
    of the same name must not take it again. Any thread may use its own object. */
class InterProcessLock
{
public:
    /** Waits at most timeoutMs for the lock named name (letters, digits, '-', '_', '.'). */
    InterProcessLock (const juce::String& name, int timeoutMs);
    ~InterProcessLock();

    /** Success when the lock is held; else why not (the folder is refused, the wait timed out). */
    const juce::Result& getStatus() const noexcept { return status; }

    /** True when the lock was not taken because another holder kept it past the time-out. */
    bool isTimeout() const noexcept { return timedOut; }

private:
    int fd = -1;
    bool timedOut = false;
    juce::Result status { juce::Result::ok() };

    JUCE_DECLARE_NON_COPYABLE (InterProcessLock)
};
