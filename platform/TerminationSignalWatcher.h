#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** Turns the system's end-of-session request (SIGTERM) into a call on the message thread: the
    signal handler only writes a byte to a pipe, and the message loop's watch on that pipe calls
    the callback, once for every burst of signals. One watcher per process at a time; start,
    stop and destroy it on the message thread. */
class TerminationSignalWatcher
{
public:
    using Callback = std::function<void()>;

    explicit TerminationSignalWatcher (Callback onTerminationRequest);
    ~TerminationSignalWatcher();

    TerminationSignalWatcher (const TerminationSignalWatcher&) = delete;
    TerminationSignalWatcher& operator= (const TerminationSignalWatcher&) = delete;

    /** Installs the signal handler and the watch. Fails with a message when another watcher is
        active or the pipe or handler cannot be made. */
    juce::Result start();

    /** Puts back the handler that was there before and removes the watch. */
    void stop();

    bool isWatching() const noexcept { return readEnd >= 0; }

private:
    struct State
    {
        Callback callback;
        int watchedFd = -1; ///< the pipe being watched; -1 once stopped
    };

    static void drainAndNotify (int fd, const std::shared_ptr<State>& state);

    std::shared_ptr<State> state;
    int readEnd = -1;
    int writeEnd = -1;
    struct PreviousAction;
    std::unique_ptr<PreviousAction> previous;
};
