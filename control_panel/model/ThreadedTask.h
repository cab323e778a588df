#pragma once

#include "Task.h"

#include <atomic>
#include <functional>

/** A task whose work runs on a thread of its own, named after the task; its completion comes back
    to the message thread through a posted call that holds only a weak reference. Start, cancel,
    completion and destruction on the message thread; runThreadedTask on the task's thread.
    The thread is never killed: a concrete task whose work uses members of its own calls
    stopThreadAndWait() first in its destructor, before those members go. */
class ThreadedTask : public Task, public juce::Thread
{
public:
    ThreadedTask (const juce::String& name, std::function<void (juce::Result)> onComplete);
    ~ThreadedTask() override;

    /** Starts the thread at normal priority. */
    void start() override;

    /** Asks a running thread to stop and returns at once; the completion then arrives when the
        work has ended. A task whose work never ran or has ended completes at once. */
    void cancel() override;

    juce::Component* getComponent() override { return nullptr; }

    /** The work, on the task's thread. Stores a failure in `outcome`, checks threadShouldExit()
        between steps and pauses only with wait(), which a stop request ends early. */
    virtual void runThreadedTask() = 0;

    /** On the message thread after the work: calls the completion callback with the outcome,
        then Task::finished. Subclasses use the work's results first, then call this. */
    virtual void threadFinished();

protected:
    /** Asks the work to stop and waits, however long it takes, until the thread has ended. */
    void stopThreadAndWait();

    /** The work's outcome: ok unless the work stores a failure. Written by the work only. */
    juce::Result outcome = juce::Result::ok();

private:
    void run() final;
    void complete();

    std::function<void (juce::Result)> onComplete;
    std::atomic<bool> started { false };
    std::atomic<bool> completionPosted { false };
    bool completed = false;
    juce::WeakReference<ThreadedTask> weakThis;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ThreadedTask)
};
