#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** Lets one process of an application run per user: a file lock in the broadcast folder, held
    while the object lives (the system drops it when the process ends). A second process
    forwards its command line to the running one as the broadcast "<name>/<command line>".
    Use it on one thread. */
class SingleInstanceLock
{
public:
    enum class State
    {
        notTried,      ///< tryAcquire has not been called
        acquired,      ///< this process is the one instance
        heldElsewhere, ///< another process of the user holds the lock
        unavailable    ///< the lock could not be made (see getErrorMessage); nothing forbids running
    };

    /** How long forwardCommandLine waits, by default, for the running instance to listen. */
    static constexpr int defaultForwardWaitMilliseconds = 2000;

    explicit SingleInstanceLock (const juce::String& applicationName);
    ~SingleInstanceLock();

    SingleInstanceLock (const SingleInstanceLock&) = delete;
    SingleInstanceLock& operator= (const SingleInstanceLock&) = delete;

    /** Tries once, without waiting, to become the one instance. */
    State tryAcquire();

    State getState() const noexcept { return state; }
    /** Whether acquireOrForward found another instance running, whose end it then waited for. */
    bool waitedForAnother() const noexcept { return waited; }
    juce::String getErrorMessage() const { return errorMessage; }

    /** The lock file: "<broadcast folder>/<application name>.lock". */
    juce::String getLockFilePath() const;

    /** Sends "<name>/<commandLine>" to the running instance through the broadcast layer, trying
        again until a receiver took it or the wait is over (the running instance may still be
        starting). True when a receiver confirmed it. */
    bool forwardCommandLine (const juce::String& commandLine,
                             int waitMilliseconds = defaultForwardWaitMilliseconds) const;

    /** How long acquireOrForward waits, by default, for the running instance to take the
        command line or to end (an instance that is ending takes none). */
    static constexpr int defaultEndWaitMilliseconds = 15000;

    /** Becomes the one instance, or hands the command line to the running one, whichever comes
        first, trying both again until the wait is over: the running instance may be starting
        (not listening yet) or ending (it takes no command line then, and its lock goes with
        it). acquired: this process is the instance; heldElsewhere: the running one took the
        command line, or, with an error message, neither happened in time; unavailable: the
        lock cannot be made (see getErrorMessage). */
    State acquireOrForward (const juce::String& commandLine, int waitMilliseconds = defaultEndWaitMilliseconds);

    /** The command line carried by a broadcast that a second start of the application sent,
        or nothing when the broadcast is not one. */
    static std::optional<juce::String> forwardedCommandLine (const juce::String& applicationName,
                                                             const juce::String& broadcast);

    /** Gives the lock up before the object goes. */
    void release();

private:
    juce::String applicationName;
    State state = State::notTried;
    juce::String errorMessage;
    int lockFile = -1;
    bool waited = false;
};
