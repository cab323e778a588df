#include "PollWorker.h"

PollWorker::PollWorker() : juce::Thread ("Unit poll")
{
}

PollWorker::~PollWorker()
{
    signalThreadShouldExit();
    notify();
    waitForThreadToExit (-1);

    std::deque<Queued> dropped;
    const juce::ScopedLock sl (lock);
    dropped.swap (queued);
}

void PollWorker::setUnitOnScreen (std::function<QELXUInterface::Ptr()> unitOnScreen)
{
    const juce::ScopedLock sl (lock);
    findUnitOnScreen = std::move (unitOnScreen);
}

void PollWorker::post (QELXUInterface::Ptr unit, Read read)
{
    {
        const juce::ScopedLock sl (lock);
        queued.push_back ({ std::move (read), std::move (unit) });
    }

    if (! isThreadRunning())
        startThread();
    notify();
}

void PollWorker::run()
{
    while (! threadShouldExit())
    {
        std::function<QELXUInterface::Ptr()> findOnScreen;
        {
            const juce::ScopedLock sl (lock);
            findOnScreen = findUnitOnScreen;
        }
        // Asked outside the queue's lock: the device list has a lock of its own.
        const auto onScreen = findOnScreen != nullptr ? findOnScreen() : nullptr;

        Read read;
        {
            const juce::ScopedLock sl (lock);
            auto next = std::find_if (queued.begin(), queued.end(), [&] (const Queued& q) { return q.unit == nullptr || q.unit == onScreen; });
            if (next == queued.end())
                next = queued.begin();
            if (next != queued.end())
            {
                read = std::move (next->read);
                queued.erase (next);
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
