/*
 * Runs one listening Unix socket per receiver, served by its own worker thread. start checks the
 * folder, binds a socket with a random name at mode 0600, records the path in a registry for this
 * process (which the sender skips), then launches run. run waits on a wake eventfd and on the
 * listener, and serves each connection in turn: it checks the peer uid, reads the text within a
 * deadline until the sender ends its side, checks the UTF-8, delivers it and sends a one-byte
 * answer. stop wakes and joins the thread before it removes the file and closes the descriptors.
 */
#include "InterAppBroadcastReceiver.h"
#include "InterAppBroadcastFolder.h"
#include "PollDeadline.h"

#include <juce_events/juce_events.h>

#include <cerrno>
#include <chrono>
#include <cstring>
#include <mutex>
#include <random>
#include <set>
#include <string>
#include <vector>
#include <poll.h>
#include <sys/eventfd.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

namespace
{
// These are function-local statics, so the lock and the set exist on first use from any thread.
std::mutex& registryLock()
{
    static std::mutex lock;
    return lock;
}

// Holds the full path of every socket currently bound by any receiver in this process, guarded by
// registryLock.
std::set<std::string>& ownSockets()
{
    static std::set<std::string> paths;
    return paths;
}

// The pid prefix lets the sender find the owner of a refused socket. The 64 random bits keep two
// receivers of one process apart, for example "4321-" followed by hex digits and ".sock".
juce::String makeSocketName()
{
    std::random_device source;
    const auto tag = ((juce::uint64) source() << 32) | (juce::uint64) source();
    return juce::String ((int) ::getpid()) + "-" + juce::String::toHexString ((juce::int64) tag) + ".sock";
}
}

InterAppBroadcastReceiver::InterAppBroadcastReceiver (Handler handler, Delivery deliveryToUse)
    : state (std::make_shared<HandlerState>()),
      delivery (deliveryToUse),
      acceptedUserId (::geteuid())
{
    state->handler = std::move (handler);
}

InterAppBroadcastReceiver::~InterAppBroadcastReceiver()
{
    // alive is cleared before stop. A callback already posted to the message thread holds its own
    // reference to state and then skips the handler.
    state->alive = false;
    stop();
}

bool InterAppBroadcastReceiver::isOwnSocket (const juce::String& path)
{
    const std::lock_guard<std::mutex> lock (registryLock());
    return ownSockets().count (path.toStdString()) != 0;
}

juce::Result InterAppBroadcastReceiver::start()
{
    // Calling start again while running succeeds and does nothing.
    if (isRunning())
        return juce::Result::ok();

    juce::String folder;

    if (auto opened = InterAppBroadcastFolder::open (true, folder); opened.failed())
        return opened;

    const auto path = folder + "/" + makeSocketName();
    const auto pathBytes = path.toStdString();

    sockaddr_un address {};

    if (! InterAppBroadcastFolder::makeSocketAddress (pathBytes, address))
        return juce::Result::fail ("The broadcast folder path is too long for a socket: " + folder);

    // stop writes to this eventfd to wake the worker. Both descriptors are non-blocking, so accept
    // and recv never hang the worker.
    wakeEvent = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    listenSocket = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC | SOCK_NONBLOCK, 0);

    if (wakeEvent < 0 || listenSocket < 0)
    {
        const auto message = juce::String ("Cannot create the broadcast socket: ") + juce::String (std::strerror (errno));
        // The thread has not started yet, so stop only closes whichever descriptor was created.
        stop();
        return juce::Result::fail (message);
    }

    // bind creates the socket file, and chmod narrows it to the owner before listen lets anyone
    // connect. On any failure the file is unlinked, so senders find no dead socket.
    if (::bind (listenSocket, reinterpret_cast<sockaddr*> (&address), sizeof (address)) != 0
        || ::chmod (pathBytes.c_str(), 0600) != 0
        || ::listen (listenSocket, 16) != 0)
    {
        // The message is built first because unlink and stop may change errno.
        const auto message = "Cannot listen on " + path + ": " + juce::String (std::strerror (errno));
        ::unlink (pathBytes.c_str());
        stop();
        return juce::Result::fail (message);
    }

    socketPath = path;
    {
        const std::lock_guard<std::mutex> lock (state->answerLock);
        // stopping must be reset after an earlier stop, otherwise deliver would stop waiting at
        // once.
        state->stopping = false;
    }

    {
        const std::lock_guard<std::mutex> lock (registryLock());
        // The path is registered before the thread starts, so a broadcast from this process
        // already passes over this socket.
        ownSockets().insert (pathBytes);
    }

    // The thread uses this object, so the receiver must outlive it; stop and the destructor join
    // it.
    worker = std::thread ([this] { run(); });
    return juce::Result::ok();
}

void InterAppBroadcastReceiver::stop()
{
    // The order matters. First stopping is set and waiters are notified, which frees a deliver
    // blocked on a taker. Then the eventfd write wakes poll in run or serve. Only after the join
    // are the file and descriptors removed, so the worker never polls a closed descriptor.
    if (worker.joinable())
    {
        {
            const std::lock_guard<std::mutex> lock (state->answerLock);
            state->stopping = true;
        }
        state->answered.notify_all();
        const juce::uint64 one = 1;
        [[maybe_unused]] auto written = ::write (wakeEvent, &one, sizeof (one));
        worker.join();
    }

    if (socketPath.isNotEmpty())
    {
        ::unlink (socketPath.toRawUTF8());
        const std::lock_guard<std::mutex> lock (registryLock());
        ownSockets().erase (socketPath.toStdString());
        socketPath.clear();
    }

    if (listenSocket >= 0)
    {
        ::close (listenSocket);
        listenSocket = -1;
    }
    if (wakeEvent >= 0)
    {
        ::close (wakeEvent);
        wakeEvent = -1;
    }
}

void InterAppBroadcastReceiver::run()
{
    for (;;)
    {
        // The eventfd value is never read, so once written it keeps ending the loop.
        pollfd waits[2] { { wakeEvent, POLLIN, 0 }, { listenSocket, POLLIN, 0 } };

        if (::poll (waits, 2, -1) < 0)
        {
            if (errno == EINTR)
                continue;
            return;
        }

        if (waits[0].revents != 0)
            return;

        if ((waits[1].revents & POLLIN) == 0)
            continue;

        // Connections are served one at a time, so one slow sender holds up the others for its
        // read time and any take wait. A failed accept is simply passed over.
        const int connection = ::accept4 (listenSocket, nullptr, nullptr, SOCK_CLOEXEC | SOCK_NONBLOCK);

        if (connection >= 0)
        {
            serve (connection);
            ::close (connection);
        }
    }
}

void InterAppBroadcastReceiver::serve (int connection)
{
    // SO_PEERCRED gives the uid of the connecting process. A connection from any other uid is
    // closed without an answer.
    ucred peer {};
    socklen_t peerSize = sizeof (peer);

    if (::getsockopt (connection, SOL_SOCKET, SO_PEERCRED, &peer, &peerSize) != 0 || peer.uid != acceptedUserId)
        return;

    std::vector<char> text;
    // One deadline covers the whole text, not each chunk.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds (readTimeoutMilliseconds);
    char chunk[4096];

    for (;;)
    {
        const auto received = ::recv (connection, chunk, sizeof (chunk), 0);

        // A recv of 0 means the sender shut down its writing side, so the text is complete.
        if (received == 0)
            break;

        if (received > 0)
        {
            // Too long a text is dropped without an acknowledgement. For example, 65 530 bytes
            // held plus a 10-byte chunk exceeds 65 536.
            if (text.size() + (size_t) received > (size_t) maximumMessageBytes)
                return;

            text.insert (text.end(), chunk, chunk + received);
            continue;
        }

        if (errno == EINTR)
            continue;

        if (errno != EAGAIN && errno != EWOULDBLOCK)
            return;

        // No data has arrived yet on the non-blocking socket, so it waits on the socket and the
        // wake event for the time left.
        const int left = millisecondsUntil (deadline);

        if (left == 0)
            return;

        pollfd waits[2] { { wakeEvent, POLLIN, 0 }, { connection, POLLIN, 0 } };

        // When poll times out the loop repeats: recv then gets EAGAIN again, millisecondsUntil
        // returns 0, and serve returns.
        if (::poll (waits, 2, left) < 0 && errno != EINTR)
            return;

        if (waits[0].revents != 0)
            return;
    }

    // Invalid UTF-8 is dropped, and the sender hears nothing.
    if (! juce::CharPointer_UTF8::isValidString (text.data(), (int) text.size()))
        return;

    if (! deliver (juce::String::fromUTF8 (text.data(), (int) text.size())))
        return;

    // This single byte is what the sender waits for. MSG_NOSIGNAL turns a vanished sender into an
    // error rather than SIGPIPE.
    const char acknowledgement = 1;
    [[maybe_unused]] auto sent = ::send (connection, &acknowledgement, 1, MSG_NOSIGNAL);
}

bool InterAppBroadcastReceiver::deliver (const juce::String& text)
{
    // In receiverThread mode the handler runs here, before the acknowledgement, and every text is
    // answered.
    if (delivery == Delivery::receiverThread)
    {
        if (state->alive && state->handler)
            state->handler (text);
        return true;
    }

    // A text that is not the taker's is acknowledged as soon as it is posted, not when the handler
    // runs.
    if (state->taker == nullptr || ! text.startsWith (state->takerPrefix))
    {
        juce::MessageManager::callAsync ([target = state, text] {
            if (target->alive && target->handler)
                target->handler (text);
        });
        return true;
    }

    // The sender is answered only once the message thread has taken the text, so a text that
    // the program refuses, or that it never gets to (it stops first), is not lost: its sender
    // hears nothing and tries again. A call that comes after the wait was given up does nothing.
    struct Answer
    {
        // claimed means the message thread has started on the text. given means the outcome is
        // final, and either side may set it. taken is the taker's result.
        bool claimed = false, given = false, taken = false;
    };
    auto answer = std::make_shared<Answer>();
    juce::MessageManager::callAsync ([target = state, text, answer] {
        {
            const std::lock_guard<std::mutex> lock (target->answerLock);
            // When the waiting thread has already given up, it has set given, so the taker is
            // never called.
            if (answer->given)
                return;
            answer->claimed = true;
        }
        const bool taken = target->alive && target->taker (text);
        {
            const std::lock_guard<std::mutex> lock (target->answerLock);
            answer->given = true;
            answer->taken = taken;
        }
        target->answered.notify_all();
    });

    std::unique_lock<std::mutex> lock (state->answerLock);
    // stopping also ends the wait, so stop can join the thread.
    const auto done = [&] { return answer->given || state->stopping; };
    // Once the message thread has claimed the text, its handler runs: that is waited for.
    if (! state->answered.wait_for (lock, std::chrono::milliseconds (takeTimeoutMilliseconds), done) && answer->claimed)
        state->answered.wait (lock, done);
    // After 6000 ms with nothing claimed, given is still false here, so the result is false and no
    // answer is sent.
    const bool taken = answer->given && answer->taken;
    // Marking the answer final makes a callback that has not claimed it yet return without calling
    // the taker.
    answer->given = true;
    return taken;
}
