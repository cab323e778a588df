#include "PollWorker.h"

PollWorker::PollWorker() : juce::Thread ("Unit poll")
{
}

PollWorker::~PollWorker()
{
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);

    std::deque<Read> dropped;
    const juce::ScopedLock sl (lock);
    dropped.swap (queued);
}

void PollWorker::post (Read read)
{
    {
        const juce::ScopedLock sl (lock);
        queued.push_back (std::move (read));
    }

    if (! isThreadRunning())
        startThread();
    notify();
}

void PollWorker::run()
{
    while (! threadShouldExit())
    {
        Read read;
        {
            const juce::ScopedLock sl (lock);
            if (! queued.empty())
            {
                read = std::move (queued.front());
                queued.pop_front();
            }
        }

        if (read == nullptr)
        {
            wait (-1);
            continue;
        }

        auto take = read();
        // The read and what it holds (a unit, a weak reference) go back with its values: the
        // message thread releases them, as it made them.
        juce::MessageManager::callAsync ([read = std::move (read), take = std::move (take)]() mutable {
            if (take != nullptr)
                take();
        });
    }
}
