#pragma once

#include <juce_core/juce_core.h>
#include <juce_events/juce_events.h>

namespace juce
{
class Component;
}

class TaskQueue;

/** A unit of work that the task queue runs one at a time, first in first out: device work on a
    thread of its own, or a question or notice to the user. Reference counted; created, started,
    cancelled and destroyed on the message thread. */
class Task : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<Task>;

    Task() = default;
    ~Task() override;

    /** Starts the task; called once by the queue when the task becomes current. */
    virtual void start() = 0;

    /** Abandons the task. Its completion still arrives, exactly once. */
    virtual void cancel() = 0;

    /** The component that the queue places on screen for this task, or null. */
    virtual juce::Component* getComponent() = 0;

    /** Called after the queue has moved this task's component into another window (a new main
        window took the place of the one it was shown in, or it was a window of its own), so
        that a dialog waiting for an answer stays answerable there; and after it took the
        component off the screen until the next main window (the main window closed), so that
        the dialog keeps waiting for its answer meanwhile. */
    virtual void componentMoved() {}

    /** Tells the owning queue that this task is done. The queue may start the next task and
        release this one within the call: nothing of the task is touched after it returns. */
    void finished();

    /** The queue that runs this task, null before it is added and after the queue is gone. */
    TaskQueue* getOwner() const;

    /** The unit (its device instance id) that a question or notice is about, empty when it is
        about none: the queue withdraws it when that unit goes. */
    const juce::String& getAboutUnit() const noexcept { return aboutUnit; }

private:
    friend class TaskQueue;
    juce::WeakReference<TaskQueue> owner;
    juce::String aboutUnit;

    JUCE_DECLARE_NON_COPYABLE (Task)
};
