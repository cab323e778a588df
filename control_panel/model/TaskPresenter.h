#pragma once

#include "Task.h"

#include <functional>

/** What the task queue needs of the screen: placing a task's component in the main window and
    building the dialog tasks of questions and notices. The control panel's implementation shows
    alert windows; headless tests use one without windows. Message thread only. */
class TaskPresenter
{
public:
    virtual ~TaskPresenter() = default;

    /** The component that later task dialogs are placed in; null when there is none. */
    virtual void setParentComponent (juce::Component* parent) = 0;

    /** Puts the task's component, if it has one, on screen just before the task starts. */
    virtual void showTask (Task& task) = 0;

    /** Moves the running task's component, shown elsewhere (in a window that is going, or as a
        window of its own), into the parent component, in front and centred; returns whether it
        moved. */
    virtual bool moveTaskToParent (Task& task) = 0;

    /** The window that task components are placed in is closing: the running task's component
        (`current`, may be null) leaves the screen wherever it shows, in that window or as a
        window of its own in front of it, and components of tasks that start later stay off the
        screen, until a parent is set again and `moveTaskToParent` brings them there. Returns
        whether the current task's component left the screen. */
    virtual bool withdrawTasks (Task* current) = 0;

    /** A dialog task asking `message` with two buttons; `onResult` (may be empty) receives 1
        for the first button and 0 for the second or when the task is cancelled. */
    virtual Task::Ptr createQuestion (const juce::String& message,
                                      const juce::String& button1,
                                      const juce::String& button2,
                                      std::function<void (int)> onResult) = 0;

    /** A dialog task showing `message` with the one button "Close"; `iconType` is 0 none,
        1 question, 2 warning or 3 information; `onResult` (may be empty) receives 0. */
    virtual Task::Ptr createMessage (const juce::String& message, int iconType, std::function<void (int)> onResult) = 0;
};
