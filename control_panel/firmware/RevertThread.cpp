/*
 * Runs on the task's thread. It starts the driver's revert of the selected unit to its factory
 * image, follows the driver's process with progress, and ends that process. After a success it
 * waits for the unit to reboot so it can report the revision the unit now runs.
 */
#include "RevertThread.h"

#include <QELXUInterfaces.h>

RevertThread::RevertThread (const juce::String& title, QELXUInterfaces& list, QELXUInterface::Ptr unit,
                            std::function<void (juce::Result)> onComplete)
    : InterfaceModuleFirmwareThread (title, list, std::move (unit), std::move (onComplete))
{
}

RevertThread::~RevertThread()
{
    stopThreadAndWait();
}

void RevertThread::runThreadedTask()
{
    if (endsOnStopRequest ("Firmware reversion canceled"))
        return;

    const auto index = takeSelectedDeviceIndex();
    if (! index)
        return;

    // A nonzero return means the driver did not start the revert. The units are then listed again.
    if (interfaces->startDfuRevertToFactoryImage (*index) != 0)
    {
        fail ("Unable to start firmware reversion");
        listUnitsAgain();
        return;
    }

    processStarted();
    setStatus ("Reverting firmware...");

    const auto completion = followDriverProcess ("Timed out waiting for QEL to reboot", [this] (juce::uint32 state, juce::uint32, juce::uint32) {
        // The process state becomes the progress fraction. For example, state 3 gives 0.6.
        setProgress (state / 5.0);
        return true;
    });

    endDriverProcess ("Firmware reversion", completion);

    // What the unit runs is reported only when the revert succeeded and the unit came back after
    // its reboot.
    if (outcome.wasOk() && waitForReboot())
        if (const auto unit = getUnit())
            setRunsNow ("The QEL now runs version " + juce::String::toHexString ((int) unit->getFirmwareRevision()) + ".");
}
