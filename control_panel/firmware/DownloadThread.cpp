/*
 * Runs an interface firmware download on the task's thread. Under the driver lock it first checks
 * that the offered target is still there, is not already up to date and has not been asked to
 * stop. It then takes the selected unit off the list, has the subclass hand its image to the
 * driver, starts the driver's download and polls it until it ends. Each poll's progress comes from
 * progressFor, and once the load has succeeded the image is unloaded from the driver on both the
 * failed-start and the followed-process paths. After the reboot, the unit's reported revision is
 * compared with the version the subclass gave through expectVersion.
 */
#include "DownloadThread.h"

#include "FirmwareTimings.h"

#include <QELXUInterfaces.h>

DownloadThread::DownloadThread (QELXUInterfaces& list, QELXUInterface::Ptr unit, std::function<void (juce::Result)> onComplete)
    : InterfaceModuleFirmwareThread ("Downloading QEL firmware...", list, std::move (unit), std::move (onComplete))
{
}

DownloadThread::~DownloadThread()
{
    // The thread is stopped here so that the run never outlives the members it reads.
    stopThreadAndWait();
}

std::optional<double> DownloadThread::progressFor (juce::uint32 state, juce::uint32 done, juce::uint32 total,
                                                   double sinceStart, double sinceWaiting)
{
    switch (state)
    {
        // State 2 fills the bar over five seconds of wall time: 2500 ms after the start gives 0.5.
        case 2: return sinceStart / 5000.0;
        // In state 3, 16384 of 65536 bytes gives 0.25; before the driver reports any bytes, 2000
        // ms since the last state-2 poll gives 0.5.
        case 3: return done != 0 && total != 0 ? (double) done / (double) total : sinceWaiting / 4000.0;
        case 4: return 0.0;
        default: return std::nullopt;
    }
}

TUsbAudioStatus DownloadThread::loadImageIntoDriver (const juce::uint8* bytes, juce::uint32 count)
{
    return interfaces->loadFirmwareImage (bytes, count);
}

bool DownloadThread::isTargetUpToDate (juce::uint16 version)
{
    const auto selected = interfaces->getSelected();
    // With no selected unit the target is never taken as up to date, so the run goes on to the
    // later checks.
    return selected != nullptr && selected->getFirmwareRevision() >= version;
}

void DownloadThread::runThreadedTask()
{
    {
        // The version is read, and a stop looked at, in turn with the unit's other requests, so a
        // stop asked while another request holds the unit is seen before anything is written.
        const juce::ScopedLock sl (interfaces->getDriverLock());
        if (endsAsTargetGone())
            return;
        if (endsAsUpToDate())
            return;
        // Before the unit is taken off the list: nothing would list it again.
        if (endsOnStopRequest ("Firmware download canceled"))
            return;
    }

    // A refusal ends the run before the unit is taken off the list, so nothing needs listing
    // again.
    if (const auto refusal = refusalBeforeWriting(); refusal.isNotEmpty())
    {
        refuse (refusal);
        return;
    }

    // Outside the lock: the units taken off the list end their threads as they go.
    const auto index = takeSelectedDeviceIndex();
    if (! index)
        return;

    if (const auto status = loadFirmwareImage(); status != 0)
    {
        // When loadFirmwareImage has already set a failed outcome (with statusImageUnavailable),
        // its own reason is kept; only a driver status is turned into text here.
        if (outcome.wasOk())
        {
            const juce::ScopedLock sl (interfaces->getDriverLock());
            fail ("Unable to load firmware image: " + interfaces->getDriverApi().getStatusText (status));
        }
        // The unit was taken off the list above, so each exit from here on lists the units again.
        listUnitsAgain();
        return;
    }

    if (interfaces->startDfuDownload (*index) != 0)
    {
        fail ("Unable to start firmware download");
        interfaces->unloadFirmwareImage();
        listUnitsAgain();
        return;
    }

    processStarted();
    const auto start = FirmwareTimings::now();
    auto waitingSince = start;
    // waitingSince moves with each poll in state 2, so state-3 progress before any byte is done
    // counts from the last state-2 poll.
    const auto completion = followDriverProcess ("Firmware download timed out", [&] (juce::uint32 state, juce::uint32 done, juce::uint32 total) {
        // A poll that reports no total bytes fails the download and ends the following, by
        // returning false.
        if (total == 0)
        {
            fail ("Zero total firmware bytes");
            return false;
        }

        const auto now = FirmwareTimings::now();
        if (state == 2 || state == 4)
            resetStatus();
        else if (state == 3)
            setStatus ("Writing firmware...");

        if (const auto progress = progressFor (state, done, total, now - start, now - waitingSince))
            setProgress (*progress);
        if (state == 2)
            waitingSince = now;
        return true;
    });

    endDriverProcess ("Firmware download", completion);
    interfaces->unloadFirmwareImage();

    if (outcome.wasOk() && waitForReboot())
    {
        const auto unit = getUnit();
        const auto running = unit != nullptr ? unit->getFirmwareRevision() : 0u;
        // Without an expected version any reported revision is accepted; a unit not found after
        // the reboot reads as revision 0.
        if (expectedVersion && running != *expectedVersion)
            fail ("The download ended, but the QEL runs version " + juce::String::toHexString ((int) running) + ", not "
                  + juce::String::toHexString ((int) *expectedVersion) + ".");
        else
            setRunsNow ("The QEL now runs version " + juce::String::toHexString ((int) running) + ".");
    }
}
