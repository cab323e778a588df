/*
 * Builds the interface module's download and revert tasks, and wraps each completion so that the
 * settings record of an update in progress is written when the task is made and cleared before the
 * caller's completion runs. A download from a file is first put through checkImageFile. A refused
 * file completes at once with its failure and makes no task, so nothing is recorded for it. A
 * revert is queued here directly, and its completion is also told what the unit runs afterwards.
 */
#include "QELInterfaceModuleDFU.h"

#include "FileDownloadThread.h"
#include "FirmwareTask.h"
#include "MemoryDownloadThread.h"
#include "RevertThread.h"

#include <QELXUInterfaces.h>
#include <TaskQueue.h>

QELInterfaceModuleDFU::QELInterfaceModuleDFU (TaskQueue& queue, QELXUInterfaces& list)
    : DFUBase (queue), interfaces (&list)
{
}

// With no recorder, or no unit, onComplete comes back unchanged and nothing is recorded. Otherwise
// the id is recorded now, and the returned completion clears the record with an empty id before it
// calls onComplete, whether the result is a success or a failure.
QELInterfaceModuleDFU::Completion QELInterfaceModuleDFU::recorded (const QELXUInterface::Ptr& unit, Completion onComplete) const
{
    if (! record || unit == nullptr)
        return onComplete;
    record (unit->getDeviceInstanceId());
    return [record = record, onComplete = std::move (onComplete)] (juce::Result result) {
        record ({});
        if (onComplete)
            onComplete (result);
    };
}

// The slot is ignored, since the unit has only one interface module. The carried image's bytes go
// to the task as a pointer and a size.
Task::Ptr QELInterfaceModuleDFU::createTask (QELXUInterface::Ptr unit, int, const FirmwareImage& image, Completion onComplete)
{
    onComplete = recorded (unit, std::move (onComplete));
    return new MemoryDownloadThread (*interfaces, std::move (unit), image.data, image.size, std::move (onComplete));
}

Task::Ptr QELInterfaceModuleDFU::createTask (QELXUInterface::Ptr unit, int, const juce::String& filePath, Completion onComplete)
{
    // The check runs before recorded() is called, so a refused file leaves no record. The caller
    // gets the failure through onComplete and gets a null task.
    if (auto check = checkImageFile (filePath); check.failed())
    {
        if (onComplete)
            onComplete (check);
        return {};
    }

    // A relative path gives an empty File, and the download thread deals with that.
    const auto file = juce::File::isAbsolutePath (filePath) ? juce::File (filePath) : juce::File();
    onComplete = recorded (unit, std::move (onComplete));
    return new FileDownloadThread (*interfaces, std::move (unit), file, std::move (onComplete));
}

void QELInterfaceModuleDFU::revertToFactoryImage (QELXUInterface::Ptr unit, Completion onComplete)
{
    // The completion has to exist before the task is constructed, so the task's weak reference is
    // filled in afterwards through this shared holder. Because recorded() wraps
    // tellingWhatRunsNow, the record is cleared before the runs-now completion runs.
    auto made = std::make_shared<juce::WeakReference<ThreadedTask>>();
    onComplete = recorded (unit, tellingWhatRunsNow (made, std::move (onComplete)));
    auto* task = new RevertThread ("Reverting QEL firmware...", *interfaces, std::move (unit), std::move (onComplete));
    *made = task;
    taskQueue->addTask (task);
}

juce::Result QELInterfaceModuleDFU::checkImageFile (const juce::String& filePath) const
{
    // The version comes from the name's last "_"-separated part, after the extension is dropped.
    // For example, "image_0A23.bin" gives "image_0A23", then "0A23", then 0xA23, which has bit 11
    // (0x800) set and so counts as encrypted.
    auto name = FirmwareTask::fileNameOf (filePath);
    if (name.containsChar ('.'))
        name = name.upToLastOccurrenceOf (".", false, false);

    if (! name.containsChar ('_'))
        return juce::Result::fail ("Cannot determine DFU image version");

    const auto version = (juce::uint32) name.fromLastOccurrenceOf ("_", false, false).getHexValue32();

    // The image's own header must say what its name says. A file the driver would not take at
    // all is left to the download, which says why.
    const auto file = juce::File::isAbsolutePath (filePath) ? juce::File (filePath) : juce::File();
    // The header is compared only for sizes the driver takes. Reading one byte past the maximum
    // lets imageRefusal see a file that grows while it is read.
    if (file.getSize() >= FileDownloadThread::minimumFileBytes && file.getSize() <= FileDownloadThread::maximumFileBytes)
    {
        juce::MemoryBlock bytes;
        if (juce::FileInputStream in (file); in.openedOk())
            in.readIntoMemoryBlock (bytes, FileDownloadThread::maximumFileBytes + 1);
        if (const auto refusal = FileDownloadThread::imageRefusal (bytes, version); refusal.isNotEmpty())
            return juce::Result::fail (refusal);
    }

    const bool encrypted = (version & 0x800) != 0;

    // Every connected unit has to match the file, and the first mismatch refuses it. Null entries
    // are skipped, and with no units at all the file is accepted.
    for (int i = 0, n = interfaces->getNumInterfaces(); i < n; ++i)
    {
        auto unit = interfaces->getInterface (i);
        if (unit == nullptr)
            continue;

        const bool locked = (unit->getFirmwareRevision() & 0x800) != 0;
        if (locked && ! encrypted)
            return juce::Result::fail ("Locked units can only be upgraded with encrypted firmware.");
        if (! locked && encrypted)
            return juce::Result::fail ("Unlocked units can only be upgraded with unencrypted firmware.");
    }
    return juce::Result::ok();
}
