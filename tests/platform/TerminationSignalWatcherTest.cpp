/*
 * Checks the watcher that turns SIGTERM into a callback run on the message thread. start needs a
 * message manager and succeeds for one watcher at a time. stop puts back whatever SIGTERM handler
 * was installed before, and the callback may destroy the watcher itself.
 */
#include "MessageLoopSupport.h"
#include "TerminationSignalWatcher.h"

#include <gtest/gtest.h>

#include <csignal>
#include <memory>
#include <thread>
#include <unistd.h>

namespace
{
// Written from a signal handler, so it is a volatile sig_atomic_t.
volatile std::sig_atomic_t previousHandlerCalls = 0;

extern "C" void countingHandler (int)
{
    previousHandlerCalls = previousHandlerCalls + 1;
}

/** Sends SIGTERM to this process from a thread that is not the message thread. */
void requestEndFromAnotherThread()
{
    // Joining waits until the signal has been sent, so the pump that follows has something to wait
    // for.
    std::thread ([] { ::kill (::getpid(), SIGTERM); }).join();
}
}

TEST (TerminationSignalWatcher, theRequestReachesTheCallbackOnTheMessageThread)
{
    juce::ScopedJuceInitialiser_GUI messageManager;
    int calls = 0;
    bool onMessageThread = false;

    TerminationSignalWatcher watcher ([&] {
        ++calls;
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
    });
    ASSERT_TRUE (watcher.start().wasOk());
    EXPECT_TRUE (watcher.isWatching());

    requestEndFromAnotherThread();
    // The callback arrives only through the message loop, so the loop is pumped until it has run.
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return calls == 1; }));
    EXPECT_TRUE (onMessageThread);

    // A burst of requests may be answered with one call; never with none.
    ::raise (SIGTERM);
    ::raise (SIGTERM);
    // Two raises may merge into one pending signal, so only at least one more call is required.
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return calls >= 2; }));
}

TEST (TerminationSignalWatcher, stopPutsBackTheHandlerThatWasThereAndOnlyOneWatcherRuns)
{
    juce::ScopedJuceInitialiser_GUI messageManager;
    struct sigaction counting
    {
    }, original {};
    counting.sa_handler = countingHandler;
    sigemptyset (&counting.sa_mask);
    // The original handler is saved for restoring at the end; counting is the handler stop must
    // put back.
    ASSERT_EQ (::sigaction (SIGTERM, &counting, &original), 0);

    int calls = 0;
    TerminationSignalWatcher watcher ([&] { ++calls; }), second ([] {});
    ASSERT_TRUE (watcher.start().wasOk());
    EXPECT_TRUE (second.start().failed());

    watcher.stop();
    EXPECT_FALSE (watcher.isWatching());
    ::raise (SIGTERM);
    // The raise after stop reached the counting handler, which shows stop restored it.
    EXPECT_EQ (previousHandlerCalls, 1);

    ASSERT_TRUE (second.start().wasOk()) << "a stopped watcher frees the signal for another";
    second.stop();

    // Runs the loop briefly so that any stray delivery to the watcher's callback would show in
    // calls.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_EQ (calls, 0);
    ::sigaction (SIGTERM, &original, nullptr);
}

TEST (TerminationSignalWatcher, theCallbackMayDestroyTheWatcher)
{
    juce::ScopedJuceInitialiser_GUI messageManager;
    std::unique_ptr<TerminationSignalWatcher> watcher;
    bool called = false;
    // The callback resets the only owner of the watcher from inside its own call.
    watcher = std::make_unique<TerminationSignalWatcher> ([&] {
        called = true;
        watcher.reset();
    });
    ASSERT_TRUE (watcher->start().wasOk());

    requestEndFromAnotherThread();
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return called && watcher == nullptr; }));
}

TEST (TerminationSignalWatcher, withoutAMessageLoopItRefusesToStart)
{
    // No message manager exists in this test, so start must fail.
    ASSERT_EQ (juce::MessageManager::getInstanceWithoutCreating(), nullptr);
    TerminationSignalWatcher watcher ([] {});
    EXPECT_TRUE (watcher.start().failed());
    EXPECT_FALSE (watcher.isWatching());
}
