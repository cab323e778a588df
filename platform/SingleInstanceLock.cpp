/*
 * Keeps one process per user with an exclusive flock on a file in the broadcast folder, and
 * forwards a second start's command line as the broadcast "<name>/<command line>". tryAcquire
 * opens and locks the file, keeping the descriptor in lockFile until release or destruction.
 * acquireOrForward alternates tryAcquire with broadcasts until one succeeds or the deadline
 * passes, and forwardedCommandLine parses that broadcast on the receiving side.
 */
#include "SingleInstanceLock.h"
#include "InterAppBroadcastFolder.h"
#include "InterAppBroadcastSender.h"

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr int forwardRetryMilliseconds = 50;

// For example, "a/b" becomes "a_b.lock".
juce::String lockFileName (const juce::String& applicationName)
{
    // The name becomes one file name in the folder, never a path.
    return applicationName.replaceCharacter ('/', '_') + ".lock";
}
}

SingleInstanceLock::SingleInstanceLock (const juce::String& name)
    : applicationName (name)
{
    jassert (applicationName.isNotEmpty());
}

SingleInstanceLock::~SingleInstanceLock()
{
    release();
}

juce::String SingleInstanceLock::getLockFilePath() const
{
    return InterAppBroadcastFolder::getPath() + "/" + lockFileName (applicationName);
}

SingleInstanceLock::State SingleInstanceLock::tryAcquire()
{
    // flock locks belong to each open file description, so opening and locking again here would
    // find this process's own lock and report heldElsewhere.
    if (state == State::acquired)
        return state;

    errorMessage.clear();
    juce::String folder;

    if (auto opened = InterAppBroadcastFolder::open (true, folder); opened.failed())
    {
        errorMessage = opened.getErrorMessage();
        return state = State::unavailable;
    }

    const auto path = folder + "/" + lockFileName (applicationName);
    // O_NOFOLLOW refuses a link at the lock path, O_NONBLOCK keeps open from blocking on a FIFO,
    // and O_CLOEXEC stops child processes inheriting the descriptor and with it the lock.
    const int fd = ::open (path.toRawUTF8(), O_RDWR | O_CREAT | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK, 0600);
    struct stat info
    {};

    if (fd < 0 || ::fstat (fd, &info) != 0 || ! S_ISREG (info.st_mode) || info.st_uid != ::geteuid())
    {
        errorMessage = "Cannot open the instance lock " + path + ": "
                       + juce::String (fd < 0 ? std::strerror (errno) : "not a file of this user");
        if (fd >= 0)
            ::close (fd);
        return state = State::unavailable;
    }

    if (::flock (fd, LOCK_EX | LOCK_NB) != 0)
    {
        // errno is saved before close can overwrite it.
        const int error = errno;
        ::close (fd);

        if (error == EWOULDBLOCK)
            return state = State::heldElsewhere;

        errorMessage = "Cannot take the instance lock " + path + ": " + juce::String (std::strerror (error));
        return state = State::unavailable;
    }

    lockFile = fd;
    return state = State::acquired;
}

void SingleInstanceLock::release()
{
    if (lockFile >= 0)
    {
        ::close (lockFile); // closing the only descriptor drops the lock
        lockFile = -1;
        state = State::notTried;
    }
}

bool SingleInstanceLock::forwardCommandLine (const juce::String& commandLine, int waitMilliseconds) const
{
    const auto message = applicationName + "/" + commandLine;
    // A negative wait clamps to 0, so one broadcast is still tried: a wait of -5 gives a deadline
    // of now, one attempt, then false.
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, waitMilliseconds);
    const InterAppBroadcastSender sender;

    for (;;)
    {
        if (sender.broadcast (message) > 0)
            return true;

        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
            return false;

        juce::Thread::sleep (forwardRetryMilliseconds);
    }
}

SingleInstanceLock::State SingleInstanceLock::acquireOrForward (const juce::String& commandLine, int waitMilliseconds)
{
    const auto message = applicationName + "/" + commandLine;
    const auto deadline = juce::Time::getMillisecondCounterHiRes() + juce::jmax (0, waitMilliseconds);
    const InterAppBroadcastSender sender;

    for (;;)
    {
        // The lock is tried first each round, so once the running instance ends and its lock goes,
        // this process takes it.
        if (const auto acquiring = tryAcquire(); acquiring != State::heldElsewhere)
            return acquiring;
        waited = true;

        if (sender.broadcast (message) > 0)
            return state;

        if (juce::Time::getMillisecondCounterHiRes() >= deadline)
        {
            errorMessage = "The running instance neither took the command line nor ended";
            // state is still heldElsewhere; the message tells a timeout apart from a forwarded
            // command line.
            return state;
        }

        juce::Thread::sleep (forwardRetryMilliseconds);
    }
}

std::optional<juce::String> SingleInstanceLock::forwardedCommandLine (const juce::String& name,
                                                                      const juce::String& broadcast)
{
    const auto prefix = name + "/";

    // For name "app", the broadcast "app/--open x" yields "--open x"; an empty name would make "/"
    // match any broadcast starting with a slash.
    if (name.isEmpty() || ! broadcast.startsWith (prefix))
        return std::nullopt;

    return broadcast.substring (prefix.length());
}
