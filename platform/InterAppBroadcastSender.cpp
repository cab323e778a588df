/*
 * Delivers a text to each receiver socket in the broadcast folder, one at a time on the calling
 * thread. broadcast lists the entries ending in ".sock", skips those owned by this process and
 * calls sendTo for each. sendTo checks that the entry is a socket of this user, connects without
 * blocking, writes the whole text, shuts down writing to mark its end and waits for the one-byte
 * acknowledgement. Each receiver gets one deadline for all of these steps.
 */
#include "InterAppBroadcastSender.h"
#include "ScopedDescriptor.h"
#include "InterAppBroadcastFolder.h"
#include "InterAppBroadcastReceiver.h"
#include "PollDeadline.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <thread>
#include <dirent.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
using Clock = std::chrono::steady_clock;

// poll is retried after EINTR with the time left. It returns false on timeout or any other error,
// and a deadline already past gives a zero wait.
bool waitFor (int fd, short events, Clock::time_point deadline)
{
    for (;;)
    {
        pollfd wait { fd, events, 0 };
        const int ready = ::poll (&wait, 1, millisecondsUntil (deadline));

        if (ready > 0)
            return true;

        if (ready == 0 || errno != EINTR)
            return false;
    }
}

/** The process id at the start of a socket name "<pid>-<tag>.sock", or 0. */
pid_t ownerOf (const juce::String& path)
{
    // For example, ".../4321-ab.sock" gives 4321. A name whose part before '-' is empty or not all
    // digits gives 0, which processHasEnded treats as not ended.
    const auto name = path.fromLastOccurrenceOf ("/", false, false);
    const auto digits = name.upToFirstOccurrenceOf ("-", false, false);
    return digits.containsOnly ("0123456789") && digits.isNotEmpty() ? (pid_t) digits.getLargeIntValue() : 0;
}

bool processHasEnded (pid_t pid)
{
    // Signal 0 only probes whether the process exists. Only ESRCH counts as ended, so EPERM (the
    // process exists) keeps the socket.
    return pid > 0 && ::kill (pid, 0) != 0 && errno == ESRCH;
}

enum class Connection
{
    connected,
    refused,
    failed
};

Connection connectBefore (int fd, const sockaddr_un& address, Clock::time_point deadline)
{
    for (;;)
    {
        if (::connect (fd, reinterpret_cast<const sockaddr*> (&address), sizeof (address)) == 0)
            return Connection::connected;

        // ENOENT means the file has gone. ECONNREFUSED means nothing listens on it.
        if (errno == ECONNREFUSED || errno == ENOENT)
            return Connection::refused;

        if (errno == EINPROGRESS)
        {
            int error = 0;
            socklen_t size = sizeof (error);

            // A pending connect is finished once the socket is writable, and SO_ERROR tells
            // whether it succeeded.
            if (waitFor (fd, POLLOUT, deadline)
                && ::getsockopt (fd, SOL_SOCKET, SO_ERROR, &error, &size) == 0 && error == 0)
                return Connection::connected;

            return Connection::failed;
        }

        // A full backlog answers EAGAIN without queueing the attempt: try again shortly.
        if (errno != EAGAIN && errno != EINTR)
            return Connection::failed;

        if (millisecondsUntil (deadline) == 0)
            return Connection::failed;

        // A short pause before the next attempt, which stays within the deadline.
        std::this_thread::sleep_for (std::chrono::milliseconds (5));
    }
}
}

InterAppBroadcastSender::InterAppBroadcastSender (int timeout)
    : timeoutMilliseconds (timeout)
{
}

int InterAppBroadcastSender::broadcast (const juce::String& text) const
{
    juce::String folder;

    if (InterAppBroadcastFolder::open (false, folder).failed())
        return 0;

    juce::StringArray sockets;

    if (auto* directory = ::opendir (folder.toRawUTF8()))
    {
        while (auto* entry = ::readdir (directory))
        {
            const auto name = juce::String::fromUTF8 (entry->d_name);

            if (name.endsWith (".sock"))
                sockets.add (folder + "/" + name);
        }

        ::closedir (directory);
    }

    // The paths are sorted so receivers are tried in a fixed order.
    sockets.sort (false);
    int delivered = 0;

    // The result counts only acknowledged receivers; with no folder it is 0.
    for (auto& path : sockets)
        if (! InterAppBroadcastReceiver::isOwnSocket (path) && sendTo (path, text))
            ++delivered;

    return delivered;
}

bool InterAppBroadcastSender::sendTo (const juce::String& path, const juce::String& text) const
{
    const auto pathBytes = path.toStdString();
    sockaddr_un address {};
    struct stat info
    {};

    // Before connecting, the entry is refused unless lstat shows a socket (not a link to one)
    // owned by this user.
    if (! InterAppBroadcastFolder::makeSocketAddress (pathBytes, address)
        || ::lstat (pathBytes.c_str(), &info) != 0 || ! S_ISSOCK (info.st_mode) || info.st_uid != ::geteuid())
        return false;

    // One deadline covers connect, write and acknowledgement. The default 8000 ms exceeds the
    // receiver's 6000 ms take wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds (timeoutMilliseconds);
    ScopedDescriptor socket (::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0));

    if (socket.fd < 0)
        return false;

    switch (connectBefore (socket.fd, address, deadline))
    {
        case Connection::connected:
            break;

        case Connection::refused:
            // The file is removed only when its owner is known to have ended. A refused socket of
            // a live process is left in place.
            if (processHasEnded (ownerOf (path)))
                ::unlink (pathBytes.c_str());
            return false;

        case Connection::failed:
            return false;
    }

    const auto* bytes = text.toRawUTF8();
    auto remaining = text.getNumBytesAsUTF8();

    while (remaining > 0)
    {
        // MSG_NOSIGNAL makes a closed receiver return an error rather than raise SIGPIPE.
        const auto sent = ::send (socket.fd, bytes, remaining, MSG_NOSIGNAL);

        if (sent > 0)
        {
            bytes += sent;
            remaining -= (size_t) sent;
        }
        else if (sent < 0 && errno == EINTR)
        {
            continue;
        }
        else if (sent < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            if (! waitFor (socket.fd, POLLOUT, deadline))
                return false;
        }
        else
        {
            return false;
        }
    }

    // Shutting down writes is the end-of-text marker, since the receiver reads until recv returns
    // 0.
    if (::shutdown (socket.fd, SHUT_WR) != 0)
        return false;

    char acknowledgement = 0;

    for (;;)
    {
        const auto received = ::recv (socket.fd, &acknowledgement, 1, 0);

        if (received == 1)
            return true;

        // A receive of 0 means the receiver closed without acknowledging, because it refused,
        // dropped or did not take the text.
        if (received == 0 || (errno != EAGAIN && errno != EWOULDBLOCK && errno != EINTR))
            return false;

        if (! waitFor (socket.fd, POLLIN, deadline))
            return false;
    }
}
