#pragma once

#include <juce_core/juce_core.h>

#include <memory>

class InterProcessLock;
class QELXUInterface;

/** Holds a unit for one read-modify-write, so that no other thread and no other program of the
    user changes it in between: the driver lock, then the unit's lock in the user's runtime folder.
    Scope it around the read and the write only, never across a pause. Any thread. */
class UnitChangeLock
{
public:
    /** The longest wait for another program's change of the same unit. */
    static constexpr int timeoutMs = 2000;

    explicit UnitChangeLock (const QELXUInterface& unit);
    ~UnitChangeLock();

    /** The name of a unit's lock: one per instance id; units without one share a lock. */
    static juce::String lockNameFor (const juce::String& instanceId);

    /** A failure (with its text) when another program held the unit too long: write nothing then. */
    const juce::Result& getStatus() const noexcept { return status; }

private:
    const juce::ScopedLock driverLock;
    std::unique_ptr<InterProcessLock> programLock;
    juce::Result status { juce::Result::ok() };

    JUCE_DECLARE_NON_COPYABLE (UnitChangeLock)
};
