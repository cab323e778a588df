/*
 * Provides the steps around the driver's firmware process for the interface module's tasks.
 * takeSelectedDeviceIndex gives the driver its index and empties the list. followDriverProcess
 * polls the driver's status, and endDriverProcess turns the completion into the outcome and ends
 * the process. waitForReboot polls the list for a unit whose split instance id matches the one
 * kept at construction, then makes it the task's unit. unitAway is set by processStarted and
 * cleared only when the unit is found again; it decides whether threadFinished adds the
 * power-cycle advice to a failure.
 */
#include "InterfaceModuleFirmwareThread.h"

#include "FirmwareTimings.h"

#include <QELXUInterfaces.h>

namespace
{
juce::String instanceIdOf (const QELXUInterface::Ptr& unit)
{
    return unit != nullptr ? unit->getDeviceInstanceId() : juce::String();
}
} // namespace

InterfaceModuleFirmwareThread::InterfaceModuleFirmwareThread (const juce::String& title, QELXUInterfaces& list,
                                                              QELXUInterface::Ptr unit,
                                                              std::function<void (juce::Result)> onComplete)
    : FirmwareTask (unit, -1, title, std::move (onComplete)),
      interfaces (&list),
      instanceIdSegments (splitInstanceId (instanceIdOf (unit)))
{
    // The dialog shows the waiting text at zero progress before the run begins.
    resetStatus();
}

InterfaceModuleFirmwareThread::~InterfaceModuleFirmwareThread()
{
    stopThreadAndWait();
}

juce::StringArray InterfaceModuleFirmwareThread::splitInstanceId (const juce::String& id)
{
    juce::StringArray segments;
    if (id.isEmpty())
        return segments;

    int start = 0;
    for (;;)
    {
        // Example: "A\B\C" gives "A", "B" and "C"; a trailing backslash, as in "A\", adds an empty
        // last segment.
        const int separator = id.indexOfChar (start, '\\');
        if (separator < 0)
        {
            segments.add (id.substring (start));
            return segments;
        }
        segments.add (id.substring (start, separator));
        start = separator + 1;
    }
}

bool InterfaceModuleFirmwareThread::isSameUnit (const juce::StringArray& stored, const juce::StringArray& candidate)
{
    // Only the candidate's segments are walked, so a stored id with more segments still matches on
    // the ones they share.
    for (int i = 0; i < candidate.size(); ++i)
    {
        const auto& mine = candidate[i];
        const auto theirs = stored[i]; // empty past the stored id's end

        // Only the candidate's segment is tested for the prefix. Example: "VID_12&PID_31" and
        // "VID_12&PID_32" match, since both lose their last character.
        if (mine.startsWith ("VID_"))
        {
            if (mine.dropLastCharacters (1) != theirs.dropLastCharacters (1))
                return false;
        }
        else if (mine != theirs)
        {
            return false;
        }
    }
    return true;
}

void InterfaceModuleFirmwareThread::threadFinished()
{
    // The contains check keeps the advice from appearing twice when endDriverProcess has already
    // added it.
    if (outcome.failed() && unitAway && ! outcome.getErrorMessage().contains (powerCycleAdvice))
        outcome = juce::Result::fail (outcome.getErrorMessage() + "\n\n" + powerCycleAdvice);
    FirmwareTask::threadFinished();
}

void InterfaceModuleFirmwareThread::resetStatus()
{
    setStatus ("Waiting for QEL to reboot...");
    setProgress (0.0);
}

std::optional<juce::uint32> InterfaceModuleFirmwareThread::takeSelectedDeviceIndex()
{
    const auto selected = interfaces->getSelected();
    if (selected == nullptr)
    {
        failWithoutTarget ("No QEL selected");
        return std::nullopt;
    }
    const auto index = (juce::uint32) selected->getDeviceIndex();
    interfaces->clear();
    return index;
}

void InterfaceModuleFirmwareThread::endDriverProcess (const juce::String& operation, juce::uint32 completion)
{
    if (threadShouldExit())
    {
        fail (operation + " canceled");
    }
    else if (completion != 0)
    {
        // The driver lock is held while the driver turns the completion code into text.
        const juce::ScopedLock sl (interfaces->getDriverLock());
        fail (operation + " error: " + interfaces->getDriverApi().getStatusText (completion)
              + "\n\n" + powerCycleAdvice);
    }

    // The process is ended on every path: success, cancel or error.
    interfaces->endDfuProc();
}

bool InterfaceModuleFirmwareThread::waitForReboot()
{
    resetStatus();
    const auto limit = FirmwareTimings::timeout (rebootTimeoutMilliseconds);
    const auto start = FirmwareTimings::now();
    if (threadShouldExit())
        return false;

    for (;;)
    {
        // Each scan comes one poll pause after the previous one, the first included.
        wait (FirmwareTimings::pause (rebootPollMilliseconds));

        const int count = interfaces->getNumInterfaces();
        for (int i = 0; i < count; ++i)
        {
            // The hot-plug thread may have shortened the list meanwhile.
            auto candidate = interfaces->getInterface (i);
            if (candidate == nullptr)
                continue;

            if (isSameUnit (instanceIdSegments, splitInstanceId (candidate->getDeviceInstanceId())))
            {
                setUnit (candidate);
                unitAway = false;
                return true;
            }
        }

        // Example: with a 20000 ms limit and 5000 ms elapsed, progress is 0.25; at 20000 ms the
        // task fails instead.
        const auto elapsed = FirmwareTimings::now() - start;
        if (elapsed >= limit)
        {
            fail ("Firmware operation timed out");
            return false;
        }

        setProgress (limit > 0 ? elapsed / limit : 1.0);
        if (threadShouldExit())
            return false;
    }
}

void InterfaceModuleFirmwareThread::listUnitsAgain()
{
    // Under the lock, so a rescan of the hot-plug thread cannot add the units a second time.
    const juce::ScopedLock sl (interfaces->getDriverLock());
    // The list is scanned only when it is empty, so one already refilled by the hot-plug thread is
    // left alone.
    if (interfaces->getNumInterfaces() == 0)
        interfaces->scanForDevices();
}

TUsbAudioStatus InterfaceModuleFirmwareThread::followDriverProcess (
    const juce::String& timeoutMessage, const std::function<bool (juce::uint32, juce::uint32, juce::uint32)>& onStatus)
{
    // A loop that ends before any reading (stop request or time-out) returns statusNotBound, which
    // endDriverProcess reports as an error unless a stop request is pending.
    TUsbAudioStatus completion = statusNotBound;
    const auto deadline = FirmwareTimings::now() + FirmwareTimings::timeout (processTimeoutMilliseconds);

    while (! threadShouldExit())
    {
        if (FirmwareTimings::now() > deadline)
        {
            fail (timeoutMessage);
            break;
        }

        wait (FirmwareTimings::pause (pollMilliseconds));
        // A stop request during the pause ends the loop before the status is read.
        if (threadShouldExit())
            break;

        juce::uint32 state = 0, done = 0, total = 0;
        // The value is reset before each read, so the returned status comes only from the latest
        // reading.
        completion = statusNotBound;
        interfaces->getDfuStatus (state, done, total, completion);

        // onStatus runs before the state test, so it also sees the final done or failed reading.
        if (! onStatus (state, done, total) || state == 5 || state == 6)
            break;
    }

    return completion;
}
