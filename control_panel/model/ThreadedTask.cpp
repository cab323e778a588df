#include "ThreadedTask.h"

ThreadedTask::ThreadedTask (const juce::String& name, std::function<void (juce::Result)> onCompleteCallback)
    : juce::Thread (name), onComplete (std::move (onCompleteCallback))
{
    // The weak reference's shared master is made here, before the thread can copy it.
    weakThis = this;
}

ThreadedTask::~ThreadedTask()
{
    stopThreadAndWait();
    masterReference.clear();
}

void ThreadedTask::start()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (completed || started)
        return;

    started = true;
    if (! startThread())
    {
        outcome = juce::Result::fail ("Could not start the thread of " + getThreadName());
        complete();
    }
}

void ThreadedTask::cancel()
{
    JUCE_ASSERT_MESSAGE_THREAD
    if (completed)
        return;

    if (started && ! completionPosted)
    {
        // The work ends at its next check; its posted completion follows. Never killed, since
        // a killed thread could leave the driver lock held.
        signalThreadShouldExit();
        notify();
        return;
    }

    // Never started, or the work has ended: complete now; a completion still in the message
    // queue then finds the task completed and does nothing.
    complete();
}

void ThreadedTask::threadFinished()
{
    if (onComplete)
        onComplete (outcome);
    finished();
}

void ThreadedTask::stopThreadAndWait()
{
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);
}

void ThreadedTask::run()
{
    runThreadedTask();

    // Posted after the work's last progress or status call, so it runs after them.
    completionPosted = true;
    juce::MessageManager::callAsync ([task = weakThis] {
        if (auto* t = task.get())
            t->complete();
    });
}

void ThreadedTask::complete()
{
    if (completed)
        return;
    completed = true;
    threadFinished();
}
