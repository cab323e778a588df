// Watches the state folder with inotify on a thread of its own and calls back whenever
// the state file was replaced, so that a process notices plugs, unplugs and driver-side
// changes made by other processes. Stopped by an eventfd and joined, never abandoned.
// start/stop from one thread at a time; the callback runs on the watcher's thread.
#pragma once

#include <functional>
#include <string>
#include <thread>

#include "SimResult.h"

namespace qelsim
{
class SimWatcher
{
public:
    SimWatcher() = default;
    ~SimWatcher();

    SimWatcher (const SimWatcher&) = delete;
    SimWatcher& operator= (const SimWatcher&) = delete;

    // Fails when inotify cannot watch the folder.
    SimResult start (const std::string& folder, std::function<void()> onChange);
    // Signals the thread and waits for it; must not be called from the callback.
    void stop();
    bool isRunning() const { return thread.joinable(); }

    // Adds one to an eventfd's counter, waking whoever polls it; nothing for fd -1.
    static void signalEventFd (int fd);

private:
    void run();
    void closeDescriptors();

    std::thread thread;
    std::function<void()> callback;
    int inotifyFd = -1;
    int stopFd = -1;
};
} // namespace qelsim
