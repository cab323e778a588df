/*
 * Holds what every firmware task shares: the unit and slot it updates, the target's name fixed at
 * construction, the status, and the text of what the target runs now. These are guarded by
 * unitLock because the run sets them on its thread while others read them. Subclass runs call
 * endsAsTargetGone, endsAsUpToDate and endsOnStopRequest to stop before writing. threadFinished
 * then rewrites any failure through describeFailure, so the report names the target and says what
 * the update left written.
 */
#include "FirmwareTask.h"

#include "FirmwareTimings.h"

FirmwareTask::FirmwareTask (QELXUInterface::Ptr u, int s, const juce::String& title,
                            std::function<void (juce::Result)> onComplete)
    : ThreadedModalDialogTask (title, std::move (onComplete)), slot (s), unit (std::move (u)), targetName (nameTarget (unit.get(), slot))
{
}

juce::String FirmwareTask::nameTarget (const QELXUInterface* unit, int slot)
{
    if (unit == nullptr)
        return {};
    // A negative slot is the interface module, named by the part of its instance id after the last
    // backslash.
    if (slot < 0)
    {
        const auto serial = unit->getDeviceInstanceId().fromLastOccurrenceOf ("\\", false, false);
        return serial.isNotEmpty() ? "the QEL with serial number " + serial : juce::String ("the QEL");
    }
    const auto kind = UpdateTarget::kindName (UpdateTarget::moduleKindIn (*unit, slot));
    return "the " + (kind.isNotEmpty() ? kind + " module" : juce::String ("module")) + " in the " + QELModule::getSlotName (slot);
}

juce::String FirmwareTask::describeFailure (const juce::String& text) const
{
    const juce::String nothingWritten (" Nothing was written.");
    const bool refused = refusedUnsent || text.endsWith (nothingWritten);
    auto described = text.endsWith (nothingWritten) ? text.dropLastCharacters (nothingWritten.length()) : text;
    // The target is added only when the text does not already name it: a module by its slot name,
    // the interface by its full name.
    if (targetName.isNotEmpty() && ! text.containsIgnoreCase (slot >= 0 ? QELModule::getSlotName (slot) : targetName))
    {
        // Named at the end of the first paragraph, before its full stop.
        auto end = described.indexOf ("\n\n");
        if (end < 0)
            end = described.length();
        if (end > 0 && described[end - 1] == '.')
            --end;
        // With target "the QEL", "…the checksum in its header. Nothing was written." becomes "…the
        // checksum in its header (the QEL). Nothing was written.", with the suffix put back below.
        described = described.substring (0, end) + " (" + targetName + ")" + described.substring (end);
    }
    // Refusals, whether flagged or recognized by their suffix, get the nothing-written sentence
    // back at the very end.
    if (refused)
        described += (described.endsWithChar ('.') ? "" : ".") + nothingWritten;
    if (leftWithoutFirmware && targetName.isNotEmpty())
        described += "\n\n" + targetName.substring (0, 1).toUpperCase() + targetName.substring (1)
                     + " was left without firmware and must be updated again.";
    return described;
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
    // The old unit is held in old, so its reference is dropped only after the lock has been
    // released.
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
    // The dialog is told outside the lock.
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
    // Returns false when the thread has been asked to exit, so callers can stop at once.
    wait (FirmwareTimings::pause (milliseconds));
    return ! threadShouldExit();
}

bool FirmwareTask::endsAsTargetGone()
{
    // An empty text means that the offered target is still there.
    const auto missing = offeredTarget.findMissing();
    if (missing.isEmpty())
        return false;

    juce::Logger::writeToLog (getThreadName() + " nothing written: " + missing);
    fail (missing);
    return true;
}

void FirmwareTask::threadFinished()
{
    if (outcome.failed())
    {
        // Not for the interface module: its tasks take the unit off the list themselves.
        auto text = outcome.getErrorMessage();
        // For a module, a failure while its unit or module has gone is reported as that absence,
        // which shows that the write was cut off by it.
        if (const auto missing = slot >= 0 ? offeredTarget.findMissing() : juce::String(); missing.isNotEmpty() && missing != text)
        {
            juce::Logger::writeToLog (getThreadName() + " failed with '" + text + "': " + missing);
            text = missing;
        }
        // Every failure says which target failed and what the update left of its firmware.
        outcome = juce::Result::fail (targetless ? text : describeFailure (text));
    }
    ThreadedModalDialogTask::threadFinished();
}

void FirmwareTask::writeOnlyIfOutOfDate (juce::uint16 version)
{
    // Without this call endsAsUpToDate never ends the run.
    offeredVersion = version;
}

bool FirmwareTask::endsAsUpToDate()
{
    if (! offeredVersion || ! isTargetUpToDate (*offeredVersion))
        return false;

    // The outcome is left ok; targetWasUpToDate records that nothing was written because the
    // target was already current.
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
    // The base never treats a target as current, so only an override such as DownloadThread's can
    // skip a write.
    return false;
}

juce::String FirmwareTask::fileNameOf (const juce::String& path)
{
    // An absolute path goes through juce::File; otherwise the text after the last separator is
    // taken, or all of it when there is no separator.
    if (juce::File::isAbsolutePath (path))
        return juce::File (path).getFileName();
    return path.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
}
