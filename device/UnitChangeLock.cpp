#include "UnitChangeLock.h"

#include "InterProcessLock.h"
#include "QELXUInterface.h"

UnitChangeLock::UnitChangeLock (const QELXUInterface& unit) : driverLock (unit.getDriverLock())
{
    programLock = std::make_unique<InterProcessLock> (unit.getChangeLockName(), timeoutMs);
    const auto& lockStatus = programLock->getStatus();

    if (lockStatus.wasOk())
        return;

    // A runtime folder that is refused (another user's, open to others) leaves this program
    // unable to coordinate, but not unable to work; a unit held by another program is a failure.
    if (programLock->isTimeout())
        status = lockStatus;
    else
        juce::Logger::writeToLog ("Unit changes are not coordinated with other programs: " + lockStatus.getErrorMessage());
}

UnitChangeLock::~UnitChangeLock() = default;

juce::String UnitChangeLock::lockNameFor (const juce::String& instanceId)
{
    return "unit-" + (instanceId.isEmpty() ? juce::String ("any") : juce::String::toHexString (instanceId.hashCode64()));
}
