#pragma once

#include "Task.h"
#include "TaskPresenter.h"

#include <juce_data_structures/juce_data_structures.h>

#include <functional>
#include <memory>

/** Runs tasks strictly one at a time, first in first out: device work and every question or
    notice to the user, so a question never covers running work. The one exception: a task that
    something waits for runs beside an open question or notice rather than behind it. Owns the task-progress tree
    ("TaskQueue" with one "Module" child per slot). Message thread only. */
class TaskQueue
{
public:
    /** Takes the task-progress tree and the presenter that shows the tasks' dialogs. */
    TaskQueue (juce::ValueTree tree, std::unique_ptr<TaskPresenter> presenter);

    /** Cancels the current task and releases every task without starting a pending one. */
    ~TaskQueue();

    /** A task-progress tree: type "TaskQueue" with one "Module" child per module slot. */
    static juce::ValueTree createTree (int numSlots = 2);

    /** The component that later task dialogs are placed in (a dialog already shown stays). */
    void setParentComponent (juce::Component* parent);

    /** Moves the running task's dialog into the parent component when it is shown anywhere else
        (in a main window that is being replaced, or as a window of its own), in front and
        centred; a question or notice stays open there and its answer still arrives. */
    void moveCurrentDialogToParent();

    /** The main window, which task dialogs are placed in, is closing (to the tray, or the unit
        is gone): the running task's dialog leaves the screen wherever it shows (in that window,
        or as a window of its own in front of it), and dialogs of tasks that start later wait off
        the screen, until a new parent is set; `moveCurrentDialogToParent` then brings the dialog
        back. A question or notice stays open meanwhile, and only the user's answer ends it. */
    void withdrawDialogs();

    /** The task-progress tree (shared, not copied). */
    juce::ValueTree getTree() const { return tree; }

    /** The task-progress tree's "Module" child of a slot (invalid when there is none). */
    juce::ValueTree getModuleTree (int slot) const { return tree.getChild (slot); }

    /** The running task, null when the queue is idle: the one started in order, else one that
        runs beside a question or notice (see hurry). */
    Task::Ptr getCurrentTask() const { return current != nullptr ? current : besideDialog; }

    /** Whether the task is queued and has not started yet. */
    bool isPending (const Task& task) const;

    /** Something waits for a queued task (a save for a module read): it does not wait for a
        question or notice. While one is open and only dialogs are ahead of the task, the task
        starts beside it; device work ahead of it keeps its order, and nothing else starts until
        both have ended. */
    void hurry (Task& task);

    /** Makes this queue the task's owner, appends it and starts it when nothing runs. */
    void addTask (Task::Ptr task);

    /** Starts the first pending task when no task is current. */
    void runNext();

    /** Queues a question with two buttons; the callback receives 1 for the first button and 0
        for the second. It is shown when every task added before it has finished. Returns the
        question (null without a presenter), for withdrawDialog. */
    Task::Ptr askQuestion (const juce::String& message,
                           const juce::String& button1,
                           const juce::String& button2,
                           std::function<void (int)> callback);

    /** Queues a message with the one button "Close"; the callback receives 0. `iconType`:
        0 none, 1 question, 2 warning, 3 information. */
    void showMessage (const juce::String& message, int iconType, std::function<void (int)> callback);

    /** While one lives, the questions and notices queued are about this unit (its device
        instance id; empty: about none), and are withdrawn when it goes. Scopes nest. */
    class DialogsAbout
    {
    public:
        DialogsAbout (TaskQueue& queue, const juce::String& unitId);
        ~DialogsAbout();

    private:
        TaskQueue& queue;
        juce::String previous;

        JUCE_DECLARE_NON_COPYABLE (DialogsAbout)
    };

    /** Withdraws every question and notice, open or queued, about a unit that `listedUnits`
        (device instance ids) does not hold: it closes as if its second button or "Close" was
        chosen, and the log says so. Returns how many were withdrawn. */
    int withdrawDialogsAboutUnitsNotIn (const juce::StringArray& listedUnits);

    /** Withdraws a question or notice, open or queued, whose reason has gone: it closes as if its
        second button or "Close" was chosen. False when it has ended already. */
    bool withdrawDialog (Task& dialog);

    /** Called on the message thread each time the last queued task has finished and the queue
        is empty, so that what waited for the tasks to end can go ahead. */
    void setIdleCallback (std::function<void()> callback) { idleCallback = std::move (callback); }

private:
    friend class Task;
    void taskFinished (Task& task);
    /** Starts a hurried task beside the open dialog when only dialogs are ahead of it. */
    void startHurriedTaskBesideDialog();
    bool isDialog (const Task& task) const { return dialogs.contains (&task); }

    std::unique_ptr<TaskPresenter> presenter;
    juce::ValueTree tree;
    Task::Ptr current;
    Task::Ptr besideDialog; // a hurried task running while the current task is a dialog
    juce::Array<Task::Ptr> pending;
    juce::Array<const Task*> dialogs; // the questions and notices queued or shown
    juce::Array<const Task*> hurried; // pending tasks that something waits for
    bool closing = false;
    juce::String dialogsAboutUnit; // the unit of the questions and notices queued now
    std::function<void()> idleCallback;

    JUCE_DECLARE_WEAK_REFERENCEABLE (TaskQueue)
    JUCE_DECLARE_NON_COPYABLE (TaskQueue)
};
