// The installer clean-up program run as an installer runs it, against stand-ins of the control
// panel that are children of this test (the program is told to look at those alone).
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <csignal>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <grp.h>
#include <iostream>
#include <map>
#include <spawn.h>
#include <sstream>
#include <string>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>
#include <vector>

extern char** environ;

namespace
{
namespace fs = std::filesystem;
using namespace std::chrono_literals;

const char* const controlPanelName = "Zelk QEL Control Panel";

std::string buildDir()
{
    return zelk::test::buildFolder().string();
}

fs::path standInProgram()
{
    return fs::path (buildDir()) / "test-programs/control-panel-stand-in" / controlPanelName;
}

/** How a stand-in ended, as its parent sees it. */
enum class End
{
    stillRunning,
    quitByItself,      ///< left its loop and exited with status 0 (the broadcast)
    endSessionRequest, ///< SIGTERM
    ended,             ///< SIGKILL
    otherwise
};

const char* describe (End end)
{
    switch (end)
    {
        case End::stillRunning: return "still running";
        case End::quitByItself: return "quit by itself";
        case End::endSessionRequest: return "ended by the end-of-session request";
        case End::ended: return "ended";
        case End::otherwise: return "ended otherwise";
    }
    // Reached only for a value outside the enumerators.
    return "";
}

// exitStatus stays -1 when the program could not be spawned or was ended by a signal; duration
// then stays zero or covers the whole wait.
struct CleanupRun
{
    int exitStatus = -1;
    std::string output;
    std::chrono::milliseconds duration {};
};

class InstallerCleanupTest : public ::testing::Test
{
protected:
    // The variables are inherited by every process this test starts, so each test gets its own
    // broadcast folder, its own parent pid for the clean-up to look under, and 100 ms pauses
    // unless a test unsets it.
    void SetUp() override
    {
        // An ASSERT in SetUp ends the test before its body runs.
        ASSERT_TRUE (folder.isValid());
        const auto broadcast = folder / "broadcast";
        ASSERT_EQ (::mkdir (broadcast.c_str(), 0700), 0);
        ::setenv ("ZELKQEL_BROADCAST_DIR", broadcast.c_str(), 1);
        ::setenv ("ZELKQEL_CLEANUP_PARENT_PID", std::to_string (::getpid()).c_str(), 1);
        ::setenv ("ZELKQEL_CLEANUP_PAUSE_MS", "100", 1);
    }

    // Only children not yet reaped by endOf remain in the list, so a reaped pid that may have been
    // reused is never signalled.
    void TearDown() override
    {
        for (auto pid : children)
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, nullptr, 0);
        }
    }

    /** A copy of the stand-in under another file name, in a folder of its own. */
    fs::path copyOfStandIn (const std::string& fileName)
    {
        // Each copy gets its own folder, so several copies may share one file name, as the cases
        // with the control panel's name do.
        const auto dir = folder / ("copy" + std::to_string (++copies));
        fs::create_directory (dir);
        const auto target = dir / fileName;
        fs::copy_file (standInProgram(), target);
        fs::permissions (target, fs::perms::owner_all | fs::perms::group_read | fs::perms::group_exec
                                     | fs::perms::others_read | fs::perms::others_exec);
        return target;
    }

    /** Starts a stand-in and waits until it is set up; runAs switches to another user first. */
    pid_t startStandIn (const fs::path& program, const char* mode, uid_t runAs = ::geteuid())
    {
        const auto ready = readyFolder() / ("ready" + std::to_string (++started));
        const std::string path = program.string(), readyPath = ready.string();
        // The argument array is built before fork, so the child does nothing between fork and
        // execve but drop its user.
        char* arguments[] { const_cast<char*> (path.c_str()), const_cast<char*> (mode),
                            const_cast<char*> (readyPath.c_str()), nullptr };
        const pid_t child = ::fork();

        if (child == 0)
        {
            // Groups and group ID are changed before the user ID, because after setuid the process
            // no longer has the right to change them; runAs is used as the group ID too.
            if (runAs != ::geteuid() && (::setgroups (0, nullptr) != 0 || ::setgid (runAs) != 0 || ::setuid (runAs) != 0))
                ::_exit (127);

            ::execve (path.c_str(), arguments, environ);
            ::_exit (127);
        }

        if (child > 0)
            children.push_back (child);

        // The wait also ends when the child has already exited (for instance with 127 after a
        // failed exec), so a failed start is reported without waiting out the whole limit.
        EXPECT_TRUE (zelk::test::waitUntil ([&] { return fs::exists (ready) || endOf (child) != End::stillRunning; }))
            << path << " " << mode << " did not get ready";
        EXPECT_EQ (endOf (child), End::stillRunning) << path << " " << mode;
        return child;
    }

    /** How the child ended so far (without waiting). */
    End endOf (pid_t pid)
    {
        // A child can be reaped only once, so its end is remembered for later calls.
        if (auto known = ends.find (pid); known != ends.end())
            return known->second;

        int status = 0;

        // WNOHANG returns 0 while the child runs; an error return is also taken as still running.
        if (::waitpid (pid, &status, WNOHANG) != pid)
            return End::stillRunning;

        // Exit status 0 maps to quitByItself, SIGTERM to endSessionRequest, SIGKILL to ended, and
        // any other exit code or signal to otherwise.
        const auto end = WIFEXITED (status) && WEXITSTATUS (status) == 0        ? End::quitByItself
                         : WIFSIGNALED (status) && WTERMSIG (status) == SIGTERM ? End::endSessionRequest
                         : WIFSIGNALED (status) && WTERMSIG (status) == SIGKILL ? End::ended
                                                                                : End::otherwise;
        ends[pid] = end;
        children.erase (std::remove (children.begin(), children.end(), pid), children.end());
        return end;
    }

    /** Waits until the child has ended (or the limit passed) and says how. */
    End waitForEnd (pid_t pid)
    {
        // waitUntil gives up after its limit; the second endOf then reports stillRunning.
        zelk::test::waitUntil ([&] { return endOf (pid) != End::stillRunning; });
        return endOf (pid);
    }

    CleanupRun runCleanup()
    {
        const auto program = buildDir() + "/bin/ZelkQELInstallerCleanup";
        const auto outputFile = (folder / "cleanup-output.txt").string();
        char* arguments[] { const_cast<char*> (program.c_str()), nullptr };
        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        // Only standard output goes to the file; standard error stays on the test's own output.
        posix_spawn_file_actions_addopen (&actions, 1, outputFile.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);

        CleanupRun run;
        const auto start = std::chrono::steady_clock::now();
        pid_t child = 0;

        if (::posix_spawn (&child, program.c_str(), &actions, nullptr, arguments, environ) == 0)
        {
            int status = 0;
            ::waitpid (child, &status, 0);
            run.duration = std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::steady_clock::now() - start);
            run.exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : -1;
        }

        posix_spawn_file_actions_destroy (&actions);
        // The output file is read even when spawning failed; a file that was never created reads
        // as empty text.
        std::ifstream stream (outputFile);
        std::stringstream text;
        text << stream.rdbuf();
        run.output = text.str();
        return run;
    }

    /** Where stand-ins leave their ready files: open to every user, for the one of another user. */
    fs::path readyFolder()
    {
        const auto dir = folder / "ready";

        if (! fs::exists (dir))
        {
            fs::create_directory (dir);
            fs::permissions (dir, fs::perms::all);
            // Other users may pass through the test folder but not list it, which is enough to
            // reach the open ready folder.
            fs::permissions (folder.path(), fs::perms::owner_all | fs::perms::group_exec | fs::perms::others_exec);
        }

        return dir;
    }

    zelk::test::TemporaryFolder folder { "zelk-cleanup" };
    std::vector<pid_t> children;
    std::map<pid_t, End> ends;
    // Counters that number the copy folders and the ready files.
    int copies = 0, started = 0;
};
}

// The listener exits with status 0 from inside its receiver, so it must be seen as quitByItself
// rather than signalled.
TEST_F (InstallerCleanupTest, controlPanelThatQuitsOnTheBroadcastIsNotSignalled)
{
    ::unsetenv ("ZELKQEL_CLEANUP_PAUSE_MS"); // the real pause: the stand-in has that long to quit
    const auto listener = startStandIn (standInProgram(), "listens");

    const auto run = runCleanup();

    EXPECT_EQ (run.exitStatus, 0);
    EXPECT_EQ (run.output, "");
    EXPECT_EQ (waitForEnd (listener), End::quitByItself) << describe (endOf (listener));
    std::cout << "clean-up with a control panel that quits on the broadcast: " << run.duration.count() << " ms\n";
}

TEST_F (InstallerCleanupTest, withNoControlPanelTheProgramEndsQuietlyAfterThePause)
{
    ::unsetenv ("ZELKQEL_CLEANUP_PAUSE_MS");
    // Only the name differs from the control panel's, by an added word, so the clean-up finds no
    // control panel and must leave this process alone.
    const auto other = startStandIn (copyOfStandIn ("Zelk QEL Control Panel Helper"), "deaf");

    const auto run = runCleanup();

    EXPECT_EQ (run.exitStatus, 0);
    EXPECT_EQ (run.output, "");
    // With the pause variable unset, the clean-up waits its full pause even when nothing answers.
    EXPECT_GE (run.duration, 500ms) << "the control panel is given its pause to quit";
    EXPECT_EQ (endOf (other), End::stillRunning);
    // Only one pause is made here; its length is measured, not asserted (the start-up of a
    // sanitised program on a busy machine varies by more than a pause).
    std::cout << "clean-up with no control panel: " << run.duration.count() << " ms\n";
}

TEST_F (InstallerCleanupTest, eachProcessEndsByTheStageItAnswersAndOtherNamesAreNeverTouched)
{
    struct Case
    {
        std::string fileName;
        const char* mode;
        bool removeExecutable;
        End expected;
    };

    const std::vector<Case> cases {
        { controlPanelName, "deaf", false, End::endSessionRequest },
        { controlPanelName, "stubborn", false, End::ended },
        { controlPanelName, "stubborn", true, End::ended }, // its executable was replaced meanwhile
        { "zelk qel control panel", "deaf", false, End::stillRunning },
        { "ZELK QEL CONTROL PANEL", "deaf", false, End::stillRunning },
        { "Zelk QEL Control Panel.exe", "deaf", false, End::stillRunning },
        { "Zelk QEL Control Panel ", "deaf", false, End::stillRunning },
        { "Zelk QEL Control Panel (deleted)", "deaf", false, End::stillRunning },
        { "Zelk QEL Control", "deaf", false, End::stillRunning },
    };

    std::vector<pid_t> processes;

    for (auto& c : cases)
    {
        const auto program = copyOfStandIn (c.fileName);
        processes.push_back (startStandIn (program, c.mode));

        // Deleting the file after the process is running leaves the process itself alive.
        if (c.removeExecutable)
            fs::remove (program);
    }

    const auto run = runCleanup();
    EXPECT_EQ (run.exitStatus, 0);
    EXPECT_EQ (run.output, "");

    for (size_t i = 0; i < cases.size(); ++i)
    {
        // Cases that must stay running are checked without waiting, since waitForEnd would spend
        // its whole limit on each of them.
        const auto end = cases[i].expected == End::stillRunning ? endOf (processes[i]) : waitForEnd (processes[i]);
        EXPECT_EQ (end, cases[i].expected) << "\"" << cases[i].fileName << "\" " << cases[i].mode
                                           << (cases[i].removeExecutable ? " (removed)" : "") << ": " << describe (end);
    }

    std::cout << "clean-up through all three stages (pauses shortened to 100 ms): " << run.duration.count() << " ms\n";
}

TEST_F (InstallerCleanupTest, controlPanelOfAnotherUserIsPassedOverSilently)
{
    // Only root can switch a child to another user in startStandIn.
    if (::geteuid() != 0)
        GTEST_SKIP() << "starting a process of another user needs root";

    const uid_t nobody = 65534;
    const auto others = startStandIn (copyOfStandIn (controlPanelName), "deaf", nobody);
    const auto own = startStandIn (copyOfStandIn (controlPanelName), "stubborn");

    const auto run = runCleanup();

    EXPECT_EQ (run.exitStatus, 0);
    // Empty output shows that skipping the other user's process is not reported.
    EXPECT_EQ (run.output, "");
    EXPECT_EQ (waitForEnd (own), End::ended);
    EXPECT_EQ (endOf (others), End::stillRunning);
}
