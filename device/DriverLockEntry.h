#pragma once

#include <juce_core/juce_core.h>

// Holds the driver lock for a scope of a worker thread (hot-plug or notification thread),
// but gives up when the thread is asked to stop while it waits. Whoever stops the thread
// may hold the lock while waiting for it, so the worker must never block on the lock.
class DriverLockEntry
{
public:
    DriverLockEntry (juce::CriticalSection& driverLock, const juce::Thread& worker)
        : lock (driverLock)
    {
        while (! lock.tryEnter())
        {
            if (worker.threadShouldExit())
                return;
            juce::Thread::sleep (1);
        }
        held = true;
    }

    ~DriverLockEntry()
    {
        if (held)
            lock.exit();
    }

    bool isHeld() const noexcept { return held; }

private:
    juce::CriticalSection& lock;
    bool held = false;

    JUCE_DECLARE_NON_COPYABLE (DriverLockEntry)
};
