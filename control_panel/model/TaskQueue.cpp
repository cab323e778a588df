/*
 * Runs tasks one at a time. addTask makes the queue the task's owner and calls runNext, which
 * starts the first pending task only when neither current nor besideDialog holds one.
 * Task::finished leads to taskFinished, which clears whichever slot held the task, calls runNext
 * again, and calls the idle callback once nothing runs. Questions and notices come from the
 * presenter, are recorded in dialogs and carry the unit of the DialogsAbout scope in force. The
 * closing flag stops any start while the destructor cancels what runs.
 */
#include "TaskQueue.h"

#include "Identifiers.h"

TaskQueue::TaskQueue (juce::ValueTree progressTree, std::unique_ptr<TaskPresenter> taskPresenter)
    : presenter (std::move (taskPresenter)), tree (std::move (progressTree))
{
    jassert (presenter != nullptr);
}

TaskQueue::~TaskQueue()
{
    // Cancelling may finish the current task at once, which asks for the next one: while the
    // queue closes, no pending task is started.
    closing = true;

    // The local copy keeps the task alive when cancel finishes it at once and taskFinished clears
    // current.
    if (auto task = current)
        task->cancel();
    if (auto task = besideDialog)
        task->cancel();

    // Tasks that outlive the queue (someone else still holds them) must never reach it.
    for (auto& task : pending)
        task->owner = nullptr;
    pending.clear();

    if (current != nullptr)
        current->owner = nullptr;
    current = nullptr;
    if (besideDialog != nullptr)
        besideDialog->owner = nullptr;
    besideDialog = nullptr;
}

juce::ValueTree TaskQueue::createTree (int numSlots)
{
    const auto& ids = Identifiers::get();
    juce::ValueTree progressTree (ids.TaskQueue);
    for (int slot = 0; slot < numSlots; ++slot)
        progressTree.appendChild (juce::ValueTree (ids.Module), nullptr);
    return progressTree;
}

void TaskQueue::setParentComponent (juce::Component* parent)
{
    if (presenter != nullptr)
        presenter->setParentComponent (parent);
}

void TaskQueue::moveCurrentDialogToParent()
{
    if (const auto task = current; task != nullptr && presenter != nullptr && presenter->moveTaskToParent (*task))
        task->componentMoved();
}

void TaskQueue::withdrawDialogs()
{
    if (presenter == nullptr)
        return;
    if (const auto task = current; presenter->withdrawTasks (task.get()) && task != nullptr)
        task->componentMoved();
}

void TaskQueue::addTask (Task::Ptr task)
{
    if (task == nullptr)
        return;

    // A task belongs to at most one queue; this check only fires in debug builds.
    jassert (task->getOwner() == nullptr);
    task->owner = this;
    pending.add (task);
    runNext();
}

void TaskQueue::runNext()
{
    if (closing)
        return;

    // While a hurried task runs beside a dialog, no further pending task starts until both have
    // ended.
    if (current == nullptr && besideDialog == nullptr && ! pending.isEmpty())
    {
        current = pending.removeAndReturn (0);

        // Starting may finish the task at once and start the next: hold this one meanwhile.
        const auto task = current;
        if (presenter != nullptr)
            presenter->showTask (*task);
        task->start();
    }

    // Called even when nothing new started, so that a hurried task already pending joins a dialog
    // that has just become current.
    startHurriedTaskBesideDialog();
}

bool TaskQueue::isPending (const Task& task) const
{
    for (const auto& queued : pending)
        if (queued.get() == &task)
            return true;
    return false;
}

void TaskQueue::hurry (Task& task)
{
    if (! isPending (task))
        return;
    hurried.addIfNotAlreadyThere (&task);
    startHurriedTaskBesideDialog();
}

void TaskQueue::startHurriedTaskBesideDialog()
{
    if (closing || besideDialog != nullptr || current == nullptr || ! isDialog (*current))
        return;

    // Dialogs ahead are skipped, but the first device task stops the scan unless it is hurried, so
    // device work keeps its order. With dialog A current: pending [dialog B, hurried X] starts X;
    // pending [Y, hurried X] starts nothing.
    for (int i = 0; i < pending.size(); ++i)
    {
        const auto* task = pending.getReference (i).get();
        if (isDialog (*task))
            continue;
        if (! hurried.contains (task))
            return;

        besideDialog = pending.removeAndReturn (i);
        hurried.removeFirstMatchingValue (task);
        const auto started = besideDialog;
        if (presenter != nullptr)
            presenter->showTask (*started);
        started->start();
        return;
    }
}

void TaskQueue::taskFinished (Task& task)
{
    // A task cancelled before it started finishes while still pending and is simply dropped from
    // the pending list.
    if (current.get() == &task)
        current = nullptr;
    else if (besideDialog.get() == &task)
        besideDialog = nullptr;
    else
        pending.removeFirstMatchingValue (Task::Ptr (&task));
    dialogs.removeFirstMatchingValue (&task);
    hurried.removeFirstMatchingValue (&task);

    runNext();

    // runNext may already have started the next task, so the callback runs only when both slots
    // are empty.
    if (getCurrentTask() == nullptr && ! closing && idleCallback)
        idleCallback();
}

Task::Ptr TaskQueue::askQuestion (const juce::String& message,
                                  const juce::String& button1,
                                  const juce::String& button2,
                                  std::function<void (int)> callback)
{
    // Without a presenter, the callback receives 0 at once, as if the second button had been
    // chosen.
    if (presenter == nullptr)
    {
        juce::Logger::writeToLog ("Question without a presenter: " + message);
        if (callback)
            callback (0);
        return nullptr;
    }
    auto question = presenter->createQuestion (message, button1, button2, std::move (callback));
    if (question != nullptr)
    {
        // The unit is taken when the dialog is created, from whichever DialogsAbout scope is
        // innermost at that moment.
        question->aboutUnit = dialogsAboutUnit;
        dialogs.add (question.get());
    }
    addTask (question);
    return question;
}

bool TaskQueue::withdrawDialog (Task& dialog)
{
    if (! isDialog (dialog))
        return false;
    // Cancelling may finish the dialog and make the queue release it; this reference keeps it
    // alive through the call. A finished dialog is no longer in dialogs, so the result is false.
    const Task::Ptr held (&dialog);
    dialog.cancel();
    return true;
}

void TaskQueue::showMessage (const juce::String& message, int iconType, std::function<void (int)> callback)
{
    if (presenter == nullptr)
    {
        juce::Logger::writeToLog ("Message without a presenter: " + message);
        if (callback)
            callback (0);
        return;
    }
    auto notice = presenter->createMessage (message, iconType, std::move (callback));
    if (notice != nullptr)
    {
        notice->aboutUnit = dialogsAboutUnit;
        dialogs.add (notice.get());
    }
    addTask (notice);
}

TaskQueue::DialogsAbout::DialogsAbout (TaskQueue& q, const juce::String& unitId) : queue (q), previous (q.dialogsAboutUnit)
{
    // The outer scope's unit is kept in previous, so the destructor restores it and nested scopes
    // unwind correctly.
    queue.dialogsAboutUnit = unitId;
}

TaskQueue::DialogsAbout::~DialogsAbout()
{
    queue.dialogsAboutUnit = previous;
}

int TaskQueue::withdrawDialogsAboutUnitsNotIn (const juce::StringArray& listedUnits)
{
    const auto aboutAGoneUnit = [&] (const Task::Ptr& task) {
        // A dialog whose aboutUnit is empty is never withdrawn here.
        return task != nullptr && isDialog (*task) && task->aboutUnit.isNotEmpty() && ! listedUnits.contains (task->aboutUnit);
    };

    // The queued ones first, so that ending the open one starts none of them.
    juce::Array<Task::Ptr> gone;
    for (const auto& task : pending)
        if (aboutAGoneUnit (task))
            gone.add (task);
    if (aboutAGoneUnit (current))
        gone.add (current);

    // Each ends as if answered no; the queue moves on to the tasks behind it.
    for (const auto& task : gone)
    {
        juce::Logger::writeToLog ("A question or notice about QEL " + task->aboutUnit + " was withdrawn: the unit has gone");
        // The gone array holds references, so each task stays alive while cancel finishes it.
        task->cancel();
    }
    return gone.size();
}
