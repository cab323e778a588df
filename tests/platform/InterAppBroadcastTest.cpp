/*
 * Tests the broadcast layer: receivers listen on socket files in a folder named by the override
 * variable, and senders connect to each socket there and count the receivers that confirm a text.
 * The fixture gives every test a fresh folder, and its helpers run the sender tool in a process of
 * its own and read the delivered count from its exit status. Bound socket files that are never
 * served act as dead or stuck peers. Texts reach a handler either on the receiver's own thread,
 * gathered in a locked Inbox, or on the message thread, which the tests pump until the texts
 * arrive.
 */
#include "InterAppBroadcastFolder.h"
#include "InterAppBroadcastReceiver.h"
#include "InterAppBroadcastSender.h"
#include "MessageLoopSupport.h"
#include "TestSupport.h"

#include <juce_events/juce_events.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <future>
#include <mutex>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <sys/wait.h>
#include <unistd.h>

// posix_spawn passes this environment on, so the tool sees the override variable set in SetUp and
// sends into the same folder.
extern char** environ;

namespace
{
/** Collects the texts that a receiver hands over, from whatever thread. */
struct Inbox
{
    void add (const juce::String& text)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        texts.add (text);
    }

    // Returns a copy taken under the lock, so a test can compare it while a receiver thread may
    // still be adding.
    juce::StringArray get()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return texts;
    }

    // The handler keeps a pointer to this Inbox. Each test declares the Inbox before its receiver,
    // so the Inbox is destroyed after the receiver is.
    InterAppBroadcastReceiver::Handler handler()
    {
        return [this] (const juce::String& t) { add (t); };
    }

    std::mutex mutex;
    juce::StringArray texts;
};

/** A fresh broadcast folder for one test, named by ZELKQEL_BROADCAST_DIR. */
class BroadcastFolderTest : public ::testing::Test
{
protected:
    // The variable must be set before any receiver or sender is made. Some tests point it
    // elsewhere later, and TearDown unsets it so the next test starts without it.
    void SetUp() override
    {
        ASSERT_TRUE (temporaryFolder.isValid());
        folder = temporaryFolder.string();
        ::setenv (InterAppBroadcastFolder::overrideVariable, folder.toRawUTF8(), 1);
    }

    void TearDown() override { ::unsetenv (InterAppBroadcastFolder::overrideVariable); }

    /** Runs the sender tool in a process of its own; its exit status is the number delivered. */
    static int broadcastFromOtherProcess (const char* text, int timeoutMs = InterAppBroadcastSender::defaultTimeoutMilliseconds)
    {
        const auto tool = juce::String (zelk::test::builtFile ("broadcast_send"));
        const auto timeout = std::to_string (timeoutMs);
        char* arguments[] { const_cast<char*> (tool.toRawUTF8()), const_cast<char*> (text),
                            const_cast<char*> (timeout.c_str()), nullptr };
        pid_t child = 0;

        // -1 on a failed spawn or an abnormal exit can never be mistaken for a count, because an
        // exit status is 0 to 255.
        if (::posix_spawn (&child, tool.toRawUTF8(), nullptr, nullptr, arguments, environ) != 0)
            return -1;

        int status = 0;
        ::waitpid (child, &status, 0);
        return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
    }

    /** broadcastFromOtherProcess while this thread runs the message loop. */
    static int broadcastWhilePumping (const char* text)
    {
        // The sender runs on another thread so that this thread can pump the message loop. A text
        // for the taker is answered only after the taker has run there. The wait for the sender is
        // bounded at 20 seconds.
        auto sent = std::async (std::launch::async, [text] { return broadcastFromOtherProcess (text); });
        zelk::test::pumpUntil ([&] { return sent.wait_for (std::chrono::seconds (0)) == std::future_status::ready; },
                               std::chrono::seconds (20));
        return sent.get();
    }

    /** A socket file in the folder that is bound and, when asked, listening but never served. */
    int makeRawSocket (const juce::String& name, bool listening)
    {
        // SOCK_CLOEXEC keeps this descriptor out of the spawned sender tool.
        const int fd = ::socket (AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_un address {};
        address.sun_family = AF_UNIX;
        const auto path = (folder + "/" + name).toStdString();
        std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
        EXPECT_EQ (::bind (fd, reinterpret_cast<sockaddr*> (&address), sizeof (address)), 0);

        // A socket that is bound but not listening refuses connections. One that is listening but
        // never accepts holds the connection in its backlog, so a sender waits on it until its
        // time-out.
        if (listening)
        {
            EXPECT_EQ (::listen (fd, 4), 0);
        }

        return fd;
    }

    // Forks a child that exits at once and reaps it, giving a process id whose process has ended.
    static pid_t endedProcessId()
    {
        const pid_t child = ::fork();

        if (child == 0)
            ::_exit (0);

        ::waitpid (child, nullptr, 0);
        return child;
    }

    zelk::test::TemporaryFolder temporaryFolder { "zelk-broadcast" };
    juce::String folder;
};
}

TEST_F (BroadcastFolderTest, anotherProcessDeliversToEveryReceiverButNotToItself)
{
    Inbox first, second;
    // receiverThread delivery calls the handler on the receiver's own thread, so these tests need
    // no message loop.
    InterAppBroadcastReceiver a (first.handler(), InterAppBroadcastReceiver::Delivery::receiverThread);
    InterAppBroadcastReceiver b (second.handler(), InterAppBroadcastReceiver::Delivery::receiverThread);
    ASSERT_TRUE (a.start().wasOk());
    ASSERT_TRUE (b.start().wasOk());
    // Socket names begin with the owner's process id and a dash; the sender relies on that prefix
    // to find sockets of ended processes.
    EXPECT_TRUE (a.getSocketPath().startsWith (folder + "/" + juce::String (::getpid()) + "-"));

    // Exit status 2 means both receivers confirmed.
    EXPECT_EQ (broadcastFromOtherProcess ("Zelk QEL control change"), 2);
    EXPECT_EQ (first.get(), juce::StringArray ("Zelk QEL control change"));
    EXPECT_EQ (second.get(), juce::StringArray ("Zelk QEL control change"));

    // The literal is split so the preceding hex escape cannot absorb the following "e". The test
    // checks that non-ASCII UTF-8 survives argv and the socket.
    const auto unicode = juce::String::fromUTF8 ("Gr\xc3\xbc\xc3\x9f"
                                                 "e \xe2\x82\xac");
    EXPECT_EQ (broadcastFromOtherProcess (unicode.toRawUTF8()), 2);
    EXPECT_EQ (first.get()[1], unicode);

    // The receivers of this copy of the layer are its own: a broadcast from here skips them.
    EXPECT_EQ (InterAppBroadcastSender().broadcast ("to myself"), 0);
    EXPECT_EQ (first.get().size(), 2);
}

TEST_F (BroadcastFolderTest, peerOfAnotherUserIsRefused)
{
    Inbox inbox;
    InterAppBroadcastReceiver receiver (inbox.handler(), InterAppBroadcastReceiver::Delivery::receiverThread);
    // Accepting only a user id other than this one makes the receiver reject the peer's
    // credentials.
    receiver.setAcceptedUserId (::geteuid() + 1);
    ASSERT_TRUE (receiver.start().wasOk());

    EXPECT_FALSE (InterAppBroadcastSender (2000).sendTo (receiver.getSocketPath(), "Zelk QEL Control Panel exit"));
    EXPECT_TRUE (inbox.get().isEmpty());
}

TEST_F (BroadcastFolderTest, deadAndStuckReceiversArePassedOver)
{
    Inbox inbox;
    InterAppBroadcastReceiver live (inbox.handler(), InterAppBroadcastReceiver::Delivery::receiverThread);
    ASSERT_TRUE (live.start().wasOk());

    // Names sort before the live receiver's, so the sender meets them first.
    const auto deadName = juce::String (endedProcessId()) + "-dead.sock";
    ::close (makeRawSocket (deadName, false));
    // "0-" and "1-" sort before any name starting with a larger process id, because '-' sorts
    // below the digits.
    const int refusing = makeRawSocket ("1-refusing.sock", false);
    const int stuck = makeRawSocket ("0-stuck.sock", true);

    // The 200 ms time-out keeps the wait on the stuck socket short; only the live receiver
    // confirms.
    EXPECT_EQ (broadcastFromOtherProcess ("Zelk QEL control change", 200), 1);
    EXPECT_EQ (inbox.get(), juce::StringArray ("Zelk QEL control change"));

    EXPECT_FALSE (juce::File (folder + "/" + deadName).exists()) << "the socket of an ended process is removed";
    EXPECT_TRUE (juce::File (folder + "/1-refusing.sock").exists()) << "a live process keeps its socket";

    // The stuck socket takes the connection but never answers, so the send fails when its 100 ms
    // run out.
    EXPECT_FALSE (InterAppBroadcastSender (100).sendTo (folder + "/0-stuck.sock", "x"));
    ::close (refusing);
    ::close (stuck);
}

TEST_F (BroadcastFolderTest, folderOpenToOthersOrNotADirectoryIsRefused)
{
    Inbox inbox;
    InterAppBroadcastReceiver receiver (inbox.handler(), InterAppBroadcastReceiver::Delivery::receiverThread);

    // Group and other permissions make start fail, and a sender then confirms with no receiver at
    // all.
    ASSERT_EQ (::chmod (folder.toRawUTF8(), 0755), 0);
    auto result = receiver.start();
    EXPECT_TRUE (result.failed());
    EXPECT_TRUE (result.getErrorMessage().contains ("open to other users")) << result.getErrorMessage();
    EXPECT_EQ (InterAppBroadcastSender (100).broadcast ("x"), 0);

    ASSERT_EQ (::chmod (folder.toRawUTF8(), 0700), 0);
    const auto link = folder + "/link";
    ASSERT_EQ (::mkdir ((folder + "/real").toRawUTF8(), 0700), 0);
    // A symbolic link to a real directory is refused as not a directory, so the check does not
    // follow links.
    ASSERT_EQ (::symlink ((folder + "/real").toRawUTF8(), link.toRawUTF8()), 0);
    ::setenv (InterAppBroadcastFolder::overrideVariable, link.toRawUTF8(), 1);
    // The same receiver is started again after its failed start.
    result = receiver.start();
    EXPECT_TRUE (result.getErrorMessage().contains ("is not a directory")) << result.getErrorMessage();

    // A missing folder is created private to the user.
    const auto fresh = folder + "/fresh";
    ::setenv (InterAppBroadcastFolder::overrideVariable, fresh.toRawUTF8(), 1);
    ASSERT_TRUE (receiver.start().wasOk());
    struct stat info
    {};
    ASSERT_EQ (::stat (fresh.toRawUTF8(), &info), 0);
    EXPECT_EQ (info.st_mode & 0777, 0700u);
}

TEST_F (BroadcastFolderTest, socketPathTooLongForAnAddressIsRefused)
{
    // A hundred extra characters make the socket path longer than sockaddr_un's sun_path can hold.
    const auto deepFolder = folder + "/" + juce::String::repeatedString ("d", 100);
    ASSERT_EQ (::mkdir (deepFolder.toRawUTF8(), 0700), 0);
    ::setenv (InterAppBroadcastFolder::overrideVariable, deepFolder.toRawUTF8(), 1);

    Inbox inbox;
    InterAppBroadcastReceiver receiver (inbox.handler(), InterAppBroadcastReceiver::Delivery::receiverThread);
    const auto started = receiver.start();
    EXPECT_TRUE (started.failed());
    EXPECT_EQ (started.getErrorMessage(), "The broadcast folder path is too long for a socket: " + deepFolder);
    EXPECT_FALSE (receiver.isRunning());
    EXPECT_FALSE (InterAppBroadcastSender (500).sendTo (deepFolder + "/1-0.sock", "text"));
}

TEST_F (BroadcastFolderTest, textReachesTheMessageThread)
{
    // The GUI initialiser creates the message manager. By default the receiver hands texts to the
    // message thread, which is this thread.
    juce::ScopedJuceInitialiser_GUI messageManager;
    juce::StringArray texts;
    bool onMessageThread = false;

    InterAppBroadcastReceiver receiver ([&] (const juce::String& text) {
        onMessageThread = juce::MessageManager::getInstance()->isThisTheMessageThread();
        texts.add (text);
    });
    ASSERT_TRUE (receiver.start().wasOk());

    // The sender is already answered when it returns, before the handler has run, so the handler's
    // texts still need pumping below.
    EXPECT_EQ (broadcastFromOtherProcess ("Zelk QEL Control Panel exit"), 1);

    zelk::test::pumpUntil ([&] { return ! texts.isEmpty(); }, std::chrono::seconds (5));
    EXPECT_EQ (texts, juce::StringArray ("Zelk QEL Control Panel exit"));
    EXPECT_TRUE (onMessageThread);
}

// The texts for the taker are answered once it has taken them on the message thread; one that
// it does not take (one the program can no longer act on) leaves its sender unanswered, so that
// the sender can try again. Other texts still go to the handler.
TEST_F (BroadcastFolderTest, aTextNotTakenOnTheMessageThreadLeavesItsSenderUnanswered)
{
    juce::ScopedJuceInitialiser_GUI messageManager;
    juce::StringArray offered, handled;
    bool taking = false;

    InterAppBroadcastReceiver receiver ([&] (const juce::String& text) { handled.add (text); });
    // Texts starting with "App/" go to the taker on the message thread, and its return value
    // decides whether the sender is answered.
    receiver.setTaker (
        [&] (const juce::String& text) {
            offered.add (text);
            return taking;
        },
        "App/");
    ASSERT_TRUE (receiver.start().wasOk());

    // While the taker declines, no receiver confirms.
    EXPECT_EQ (broadcastWhilePumping ("App/show"), 0);
    taking = true;
    EXPECT_EQ (broadcastWhilePumping ("App/show again"), 1);
    // Without the "App/" prefix the text goes to the handler and is confirmed as usual.
    EXPECT_EQ (broadcastWhilePumping ("App change"), 1);
    // The handler runs later on the message thread, so the loop is pumped again before checking.
    zelk::test::pumpUntil ([&] { return ! handled.isEmpty(); }, std::chrono::seconds (5));
    EXPECT_EQ (offered, juce::StringArray ("App/show", "App/show again"));
    EXPECT_EQ (handled, juce::StringArray ("App change"));
}
