/*
 * Takes an exclusive flock on "<folder>/<name>.lock", retrying without blocking every 200 µs until
 * the timeout. The descriptor stays open for the object's life, and closing it in the destructor
 * releases the lock. On failure, status and timedOut say why and the descriptor is closed at once.
 */
#include "InterProcessLock.h"

#include "InterAppBroadcastFolder.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <thread>
#include <unistd.h>

InterProcessLock::InterProcessLock (const juce::String& name, int timeoutMs)
{
    jassert (name.isNotEmpty() && name.containsOnly ("abcdefghijklmnopqrstuvwxyzABCDEFGHIJKLMNOPQRSTUVWXYZ0123456789-_."));

    juce::String folder;
    status = InterAppBroadcastFolder::open (true, folder);
    if (status.failed())
        return;

    const auto path = folder + "/" + name + ".lock";
    // O_NOFOLLOW refuses a symbolic link at the lock path. O_CREAT with mode 0600 makes the file
    // on first use.
    fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW, 0600);
    if (fd < 0)
    {
        status = juce::Result::fail ("Cannot open the lock file " + path + ": " + juce::String (std::strerror (errno)));
        return;
    }

    // flock is released by the system when the process ends, however it ends.
    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, timeoutMs);
    for (;;)
    {
        // LOCK_NB lets the loop bound the wait. A timeout of 0 gives a single attempt.
        if (::flock (fd, LOCK_EX | LOCK_NB) == 0)
            return;

        if (errno != EWOULDBLOCK && errno != EINTR)
        {
            status = juce::Result::fail ("Cannot lock " + path + ": " + juce::String (std::strerror (errno)));
            break;
        }

        if (juce::Time::getMillisecondCounter() >= deadline)
        {
            status = juce::Result::fail ("Another program holds " + path);
            timedOut = true;
            break;
        }

        std::this_thread::sleep_for (std::chrono::microseconds (200));
    }

    ::close (fd);
    // On failure fd becomes -1, so the destructor closes nothing.
    fd = -1;
}

InterProcessLock::~InterProcessLock()
{
    if (fd >= 0)
        ::close (fd); // closing the only descriptor releases the lock
}
