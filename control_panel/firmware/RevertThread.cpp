#include "RevertThread.h"

#include "DownloadThread.h"
#include "FirmwareTimings.h"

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
    const auto index = takeSelectedDeviceIndex();
    if (! index)
        return;

    if (interfaces->startDfuRevertToFactoryImage (*index) != 0)
    {
        fail ("Unable to start firmware reversion");
        listUnitsAgain();
        return;
    }

    setStatus ("Reverting firmware...");

    TUsbAudioStatus completion = DownloadThread::statusNotBound;
    const auto deadline = FirmwareTimings::now() + FirmwareTimings::timeout (processTimeoutMilliseconds);

    while (! threadShouldExit())
    {
        if (FirmwareTimings::now() > deadline)
        {
            fail ("Timed out waiting for QEL to reboot");
            break;
        }

        wait (FirmwareTimings::pause (pollMilliseconds));
        if (threadShouldExit())
            break;

        juce::uint32 state = 0, done = 0, total = 0;
        completion = DownloadThread::statusNotBound;
        interfaces->getDfuStatus (state, done, total, completion);

        setProgress (state / 5.0);

        if (state == 5 || state == 6)
            break;
    }

    endDriverProcess ("Firmware reversion", completion);

    if (outcome.wasOk())
        waitForReboot();
}
