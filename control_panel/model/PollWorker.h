#pragma once

#include <QELXUInterface.h>

#include <juce_events/juce_events.h>

#include <deque>
#include <functional>

/** The thread on which the periodic reads of the unit run (level meters, module status, clock
    lock), so that the message thread never waits for a slow unit or for the driver lock. A read
    is posted with the work for the thread and gets back, on the message thread, the function
    that takes its values; whoever posts keeps at most one read of its own on the way and asks
    for none while it is, so a unit slower than the poll is read less often, not queued up.
    The functions are released on the message thread. Post on the message thread. */
class PollWorker : private juce::Thread
{
public:
    /** Runs on the worker; returns what the message thread is to do with the values. */
    using Read = std::function<std::function<void()>()>;

    PollWorker();
    /** Reads not yet begun are dropped; a read running is waited for. The program's end
        destroys the worker only once no request of the unit is held in the driver (a read
        held there is left to the end of the process instead). */
    ~PollWorker() override;

    /** Queues `read`; the function it returns is called on the message thread soon after. */
    void post (Read read) { post (nullptr, std::move (read)); }
    /** Queues a read of `unit`: while another unit is on screen it waits behind the reads of
        the unit on screen, whose page is read first (a slow unit's reads never hold another
        unit's page). Reads of one unit, and reads of none, keep their order. */
    void post (QELXUInterface::Ptr unit, Read read);

    /** Names the unit on screen (called on the worker, before each read is chosen). */
    void setUnitOnScreen (std::function<QELXUInterface::Ptr()> unitOnScreen);

private:
    void run() override;

    struct Queued
    {
        Read read;
        QELXUInterface::Ptr unit;
    };
    juce::CriticalSection lock;
    std::deque<Queued> queued;
    std::function<QELXUInterface::Ptr()> findUnitOnScreen;

    JUCE_DECLARE_NON_COPYABLE (PollWorker)
};
