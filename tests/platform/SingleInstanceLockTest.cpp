/*
 * Checks the per-application instance lock and the forwarding of a second start's command line.
 * Each test gets a private broadcast folder through the override variable, so lock files land
 * there as "<name>.lock". A separate tool process plays the second start and reports by exit
 * status whether it took the lock, forwarded to a listening receiver, found nobody listening, or
 * could not make the lock.
 */
#include "InterAppBroadcastFolder.h"
#include "InterAppBroadcastReceiver.h"
#include "SingleInstanceLock.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <mutex>
#include <spawn.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn takes the environment explicitly; passing environ lets the child see the override
// variable set in SetUp.
extern char** environ;

namespace
{
const juce::String appName ("Zelk QEL Control Panel");

/** A private broadcast folder (and so lock folder) for one test. */
class SingleInstanceLockTest : public ::testing::Test
{
protected:
    // The variable must be set before any lock is built, since the lock path comes from the
    // broadcast folder.
    void SetUp() override
    {
        ASSERT_TRUE (folder.isValid());
        ::setenv (InterAppBroadcastFolder::overrideVariable, folder.string().c_str(), 1);
    }

    void TearDown() override { ::unsetenv (InterAppBroadcastFolder::overrideVariable); }

    /** Starts the tool as a second start of the application would be; returns its exit status. */
    static int startSecondInstance (const char* commandLine, const char* waitMs = "2000")
    {
        const auto tool = juce::String (zelk::test::builtFile ("single_instance_tool"));
        char* arguments[] { const_cast<char*> (tool.toRawUTF8()), const_cast<char*> (appName.toRawUTF8()),
                            const_cast<char*> (commandLine), const_cast<char*> (waitMs), nullptr };
        pid_t child = 0;

        // A failed spawn and a child ended by a signal both give -1, which never matches the
        // tool's own exit codes 0 to 3.
        if (::posix_spawn (&child, tool.toRawUTF8(), nullptr, nullptr, arguments, environ) != 0)
            return -1;

        int status = 0;
        ::waitpid (child, &status, 0);
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    zelk::test::TemporaryFolder folder { "zelk-instance" };
};
}

TEST_F (SingleInstanceLockTest, oneHolderAtATimeAndEachApplicationHasItsOwnLock)
{
    // Two locks of one name in one process still exclude each other, so holding is tied to each
    // object's own open of the file, not to the process; another name has a file of its own.
    SingleInstanceLock first (appName), second (appName), other ("ZelkQELInstallerCleanup");

    EXPECT_EQ (first.tryAcquire(), SingleInstanceLock::State::acquired);
    EXPECT_EQ (second.tryAcquire(), SingleInstanceLock::State::heldElsewhere);
    EXPECT_EQ (other.tryAcquire(), SingleInstanceLock::State::acquired);
    EXPECT_EQ (first.getLockFilePath(), juce::String (folder.string()) + "/Zelk QEL Control Panel.lock");

    struct stat info
    {};
    ASSERT_EQ (::stat (first.getLockFilePath().toRawUTF8(), &info), 0);
    // The lock file is created readable and writable by its owner only.
    EXPECT_EQ (info.st_mode & 0777, 0600u);

    // Releasing lets a lock that was refused earlier take it on a later try.
    first.release();
    EXPECT_EQ (second.tryAcquire(), SingleInstanceLock::State::acquired);
}

TEST_F (SingleInstanceLockTest, theLockGoesWithTheProcessThatHeldIt)
{
    const auto path = SingleInstanceLock (appName).getLockFilePath().toStdString();
    int ready[2];
    ASSERT_EQ (::pipe (ready), 0);
    // The child holds the lock with raw open and flock, so the parent meets a holder in a truly
    // separate process.
    const pid_t holder = ::fork();

    if (holder == 0)
    {
        // Only system calls between fork and exit.
        const int fd = ::open (path.c_str(), O_RDWR | O_CREAT, 0600);
        // The byte reports whether the child got the lock; 0 makes the parent's check fail instead
        // of testing against a lock nobody holds.
        const char byte = fd >= 0 && ::flock (fd, LOCK_EX) == 0 ? 1 : 0;
        [[maybe_unused]] auto written = ::write (ready[1], &byte, 1);
        for (;;)
            ::pause();
    }

    // Blocks until the child has written, so the lock is held before the parent tries.
    char byte = 0;
    ASSERT_EQ (::read (ready[0], &byte, 1), 1);
    ASSERT_EQ (byte, 1);

    SingleInstanceLock lock (appName);
    EXPECT_EQ (lock.tryAcquire(), SingleInstanceLock::State::heldElsewhere);

    ::kill (holder, SIGKILL);
    ::waitpid (holder, nullptr, 0);
    // Killing and reaping the holder closes its descriptor, which frees the flock without any
    // release call.
    EXPECT_EQ (lock.tryAcquire(), SingleInstanceLock::State::acquired);
    ::close (ready[0]);
    ::close (ready[1]);
}

TEST_F (SingleInstanceLockTest, aSecondStartForwardsItsCommandLineToTheRunningInstance)
{
    std::mutex mutex;
    juce::StringArray received;
    // Delivery on the receiver's own thread runs the callback off the test thread, so the mutex
    // guards received.
    InterAppBroadcastReceiver receiver (
        [&] (const juce::String& text) {
            const std::lock_guard<std::mutex> hold (mutex);
            received.add (text);
        },
        InterAppBroadcastReceiver::Delivery::receiverThread);

    // No instance runs: the start takes the lock and runs.
    EXPECT_EQ (startSecondInstance ("exit"), 0);

    // This object stands for the running instance from here on.
    SingleInstanceLock running (appName);
    ASSERT_EQ (running.tryAcquire(), SingleInstanceLock::State::acquired);

    // The instance does not listen (yet): the second start gives up after its wait.
    EXPECT_EQ (startSecondInstance ("exit", "0"), 2);

    ASSERT_TRUE (receiver.start().wasOk());
    // With the receiver listening, each second start delivers its line and exits 1.
    EXPECT_EQ (startSecondInstance ("exit"), 1);
    EXPECT_EQ (startSecondInstance ("\"my session.qelsession\""), 1);

    const std::lock_guard<std::mutex> hold (mutex);
    // Each broadcast is the application name, a slash and the command line as passed; the quoted
    // name with a space comes back unchanged.
    ASSERT_EQ (received.size(), 2);
    EXPECT_EQ (received[0], appName + "/exit");
    EXPECT_EQ (SingleInstanceLock::forwardedCommandLine (appName, received[1]), juce::String ("\"my session.qelsession\""));
}

TEST (SingleInstanceLockMessages, forwardedCommandLineIsRecognisedOnlyWithTheExactNameAndSlash)
{
    // Only the exact, case-sensitive name followed by a slash counts; everything after the first
    // slash is returned as is, further slashes included, and a bare trailing slash gives an empty
    // command line rather than none.
    const struct
    {
        const char* broadcast;
        std::optional<juce::String> expected;
    } cases[] {
        { "Zelk QEL Control Panel/exit", juce::String ("exit") },
        { "Zelk QEL Control Panel/", juce::String() },
        { "Zelk QEL Control Panel/a/b", juce::String ("a/b") },
        { "Zelk QEL Control Panel exit", std::nullopt },
        { "zelk qel control panel/exit", std::nullopt },
        { "Zelk QEL control change", std::nullopt },
        { "", std::nullopt },
    };

    for (auto& c : cases)
        EXPECT_EQ (SingleInstanceLock::forwardedCommandLine (appName, c.broadcast), c.expected) << c.broadcast;
}

TEST_F (SingleInstanceLockTest, aLockThatCannotBeMadeIsReportedNotTakenForAnotherInstance)
{
    SingleInstanceLock lock (appName);

    // 0755 opens the folder to others, which tryAcquire reports as unavailable with a reason, not
    // as another instance holding the lock.
    ASSERT_EQ (::chmod (folder.string().c_str(), 0755), 0);
    EXPECT_EQ (lock.tryAcquire(), SingleInstanceLock::State::unavailable);
    EXPECT_TRUE (lock.getErrorMessage().contains ("open to other users")) << lock.getErrorMessage();
    // Putting back 0700 lets the second check get as far as opening the file itself.
    ASSERT_EQ (::chmod (folder.string().c_str(), 0700), 0);

    // A link planted where the lock file goes is never followed.
    const auto elsewhere = folder / "elsewhere";
    // The link at the lock path points to a name that does not exist; tryAcquire must fail rather
    // than create it through the link.
    ASSERT_EQ (::symlink (elsewhere.c_str(), lock.getLockFilePath().toRawUTF8()), 0);
    EXPECT_EQ (lock.tryAcquire(), SingleInstanceLock::State::unavailable);
    EXPECT_TRUE (lock.getErrorMessage().startsWith ("Cannot open the instance lock ")) << lock.getErrorMessage();
    EXPECT_FALSE (std::filesystem::exists (elsewhere));
}
