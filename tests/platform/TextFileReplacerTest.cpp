/*
 * Checks the writer that replaces a file's content or, for pipes, terminals and open descriptors,
 * writes into them where they stand. For regular files it goes through a hidden temporary beside
 * the target, so a failed or killed write leaves the old content, and a later write clears
 * temporaries whose process is gone. Links are followed to the file they name, and a replaced file
 * keeps its mode. Text goes out with CR LF line ends. Pipes fail quickly with a named reason when
 * nobody reads, unless the caller says it may wait.
 */
#include "TextFileReplacer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <fstream>
#include <poll.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
class TextFileReplacerTest : public testing::Test
{
protected:
    // Names an entry of the test's folder without creating it.
    juce::File file (const std::string& name) const { return juce::File ((folder / name).string()); }

    // Every entry of a folder, hidden ones too.
    static juce::StringArray entries (const juce::File& dir)
    {
        juce::StringArray names;
        for (auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        // Case-sensitive sort, so listings compare in a fixed order.
        names.sort (false);
        return names;
    }

    // lstat reports a link as a link rather than its target; if it fails, the zeroed struct gives
    // mode 0, which fails every check on type or bits.
    static mode_t modeOf (const juce::File& f)
    {
        struct stat info
        {};
        ::lstat (f.getFullPathName().toRawUTF8(), &info);
        return info.st_mode;
    }

    zelk::test::TemporaryFolder folder { "replace" };
};

/** A pseudo-terminal: the writer's end is a character device of this user under /dev/pts. */
struct Terminal
{
    // Each step needs the one before it; if any fails, device stays empty and terminalEnd stays
    // -1, which the test asserts against.
    Terminal()
    {
        controller = ::posix_openpt (O_RDWR | O_NOCTTY | O_CLOEXEC);
        if (controller >= 0 && ::grantpt (controller) == 0 && ::unlockpt (controller) == 0)
            device = ::ptsname (controller);
        // Held open, so what is written stays readable after the writer closes its end.
        if (! device.empty())
            terminalEnd = ::open (device.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    }

    ~Terminal()
    {
        if (terminalEnd >= 0)
            ::close (terminalEnd);
        if (controller >= 0)
            ::close (controller);
    }

    // Polls without blocking until expected bytes have arrived or waitUntil gives up, and returns
    // whatever came, so a short result fails the comparison instead of hanging.
    std::string read (size_t expected) const
    {
        std::string received;
        zelk::test::waitUntil ([&] {
            pollfd ready { controller, POLLIN, 0 };
            char buffer[256];
            if (::poll (&ready, 1, 0) == 1)
                if (const auto n = ::read (controller, buffer, sizeof (buffer)); n > 0)
                    received.append (buffer, (size_t) n);
            return received.size() >= expected;
        });
        return received;
    }

    int controller = -1, terminalEnd = -1;
    std::string device;
};

TEST_F (TextFileReplacerTest, KeepsTheModeOfTheReplacedFile)
{
    // 0444 shows that a read-only target is still replaced and stays read-only.
    for (const mode_t mode : { 0600, 0640, 0444 })
    {
        const auto target = file ("mode-" + std::to_string (mode));
        ASSERT_TRUE (target.replaceWithText ("old"));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), mode), 0);

        ASSERT_TRUE (TextFileReplacer::replaceWithText (target, "new").wasOk());
        EXPECT_EQ (target.loadFileAsString(), "new");
        EXPECT_EQ (modeOf (target) & 07777, mode);
    }

    // A new file gets what the user's mask allows.
    const auto previousMask = ::umask (027);
    const auto fresh = file ("fresh");
    EXPECT_TRUE (TextFileReplacer::replaceWithText (fresh, "x").wasOk());
    ::umask (previousMask);
    // With mask 027 set while the file is made, group write and every bit for others are cleared,
    // giving 0640.
    EXPECT_EQ (modeOf (fresh) & 07777, 0640u);
}

TEST_F (TextFileReplacerTest, WritesTheFileALinkPointsToInItsOwnFolder)
{
    const auto real = juce::File (folder.string()).getChildFile ("elsewhere/real.qelsession");
    ASSERT_TRUE (real.getParentDirectory().createDirectory());
    ASSERT_TRUE (real.replaceWithText ("old"));
    ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0600), 0);

    // A chain of two links, one relative and one absolute.
    const auto link = file ("link.qelsession");
    const auto chain = file ("chain.qelsession");
    // The relative target is resolved from the link's folder, so it reaches
    // elsewhere/real.qelsession.
    ASSERT_EQ (::symlink ("elsewhere/real.qelsession", link.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (link.getFullPathName().toRawUTF8(), chain.getFullPathName().toRawUTF8()), 0);

    // Writing through chain follows both links to the real file.
    ASSERT_TRUE (TextFileReplacer::replaceWithText (chain, "new").wasOk());

    EXPECT_TRUE (S_ISLNK (modeOf (link)));
    EXPECT_TRUE (S_ISLNK (modeOf (chain)));
    EXPECT_EQ (real.loadFileAsString(), "new");
    EXPECT_EQ (modeOf (real) & 07777, 0600u);
    // The real file's folder holds only that file afterwards, so no temporary is left, and neither
    // link became a regular file.
    EXPECT_EQ (entries (real.getParentDirectory()), juce::StringArray ("real.qelsession"));
    EXPECT_EQ (entries (juce::File (folder.string())), juce::StringArray ("chain.qelsession", "elsewhere", "link.qelsession"));

    // A link to a file that does not exist yet creates that file.
    const auto dangling = file ("dangling");
    // The link points at a name not yet present in elsewhere.
    ASSERT_EQ (::symlink ("elsewhere/new.qelsession", dangling.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (TextFileReplacer::replaceWithText (dangling, "made").wasOk());
    EXPECT_EQ (real.getSiblingFile ("new.qelsession").loadFileAsString(), "made");
    EXPECT_TRUE (S_ISLNK (modeOf (dangling)));

    // A loop of links is refused.
    const auto loop = file ("loop");
    ASSERT_EQ (::symlink ("loop", loop.getFullPathName().toRawUTF8()), 0);
    // A link to itself never resolves, so the write fails instead of looping.
    EXPECT_TRUE (TextFileReplacer::replaceWithText (loop, "x").failed());
}

TEST_F (TextFileReplacerTest, APipeOrATerminalIsWrittenWhereItIsAndNeverReplaced)
{
    const juce::File dir (folder.string());
    const auto pipe = file ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto pipeLink = file ("pipe-link.qelsession");
    ASSERT_EQ (::symlink ("pipe", pipeLink.getFullPathName().toRawUTF8()), 0);

    for (const auto& target : { pipe, pipeLink })
    {
        // readPipe starts a reader before the write, which without mayBeWaitedFor needs a reader
        // already present.
        auto received = zelk::test::readPipe (pipe.getFullPathName().toStdString());
        ASSERT_TRUE (TextFileReplacer::replaceWithText (target, "<a>\n</a>\n").wasOk()) << target.getFileName();
        // Each \n goes out as \r\n.
        EXPECT_EQ (received.get(), "<a>\r\n</a>\r\n");
        EXPECT_TRUE (S_ISFIFO (modeOf (pipe)));
        EXPECT_TRUE (S_ISLNK (modeOf (pipeLink)));
        // No temporary appears beside a pipe, and neither the fifo nor the link is replaced.
        EXPECT_EQ (entries (dir), juce::StringArray ("pipe", "pipe-link.qelsession"));
    }

    // A reader that goes away fails the write; it does not end the writing process. (A writer
    // that may wait opens the pipe when the reader comes.)
    auto gone = std::async (std::launch::async, [path = pipe.getFullPathName().toStdString()] {
        ::close (::open (path.c_str(), O_RDONLY | O_CLOEXEC));
    });
    // 1 << 20 is 1048576 bytes, more than the pipe holds, so the writer is still writing when the
    // reader closes and gets EPIPE as an error rather than being ended by SIGPIPE.
    const auto broken = TextFileReplacer::replaceWithText (pipeLink, juce::String::repeatedString ("x", 1 << 20),
                                                           TextFileReplacer::PipeReader::mayBeWaitedFor);
    gone.get();
    EXPECT_TRUE (broken.getErrorMessage().endsWith (std::strerror (EPIPE))) << broken.getErrorMessage();
    EXPECT_TRUE (S_ISFIFO (modeOf (pipe)));

    // A link to a terminal, as a settings file linked to a device would be.
    Terminal terminal;
    ASSERT_GE (terminal.terminalEnd, 0);
    const auto terminalLink = file ("settings.xml");
    ASSERT_EQ (::symlink (terminal.device.c_str(), terminalLink.getFullPathName().toRawUTF8()), 0);
    // replaceWithData writes the 8 bytes as given, with no line-end change.
    ASSERT_TRUE (TextFileReplacer::replaceWithData (terminalLink, "settings", 8).wasOk());
    EXPECT_EQ (terminal.read (8), "settings");
    // The device stays a character device and the link stays a link.
    EXPECT_TRUE (S_ISCHR (modeOf (juce::File (terminal.device))));
    EXPECT_TRUE (S_ISLNK (modeOf (terminalLink)));
}

TEST_F (TextFileReplacerTest, APipeThatNoProgramReadsFailsAtOnceUnlessTheCallerMayWait)
{
    const juce::File dir (folder.string());
    const auto pipe = file ("pipe.qelsession");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto pipeLink = file ("settings.xml");
    ASSERT_EQ (::symlink ("pipe.qelsession", pipeLink.getFullPathName().toRawUTF8()), 0);
    const auto path = pipe.getFullPathName().toStdString();
    const auto secondsSince = [] (std::chrono::steady_clock::time_point start) {
        return std::chrono::duration<double> (std::chrono::steady_clock::now() - start).count();
    };
    // 1048576 bytes, more than the pipe holds, so the write cannot finish unless a reader takes
    // data.
    const auto big = juce::String::repeatedString ("x", 1 << 20);

    // No reader: the message names the file as it was given, and the pipe stays.
    for (const auto& target : { pipe, pipeLink })
    {
        const auto start = std::chrono::steady_clock::now();
        // Without a reader the open does not wait, and the message names the path the caller
        // passed, link or fifo.
        const auto result = TextFileReplacer::replaceWithText (target, "<a/>");
        EXPECT_LT (secondsSince (start), 1.0);
        EXPECT_EQ (result.getErrorMessage(), "Unable to write " + target.getFullPathName() + ": no program is reading from this pipe");
        EXPECT_TRUE (S_ISFIFO (modeOf (pipe)));
        EXPECT_EQ (entries (dir), juce::StringArray ("pipe.qelsession", "settings.xml"));
    }

    // A reader that takes nothing fails the write after 2 s.
    {
        // O_NONBLOCK lets this open return at once; the reader stays open but never reads.
        const int idle = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE (idle, 0);
        const auto start = std::chrono::steady_clock::now();
        const auto result = TextFileReplacer::replaceWithText (pipeLink, big);
        const auto seconds = secondsSince (start);
        ::close (idle);
        // The stall limit is 2 s; 1.9 leaves room for clock granularity and 10 bounds a hang.
        EXPECT_GE (seconds, 1.9);
        EXPECT_LT (seconds, 10.0);
        EXPECT_EQ (result.getErrorMessage(),
                   "Unable to write " + pipeLink.getFullPathName() + ": the program reading from this pipe has taken no data for 2 seconds");
    }

    // A reader that goes away once the pipe is full fails the write too.
    {
        const int leaving = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE (leaving, 0);
        auto gone = std::async (std::launch::async, [leaving] {
            // F_GETPIPE_SZ gives the pipe's capacity; once FIONREAD shows that many bytes waiting,
            // the pipe is full and the close makes the writer's next write fail with EPIPE.
            const int capacity = ::fcntl (leaving, F_GETPIPE_SZ);
            zelk::test::waitUntil ([&] {
                int waiting = 0;
                return ::ioctl (leaving, FIONREAD, &waiting) == 0 && waiting >= capacity;
            });
            ::close (leaving);
        });
        const auto result = TextFileReplacer::replaceWithText (pipe, big);
        gone.get();
        // This write goes to the fifo directly, so the message names the fifo's path.
        EXPECT_EQ (result.getErrorMessage(), "Unable to write " + pipe.getFullPathName() + ": " + juce::String (std::strerror (EPIPE)));
    }

    // A caller that may wait writes once a reader comes: the writer is asleep in the pipe's
    // open when the reader opens it.
    std::atomic<pid_t> writerThread { 0 };
    auto written = std::async (std::launch::async, [&] {
        // The kernel thread id names the writer's entry under /proc/self/task.
        writerThread = (pid_t)::syscall (SYS_gettid);
        return TextFileReplacer::replaceWithText (pipeLink, "<a/>", TextFileReplacer::PipeReader::mayBeWaitedFor);
    });
    EXPECT_TRUE (zelk::test::waitUntil ([&] {
        // The state follows the last ") ", since the command name in parentheses may itself hold
        // spaces or parentheses; S means the thread is asleep.
        std::ifstream stat ("/proc/self/task/" + std::to_string (writerThread.load()) + "/stat");
        std::string line;
        std::getline (stat, line);
        const auto end = line.rfind (") ");
        // writerThread still 0 means the thread has not recorded its id yet, so the check keeps
        // waiting.
        return writerThread != 0 && end != std::string::npos && line.compare (end + 2, 1, "S") == 0;
    }));
    // Opening a reader wakes the waiting open, and the write then goes through.
    auto received = zelk::test::readPipe (path);
    EXPECT_TRUE (written.get().wasOk());
    EXPECT_EQ (received.get(), "<a/>");
    EXPECT_TRUE (S_ISLNK (modeOf (pipeLink)));
}

TEST_F (TextFileReplacerTest, ADescriptorNamedByPathIsWrittenAsItStands)
{
    // Standard output on a pipe: /dev/stdout leads to a descriptor, not to a file name.
    int ends[2];
    ASSERT_EQ (::pipe (ends), 0);
    // The child points its standard output at the pipe, so /dev/stdout leads to a pipe descriptor
    // that must be written, not replaced.
    const auto writer = ::fork();
    ASSERT_GE (writer, 0);
    if (writer == 0)
    {
        ::dup2 (ends[1], STDOUT_FILENO);
        ::close (ends[0]);
        ::close (ends[1]);
        ::_exit (TextFileReplacer::replaceWithData (juce::File ("/dev/stdout"), "to the pipe", 11).wasOk() ? 0 : 1);
    }
    ::close (ends[1]);
    std::string received;
    char buffer[64];
    // The parent closed its write end, so read returns 0 once the child exits and the loop ends.
    for (ssize_t n; (n = ::read (ends[0], buffer, sizeof (buffer))) > 0;)
        received.append (buffer, (size_t) n);
    ::close (ends[0]);
    int status = -1;
    ASSERT_EQ (::waitpid (writer, &status, 0), writer);
    // Status 0 means a normal exit with code 0, so the child's write succeeded.
    EXPECT_EQ (status, 0);
    EXPECT_EQ (received, "to the pipe");

    // A file opened for appending, as `>> log` opens it: appended to, the same file afterwards.
    const auto log = file ("log");
    ASSERT_TRUE (log.replaceWithText ("first "));
    struct stat before
    {};
    ASSERT_EQ (::stat (log.getFullPathName().toRawUTF8(), &before), 0);
    // O_APPEND on this descriptor makes each write land at the end.
    const int appending = ::open (log.getFullPathName().toRawUTF8(), O_WRONLY | O_APPEND | O_CLOEXEC);
    ASSERT_GE (appending, 0);
    // Both spellings of the descriptor path write through the open descriptor: two writes of "x"
    // after "first " give "first xx" in the same inode.
    for (const auto& name : { "/dev/fd/", "/proc/self/fd/" })
        EXPECT_TRUE (TextFileReplacer::replaceWithData (juce::File (name + std::to_string (appending)), "x", 1).wasOk()) << name;
    ::close (appending);

    struct stat after
    {};
    ASSERT_EQ (::stat (log.getFullPathName().toRawUTF8(), &after), 0);
    EXPECT_EQ (after.st_ino, before.st_ino);
    EXPECT_EQ (log.loadFileAsString(), "first xx");
}

TEST_F (TextFileReplacerTest, AFolderIsRefusedAndKept)
{
    const juce::File dir (folder.string());
    const auto inner = file ("session.qelsession");
    ASSERT_TRUE (inner.createDirectory());
    ASSERT_TRUE (inner.getChildFile ("inside").replaceWithText ("kept"));
    const auto link = file ("link.qelsession");
    ASSERT_EQ (::symlink ("session.qelsession", link.getFullPathName().toRawUTF8()), 0);

    // The folder and a link to it are both refused with the same message, and the folder's content
    // is untouched.
    for (const auto& target : { inner, link })
    {
        const auto result = TextFileReplacer::replaceWithText (target, "x");
        EXPECT_EQ (result.getErrorMessage(), "Unable to write " + target.getFullPathName() + ": it is a folder");
        EXPECT_TRUE (inner.isDirectory());
        EXPECT_EQ (inner.getChildFile ("inside").loadFileAsString(), "kept");
        EXPECT_EQ (entries (dir), juce::StringArray ("link.qelsession", "session.qelsession"));
    }
}

TEST_F (TextFileReplacerTest, AKilledWritersTemporaryIsRemovedByTheNextWrite)
{
    const auto target = file ("out.json");
    ASSERT_TRUE (target.replaceWithText ("old"));

    // The writer is killed by the file-size limit's signal in the middle of its write.
    const auto writer = ::fork();
    ASSERT_GE (writer, 0);
    if (writer == 0)
    {
        // The default SIGXFSZ action kills the child when it writes past 1000 bytes, partway into
        // the 20000-byte write.
        std::signal (SIGXFSZ, SIG_DFL);
        rlimit limited { 1000, 1000 };
        ::setrlimit (RLIMIT_FSIZE, &limited);
        TextFileReplacer::replaceWithText (target, juce::String::repeatedString ("x", 20000));
        ::_exit (0);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (writer, &status, 0), writer);
    ASSERT_TRUE (WIFSIGNALED (status));
    EXPECT_EQ (target.loadFileAsString(), "old");
    // Two entries: out.json and the temporary the killed writer left behind.
    ASSERT_EQ (entries (juce::File (folder.string())).size(), 2) << entries (juce::File (folder.string())).joinIntoString (" ");

    // A temporary of a process that still runs (this one's parent) is another writer's: it stays.
    const auto running = file (".out.json." + std::to_string (::getppid()) + ".1234abcd.tmp");
    ASSERT_TRUE (running.replaceWithText ("busy"));

    // This write clears the dead writer's temporary and keeps the running process's one, as the
    // listing below checks.
    ASSERT_TRUE (TextFileReplacer::replaceWithText (target, "new").wasOk());
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (entries (juce::File (folder.string())), juce::StringArray (running.getFileName(), "out.json"));
}

TEST_F (TextFileReplacerTest, ShortWriteLeavesTheOldFileAndNoTemporary)
{
    ASSERT_TRUE (folder.isValid());
    const juce::File dir (folder.string());
    const auto target = dir.getChildFile ("out.json");
    ASSERT_TRUE (target.replaceWithText ("old"));

    ASSERT_TRUE (TextFileReplacer::replaceWithText (target, "a\nb\r\nc\n").wasOk());
    // Bare \n become \r\n while an existing \r\n is not doubled.
    EXPECT_EQ (target.loadFileAsString(), "a\r\nb\r\nc\r\n");

    // A file-size limit turns the write into a short one.
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit previous {};
    ::getrlimit (RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    // Only the soft limit drops to 1000; with SIGXFSZ ignored, a write past it returns an error
    // instead of killing the test.
    limited.rlim_cur = 1000;
    ::setrlimit (RLIMIT_FSIZE, &limited);

    const auto result = TextFileReplacer::replaceWithText (target, juce::String::repeatedString ("x", 20000));

    ::setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_TRUE (result.failed());
    EXPECT_EQ (target.loadFileAsString(), "a\r\nb\r\nc\r\n");
    // Visible files plus dot files: exactly one means out.json and no leftover temporary.
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*")
                   + dir.getNumberOfChildFiles (juce::File::findFiles, ".*"),
               1);

    // A target whose folder does not exist fails.
    EXPECT_TRUE (TextFileReplacer::replaceWithText (dir.getChildFile ("missing/out.json"), "x").failed());
}
} // namespace
