#pragma once

// Tasks for the tests of the task classes and the queue.

#include "ThreadedBackgroundTask.h"

#include <atomic>
#include <functional>
#include <vector>

/** Work that waits until the test releases it or a stop is requested, then stores `result`. */
template <typename Base>
class HeldWork : public Base
{
public:
    template <typename... Args>
    explicit HeldWork (Args&&... args) : Base (std::forward<Args> (args)...)
    {
    }

    ~HeldWork() override { this->stopThreadAndWait(); }

    void runThreadedTask() override
    {
        entered = true;
        for (auto p : progressSteps)
            report (p);
        while (! this->threadShouldExit() && ! released)
            this->wait (-1);
        stoppedEarly = ! released.load();
        this->outcome = result;
    }

    void release()
    {
        released = true;
        this->notify();
    }

    std::vector<double> progressSteps;
    juce::Result result = juce::Result::ok();
    std::atomic<bool> entered { false };
    std::atomic<bool> released { false };
    std::atomic<bool> stoppedEarly { false };

private:
    void report (double p)
    {
        if constexpr (std::is_base_of_v<ThreadedBackgroundTask, Base>)
            this->setProgress (p);
    }
};

using HeldTask = HeldWork<ThreadedTask>;
using HeldBackgroundTask = HeldWork<ThreadedBackgroundTask>;

/** Counts completions and keeps the outcomes. */
struct CompletionLog
{
    std::function<void (juce::Result)> callback()
    {
        return [this] (juce::Result r) { outcomes.push_back (r); };
    }

    std::vector<juce::Result> outcomes;
};
