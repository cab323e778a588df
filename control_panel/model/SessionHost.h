#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

class PollWorker;
class QELXUInterfaces;
class SettingsStore;
class TaskQueue;

/** What the session and the module configurations need of the control panel's owner of the
    long-lived objects: the settings, the device list and the task queue. The Controller
    implements it; headless tests implement it against the simulated unit. Message thread. */
class SessionHost
{
public:
    virtual ~SessionHost() = default;

    /** The device list with the selected unit. */
    virtual QELXUInterfaces& getInterfaces() = 0;

    /** The settings store, whose tree (type "Settings") the session reads and writes. */
    virtual SettingsStore& getSettingsStore() = 0;

    /** The queue on which background tasks and questions to the user run one at a time. */
    virtual TaskQueue& getTaskQueue() = 0;

    /** The thread of the periodic reads of the unit. */
    virtual PollWorker& getPollWorker() = 0;

    /** Whether a window shows what the session reads. While none does (the program resident in
        the tray), a module whose read failed is not read again by its timer. */
    virtual bool isSessionShown() const { return true; }

    /** Runs the session's refresh at once, or, while the user is changing a value on the page
        (typing it, dragging it, choosing it from an open list), once that value is entered. */
    virtual void refreshWhenNoValueIsBeingChanged (std::function<void()> refresh) { refresh(); }
};
