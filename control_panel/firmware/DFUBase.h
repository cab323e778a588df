#pragma once

#include "FirmwareImage.h"
#include "UpdateTarget.h"

#include <QELXUInterface.h>
#include <Task.h>

#include <functional>
#include <memory>

class QELXUInterfaces;
class ThreadedTask;
class TaskQueue;

/** The base of the three updaters: turns an update request, from an image in memory or from a
    file, into one firmware task on the task queue. Message thread only. */
class DFUBase
{
public:
    using Completion = std::function<void (juce::Result)>;

    explicit DFUBase (TaskQueue& queue) : taskQueue (&queue) {}
    virtual ~DFUBase() = default;

    /** The task for an image; may be empty. Slot -1 is the interface module. */
    virtual Task::Ptr createTask (QELXUInterface::Ptr unit, int slot, const FirmwareImage& image, Completion onComplete) = 0;
    /** The task for a file; empty when the file was refused (the completion then had the refusal). */
    virtual Task::Ptr createTask (QELXUInterface::Ptr unit, int slot, const juce::String& filePath, Completion onComplete) = 0;

    /** Makes the task for the image and queues it. */
    void updateFromImage (QELXUInterface::Ptr unit, int slot, const FirmwareImage& image, Completion onComplete);
    /** As updateFromImage, for an update that the automatic check offered: just before writing,
        the task reads the target's version again; when the target no longer needs the image it
        writes nothing and, in place of onComplete, onUpToDate is called (message thread). When
        the unit or module of `target` is no longer there, it fails without writing. */
    void updateOutOfDateFromImage (QELXUInterface::Ptr unit, int slot, const FirmwareImage& image,
                                   Completion onComplete, std::function<void()> onUpToDate,
                                   const UpdateTarget& target = {});
    /** Makes the task for the file and queues it when one was made. A file refused before any
        request reached the unit (a name without a version, an empty or unsuitable image) goes
        to onRefused when one is given, in place of onComplete: nothing about the unit changed. */
    void updateFromFile (QELXUInterface::Ptr unit, int slot, const juce::String& filePath, Completion onComplete,
                         Completion onRefused = {});

    /** With the device list, an update of a module from a file is kept to the unit and the
        module it was asked for, as an offered update is: it writes nothing once they have gone,
        and a write cut off by their going says so. */
    void keepModuleFileUpdatesTo (QELXUInterfaces& list) noexcept { moduleTargets = &list; }

    /** Who hears, on the message thread, what the target of a successful task runs now (the
        task's getRunsNow text): told it just before the task's completion is called, and told
        an empty text right after. */
    void tellWhatRunsNow (std::function<void (const juce::String&)> listener) { runsNowListener = std::move (listener); }

protected:
    /** The task a completion belongs to, known once the task is made. */
    using MadeTask = std::shared_ptr<juce::WeakReference<ThreadedTask>>;
    /** onComplete, preceded for a successful task by what its target runs now (tellWhatRunsNow). */
    Completion tellingWhatRunsNow (const MadeTask& made, Completion onComplete) const;

    TaskQueue* const taskQueue;

private:
    QELXUInterfaces* moduleTargets = nullptr;
    std::function<void (const juce::String&)> runsNowListener;

    JUCE_DECLARE_NON_COPYABLE (DFUBase)
};
