#include "TerminationSignalWatcher.h"

#include <juce_events/juce_events.h>

#include <atomic>
#include <cerrno>
#include <csignal>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace
{
// The write end of the active watcher's pipe, read by the signal handler; -1 while none.
std::atomic<int> activeWriteEnd { -1 };
static_assert (std::atomic<int>::is_always_lock_free, "the signal handler needs a lock-free descriptor");

extern "C" void onTerminationSignal (int)
{
    const int savedError = errno;
    const int fd = activeWriteEnd.load();

    if (fd >= 0)
    {
        const char byte = 1;
        [[maybe_unused]] auto written = ::write (fd, &byte, 1); // a full pipe already has a wake-up pending
    }

    errno = savedError;
}
}

struct TerminationSignalWatcher::PreviousAction
{
    struct sigaction action
    {};
};

TerminationSignalWatcher::TerminationSignalWatcher (Callback onTerminationRequest)
    : state (std::make_shared<State>())
{
    state->callback = std::move (onTerminationRequest);
}

TerminationSignalWatcher::~TerminationSignalWatcher()
{
    stop();
}

juce::Result TerminationSignalWatcher::start()
{
    if (isWatching())
        return juce::Result::ok();

    if (juce::MessageManager::getInstanceWithoutCreating() == nullptr)
        return juce::Result::fail ("The termination signal watcher needs the message manager");

    if (activeWriteEnd.load() >= 0)
        return juce::Result::fail ("Another watcher already receives the termination signal");

    int ends[2];

    if (::pipe2 (ends, O_CLOEXEC | O_NONBLOCK) != 0)
        return juce::Result::fail ("Cannot create the termination signal pipe: " + juce::String (std::strerror (errno)));

    readEnd = ends[0];
    writeEnd = ends[1];
    activeWriteEnd = writeEnd;

    // ThreadSanitizer's run-time sets up a thread's signal bookkeeping at the thread's first
    // blocking call, and a signal that arrives while it does so is lost. A zero-timeout poll
    // of the new (empty) pipe gets that done on the watching thread before the handler is in
    // place; in other builds it only finds the pipe empty.
    pollfd probe { readEnd, POLLIN, 0 };
    [[maybe_unused]] const auto ready = ::poll (&probe, 1, 0);

    struct sigaction action
    {};
    action.sa_handler = onTerminationSignal;
    sigemptyset (&action.sa_mask);
    action.sa_flags = SA_RESTART;
    previous = std::make_unique<PreviousAction>();

    if (::sigaction (SIGTERM, &action, &previous->action) != 0)
    {
        const auto message = "Cannot install the termination signal handler: " + juce::String (std::strerror (errno));
        previous.reset();
        stop();
        return juce::Result::fail (message);
    }

    state->watchedFd = readEnd;

    // The watch holds the state, not the watcher: a callback that destroys the watcher is safe.
    juce::LinuxEventLoop::registerFdCallback (readEnd, [target = state] (int fd) { drainAndNotify (fd, target); });

    return juce::Result::ok();
}

void TerminationSignalWatcher::stop()
{
    if (previous != nullptr)
    {
        ::sigaction (SIGTERM, &previous->action, nullptr);
        previous.reset();
    }

    if (readEnd >= 0)
    {
        state->watchedFd = -1;
        juce::LinuxEventLoop::unregisterFdCallback (readEnd);
        activeWriteEnd = -1;
        ::close (readEnd);
        ::close (writeEnd);
        readEnd = writeEnd = -1;
    }
}

void TerminationSignalWatcher::drainAndNotify (int fd, const std::shared_ptr<State>& target)
{
    if (target->watchedFd != fd)
        return;

    char bytes[64];
    bool signalled = false;

    while (::read (fd, bytes, sizeof (bytes)) > 0)
        signalled = true;

    if (signalled && target->callback)
        target->callback();
}
