#include "ThreadedBackgroundTask.h"

#include <vector>

namespace
{
// How many started background tasks exist per progress tree, so one task ending does not clear
// the "Running" of another that is still running. Message thread only.
struct RunningCount
{
    juce::ValueTree tree;
    int count = 0;
};

std::vector<RunningCount>& runningCounts()
{
    static std::vector<RunningCount> counts;
    return counts;
}

void addRunning (const juce::ValueTree& tree)
{
    auto& counts = runningCounts();
    for (auto& entry : counts)
        if (entry.tree == tree)
        {
            ++entry.count;
            return;
        }
    counts.push_back ({ tree, 1 });
}

// Returns whether this was the last background task of the tree.
bool removeRunning (const juce::ValueTree& tree)
{
    auto& counts = runningCounts();
    for (auto it = counts.begin(); it != counts.end(); ++it)
        if (it->tree == tree)
        {
            if (--it->count > 0)
                return false;
            counts.erase (it);
            return true;
        }
    return true;
}
} // namespace

ThreadedBackgroundTask::ThreadedBackgroundTask (const juce::String& name,
                                                juce::ValueTree tree,
                                                std::function<void (juce::Result)> onComplete)
    : ThreadedTask (name, std::move (onComplete)), progressTree (std::make_shared<juce::ValueTree> (std::move (tree)))
{
    JUCE_ASSERT_MESSAGE_THREAD
}

void ThreadedBackgroundTask::start()
{
    JUCE_ASSERT_MESSAGE_THREAD
    // Shown from its start, not while it waits in the queue: a bar at 0 % behind a notice that
    // waits for the user looked like a stalled update.
    if (! shownRunning && progressTree->isValid())
    {
        shownRunning = true;
        addRunning (*progressTree);
        progressTree->setProperty (progressProperty(), 0.0, nullptr);
        progressTree->setProperty (runningProperty(), true, nullptr);
    }
    ThreadedTask::start();
}

ThreadedBackgroundTask::~ThreadedBackgroundTask()
{
    stopThreadAndWait();

    if (shownRunning && progressTree->isValid() && removeRunning (*progressTree))
        progressTree->setProperty (runningProperty(), false, nullptr);
}

const juce::Identifier& ThreadedBackgroundTask::progressProperty()
{
    static const juce::Identifier name ("Progress");
    return name;
}

const juce::Identifier& ThreadedBackgroundTask::runningProperty()
{
    static const juce::Identifier name ("Running");
    return name;
}

void ThreadedBackgroundTask::setProgress (double p)
{
    // The posted call shares the task's hold on the tree, so it is safe after the task is gone.
    // Only that hold is copied here: a tree belongs to the message thread, and even copying or
    // moving one changes its shared list of listened-to trees.
    juce::MessageManager::callAsync ([tree = progressTree, p] {
        if (tree->isValid())
            tree->setProperty (progressProperty(), p, nullptr);
    });
}
