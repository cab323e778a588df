/*
 * Runs one background thread that blocks in poll on two descriptors: an inotify watch on the state
 * folder, which reports files closed after writing or moved in, and an eventfd that stop signals.
 * Each wakeup drains every pending inotify event and calls the callback at most once, when the
 * state file's name was seen or the event queue overflowed. stop signals, joins and only then
 * closes both descriptors, so the thread never polls a closed descriptor.
 */
#include "SimWatcher.h"

#include <cerrno>
#include <cstdint>
#include <cstring>

#include <poll.h>
#include <sys/eventfd.h>
#include <sys/inotify.h>
#include <unistd.h>

namespace qelsim
{
SimWatcher::~SimWatcher()
{
    stop();
}

SimResult SimWatcher::start (const std::string& folder, std::function<void()> onChange)
{
    // An already running watcher keeps its folder and callback; the arguments are ignored.
    if (isRunning())
        return SimResult::success();
    inotifyFd = ::inotify_init1 (IN_NONBLOCK | IN_CLOEXEC);
    stopFd = ::eventfd (0, EFD_NONBLOCK | EFD_CLOEXEC);
    if (inotifyFd < 0 || stopFd < 0
        || ::inotify_add_watch (inotifyFd, folder.c_str(), IN_MOVED_TO | IN_CLOSE_WRITE) < 0)
    {
        // The message is built before closeDescriptors, because close may change errno.
        auto failure = SimResult::failure (std::string ("cannot watch ") + folder + ": " + std::strerror (errno));
        closeDescriptors();
        return failure;
    }
    callback = std::move (onChange);
    thread = std::thread ([this] { run(); });
    return SimResult::success();
}

void SimWatcher::stop()
{
    if (! thread.joinable())
        return;
    signalEventFd (stopFd);
    thread.join();
    // Closing after the join ensures the thread no longer reads either descriptor.
    closeDescriptors();
    callback = nullptr;
}

void SimWatcher::signalEventFd (int fd)
{
    if (fd < 0)
        return;
    const uint64_t one = 1;
    // Retries only when a signal interrupted the write.
    while (::write (fd, &one, sizeof (one)) < 0 && errno == EINTR)
    {
    }
}

void SimWatcher::closeDescriptors()
{
    if (inotifyFd >= 0)
        ::close (inotifyFd);
    if (stopFd >= 0)
        ::close (stopFd);
    // Resetting to -1 keeps a second call from closing the numbers again and makes signalEventFd
    // skip them.
    inotifyFd = stopFd = -1;
}

void SimWatcher::run()
{
    // Aligned so each event cast at pos points to suitably aligned memory.
    alignas (inotify_event) char buffer[4096];
    for (;;)
    {
        pollfd fds[2] = { { stopFd, POLLIN, 0 }, { inotifyFd, POLLIN, 0 } };
        if (::poll (fds, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            // Any poll error other than an interruption ends the thread; stop still joins it
            // normally.
            return;
        }
        if (fds[0].revents != 0)
            return;
        bool stateReplaced = false;
        // Both descriptors are non-blocking, so read returns -1 once the queue is empty and the
        // loop ends.
        for (;;)
        {
            const auto length = ::read (inotifyFd, buffer, sizeof (buffer));
            if (length <= 0)
                break;
            for (ssize_t pos = 0; pos < length;)
            {
                const auto* event = reinterpret_cast<const inotify_event*> (buffer + pos);
                if (event->len > 0 && std::strcmp (event->name, "state.json") == 0)
                    stateReplaced = true;
                // On overflow, events may have been lost, so a replacement is assumed.
                if ((event->mask & IN_Q_OVERFLOW) != 0)
                    stateReplaced = true;
                pos += static_cast<ssize_t> (sizeof (inotify_event) + event->len);
            }
        }
        // Several events in one wakeup, such as a write and then a rename, still yield a single
        // callback.
        if (stateReplaced && callback)
            callback();
    }
}
} // namespace qelsim
