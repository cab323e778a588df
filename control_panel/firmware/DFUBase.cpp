/*
 * Starts firmware updates by queuing the tasks that a subclass's createTask builds, wrapping each
 * completion on the way. A shared weak reference (made) is filled once the task exists, so a
 * completion can ask the task what happened. It stays empty when createTask gives something other
 * than a FirmwareTask, and reads null once the task is gone. tellingWhatRunsNow is the innermost
 * wrapper; the out-of-date and refusal wrappers sit around it and choose which callback runs.
 */
#include "DFUBase.h"

#include "FirmwareTask.h"

#include <TaskQueue.h>

DFUBase::Completion DFUBase::tellingWhatRunsNow (const MadeTask& made, Completion onComplete) const
{
    // The listener is copied when the completion is made, so later changes to runsNowListener do
    // not reach tasks already made.
    return [made, onComplete = std::move (onComplete), listener = runsNowListener] (juce::Result result) {
        auto* firmwareTask = dynamic_cast<FirmwareTask*> (made->get());
        const bool tell = listener && firmwareTask != nullptr && result.wasOk();
        // Only a successful firmware run is told: its runs-now text goes to the listener before
        // onComplete, and an empty string once onComplete returns.
        if (tell)
            listener (firmwareTask->getRunsNow());
        if (onComplete)
            onComplete (result);
        if (tell)
            listener ({});
    };
}

void DFUBase::updateFromImage (QELXUInterface::Ptr unit, int slot, const FirmwareImage& image, Completion onComplete)
{
    auto made = std::make_shared<juce::WeakReference<ThreadedTask>>();
    // When createTask gives no task, nothing is queued and onComplete is never called.
    if (auto task = createTask (std::move (unit), slot, image, tellingWhatRunsNow (made, std::move (onComplete))))
    {
        *made = dynamic_cast<FirmwareTask*> (task.get());
        taskQueue->addTask (task);
    }
}

void DFUBase::updateOutOfDateFromImage (QELXUInterface::Ptr unit, int slot, const FirmwareImage& image,
                                        Completion onComplete, std::function<void()> onUpToDate,
                                        const UpdateTarget& target)
{
    // The completion comes from the task's own end, while the task still exists.
    auto made = std::make_shared<juce::WeakReference<ThreadedTask>>();
    auto task = createTask (std::move (unit), slot, image,
                            [made, onComplete = tellingWhatRunsNow (made, std::move (onComplete)),
                             onUpToDate = std::move (onUpToDate)] (juce::Result result) {
                                auto* firmwareTask = dynamic_cast<FirmwareTask*> (made->get());
                                // A module found up to date gets onUpToDate instead of onComplete,
                                // so neither the result nor the runs-now text is passed on.
                                if (firmwareTask != nullptr && firmwareTask->foundTargetUpToDate())
                                {
                                    if (onUpToDate)
                                        onUpToDate();
                                }
                                else if (onComplete)
                                {
                                    onComplete (result);
                                }
                            });

    if (auto* firmwareTask = dynamic_cast<FirmwareTask*> (task.get()))
    {
        // The version gate and the target are set before queuing, so the run sees them from its
        // start.
        firmwareTask->writeOnlyIfOutOfDate (image.version);
        firmwareTask->keepToTarget (target);
        *made = firmwareTask;
    }
    if (task != nullptr)
        taskQueue->addTask (task);
}

void DFUBase::updateFromFile (QELXUInterface::Ptr unit, int slot, const juce::String& filePath, Completion onComplete,
                              Completion onRefused)
{
    // A target is made only with module targets, a unit and a non-negative slot, and it records
    // the kind of module found in the slot now.
    const auto target = moduleTargets != nullptr && unit != nullptr && slot >= 0
                            ? UpdateTarget (*moduleTargets, unit, slot, UpdateTarget::moduleKindIn (*unit, slot))
                            : UpdateTarget();

    // A refusal comes at once (no task is made) or from the task's end, while the task still exists.
    auto made = std::make_shared<juce::WeakReference<ThreadedTask>>();
    // Wrapped first, so the runs-now listener sits inside the refusal routing and onRefused
    // bypasses it.
    onComplete = tellingWhatRunsNow (made, std::move (onComplete));
    auto completion = ! onRefused ? std::move (onComplete)
                                  : [made, onComplete = std::move (onComplete), onRefused] (juce::Result result) {
                                        auto* firmwareTask = dynamic_cast<FirmwareTask*> (made->get());
                                        // While the task is still reachable, its own record
                                        // decides; without it, any failure counts as a refusal.
                                        if (firmwareTask != nullptr ? firmwareTask->refusedBeforeAnyRequest() : result.failed())
                                            onRefused (result);
                                        else if (onComplete)
                                            onComplete (result);
                                    };
    auto task = createTask (std::move (unit), slot, filePath, std::move (completion));
    if (task == nullptr)
        return;
    if (auto* firmwareTask = dynamic_cast<FirmwareTask*> (task.get()))
    {
        firmwareTask->keepToTarget (target);
        *made = firmwareTask;
    }
    taskQueue->addTask (task);
}
