#include "FirmwareTask.h"

#include "FirmwareTimings.h"

FirmwareTask::FirmwareTask (QELXUInterface::Ptr u, int s, const juce::String& title,
                            std::function<void (juce::Result)> onComplete)
    : ThreadedModalDialogTask (title, std::move (onComplete)), slot (s), unit (std::move (u))
{
}

FirmwareTask::~FirmwareTask()
{
    stopThreadAndWait();
}

QELXUInterface::Ptr FirmwareTask::getUnit() const
{
    const juce::ScopedLock sl (unitLock);
    return unit;
}

void FirmwareTask::setUnit (QELXUInterface::Ptr newUnit)
{
    QELXUInterface::Ptr old;
    {
        const juce::ScopedLock sl (unitLock);
        old = unit;
        unit = std::move (newUnit);
    }
}

juce::String FirmwareTask::getStatusMessage() const
{
    const juce::ScopedLock sl (unitLock);
    return statusMessage;
}

void FirmwareTask::setStatus (const juce::String& text)
{
    {
        const juce::ScopedLock sl (unitLock);
        statusMessage = text;
    }
    setStatusMessage (text);
}

juce::String FirmwareTask::getRunsNow() const
{
    const juce::ScopedLock sl (unitLock);
    return runsNow;
}

void FirmwareTask::setRunsNow (const juce::String& text)
{
    const juce::ScopedLock sl (unitLock);
    runsNow = text;
}

bool FirmwareTask::pause (int milliseconds)
{
    wait (FirmwareTimings::pause (milliseconds));
    return ! threadShouldExit();
}

bool FirmwareTask::endsAsTargetGone()
{
    const auto missing = offeredTarget.findMissing();
    if (missing.isEmpty())
        return false;

    juce::Logger::writeToLog (getThreadName() + " nothing written: " + missing);
    fail (missing);
    return true;
}

void FirmwareTask::threadFinished()
{
    // Not for the interface module: its tasks take the unit off the list themselves.
    if (outcome.failed() && slot >= 0)
    {
        if (const auto missing = offeredTarget.findMissing(); missing.isNotEmpty() && missing != outcome.getErrorMessage())
        {
            juce::Logger::writeToLog (getThreadName() + " failed with '" + outcome.getErrorMessage() + "': " + missing);
            outcome = juce::Result::fail (missing);
        }
        else if (auto module = getUnit(); module != nullptr)
        {
            // With a module of the same kind in the other slot, the failure says which one failed.
            const auto where = UpdateTarget::nameWhenTwoOfAKind (*module, slot);
            const auto text = outcome.getErrorMessage();
            if (where.isNotEmpty() && ! text.containsIgnoreCase (QELModule::getSlotName (slot)))
                outcome = juce::Result::fail (text + " (" + where + ")");
        }
    }
    ThreadedModalDialogTask::threadFinished();
}

void FirmwareTask::writeOnlyIfOutOfDate (juce::uint16 version)
{
    offeredVersion = version;
}

bool FirmwareTask::endsAsUpToDate()
{
    if (! offeredVersion || ! isTargetUpToDate (*offeredVersion))
        return false;

    targetWasUpToDate = true;
    juce::Logger::writeToLog (getThreadName() + " nothing written: the target already runs version "
                              + juce::String::toHexString ((int) *offeredVersion) + " or later");
    setStatus ("Firmware is up to date.");
    setProgress (1.0);
    return true;
}

bool FirmwareTask::endsOnStopRequest (const juce::String& canceledText)
{
    if (! threadShouldExit())
        return false;

    juce::Logger::writeToLog (getThreadName() + " asked to stop: nothing written");
    fail (canceledText);
    return true;
}

bool FirmwareTask::isTargetUpToDate (juce::uint16)
{
    return false;
}

juce::String FirmwareTask::fileNameOf (const juce::String& path)
{
    if (juce::File::isAbsolutePath (path))
        return juce::File (path).getFileName();
    return path.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
}
