#pragma once

#include "ThreadedTask.h"

#include <juce_data_structures/juce_data_structures.h>

#include <memory>

/** A thread-backed task that shows nothing itself: it publishes "Progress" and "Running" in a
    progress tree (a slot's "Module" child of the task queue's tree) that the status bar shows.
    "Running" is true from the task's start, and stays true while any started background task of
    that tree exists. Construction, start, destruction and the tree on the message thread;
    setProgress from any thread. */
class ThreadedBackgroundTask : public ThreadedTask
{
public:
    ThreadedBackgroundTask (const juce::String& name,
                            juce::ValueTree progressTree,
                            std::function<void (juce::Result)> onComplete);
    ~ThreadedBackgroundTask() override;

    /** Sets "Progress" to 0 and "Running" to true in the progress tree, then starts the work. */
    void start() override;

    /** The property names of the progress tree. */
    static const juce::Identifier& progressProperty();
    static const juce::Identifier& runningProperty();

protected:
    /** Posts "Progress" = p (a fraction, 0 to 1; not clamped here) into the progress tree. */
    void setProgress (double p);

private:
    // Shared with the posted progress calls; released last on the message thread.
    std::shared_ptr<juce::ValueTree> progressTree;
    bool shownRunning = false; // counted in the tree's "Running" since start()
};
