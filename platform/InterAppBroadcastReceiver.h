#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <sys/types.h>

/** Receives the inter-application broadcast texts of other processes of the same user: one
    Unix-domain socket in the broadcast folder, served by one thread of its own. Each text is
    handed to the handler on the message thread (through juce::MessageManager::callAsync) or,
    when asked, directly on the receiver's thread. Create, start and destroy it on one thread;
    with message-thread delivery, destroy it on the message thread. */
class InterAppBroadcastReceiver
{
public:
    using Handler = std::function<void (const juce::String& text)>;

    /** Takes a text on the message thread and says whether it did. */
    using Taker = std::function<bool (const juce::String& text)>;

    enum class Delivery
    {
        messageThread, ///< posted with juce::MessageManager::callAsync
        receiverThread ///< called on the receiver's own thread before the sender is answered
    };

    /** How long a text delivered on the message thread waits there to be taken before its
        sender is left unanswered, in milliseconds (below the sender's own time-out). */
    static constexpr int takeTimeoutMilliseconds = 6000;

    /** Longest text accepted, in bytes of UTF-8; longer ones are dropped. */
    static constexpr int maximumMessageBytes = 65536;

    /** A connection must deliver its whole text within this time, in milliseconds. */
    static constexpr int readTimeoutMilliseconds = 2000;

    explicit InterAppBroadcastReceiver (Handler handler, Delivery delivery = Delivery::messageThread);
    ~InterAppBroadcastReceiver();

    InterAppBroadcastReceiver (const InterAppBroadcastReceiver&) = delete;
    InterAppBroadcastReceiver& operator= (const InterAppBroadcastReceiver&) = delete;

    /** Opens (and creates) the broadcast folder, binds this receiver's socket and starts its
        thread. Fails with a message when the folder is refused or the socket cannot be made. */
    juce::Result start();

    /** Closes the socket, removes its file and waits for the thread to end. */
    void stop();

    bool isRunning() const noexcept { return worker.joinable(); }
    juce::String getSocketPath() const { return socketPath; }

    /** Only texts from a peer with this user id are accepted; by default the process's own
        effective user id. Call before start(). */
    void setAcceptedUserId (uid_t uid) noexcept { acceptedUserId = uid; }

    /** With message-thread delivery: the texts that start with `prefix` go to `taker` in place of
        the handler, and their senders are answered only once it has taken them; a text it does
        not take leaves its sender unanswered, to try again or elsewhere (a program that is
        ending does not take what it can no longer act on). Call before start(). */
    void setTaker (Taker taker, const juce::String& prefix)
    {
        state->taker = std::move (taker);
        state->takerPrefix = prefix;
    }

    /** True when a receiver of this module (this copy of the layer) owns the socket at path;
        the sender passes over those, as a process does not broadcast to itself. */
    static bool isOwnSocket (const juce::String& path);

private:
    struct HandlerState
    {
        Handler handler;
        Taker taker;
        juce::String takerPrefix;
        std::atomic<bool> alive { true };
        std::mutex answerLock; // guards the answers and `stopping`
        std::condition_variable answered;
        bool stopping = false;
    };

    void run();
    void serve (int connection);
    /** True when the text was taken and its sender is to be answered. */
    bool deliver (const juce::String& text);

    std::shared_ptr<HandlerState> state;
    Delivery delivery;
    uid_t acceptedUserId;
    juce::String socketPath;
    int listenSocket = -1;
    int wakeEvent = -1;
    std::thread worker;
};
