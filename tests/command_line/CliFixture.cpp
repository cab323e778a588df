/*
 * Runs the built zelkqel program as a child process against a per-test simulator. It captures
 * standard output as lines and standard error through a file, and reads the simulator's journal
 * back as text. SetUp creates the root, work, sim and broadcast folders and the SimControl, so
 * plug, run, start and controlSets all need it first. environment points the child at those same
 * folders. run and start share commandLine and pointersTo to build the execve arrays, and both run
 * the child in the work folder.
 */
#include "CliFixture.h"

#include <cerrno>
#include <csignal>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

// Strips the three-line banner. Output that does not start with it yields one marker line, so a
// missing banner fails a comparison instead of passing as a shorter body.
std::vector<std::string> CliRun::body() const
{
    if (lines.size() < 3 || lines[0] != "" || lines[1] != "Zelk QEL Command-Line Interface 4.3" || lines[2] != "")
        return { "<no banner>" };

    return { lines.begin() + 3, lines.end() };
}

// ZELK_BUILD_DIR takes precedence. Otherwise the result is two levels above the test executable,
// e.g. /b/bin/tests gives /b.
juce::File CliFixture::buildFolder()
{
    if (auto* dir = std::getenv ("ZELK_BUILD_DIR"))
        return juce::File (dir);
    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory().getParentDirectory();
}

juce::File CliFixture::programFile() { return buildFolder().getChildFile ("bin/zelkqel"); }

// ZELK_SOURCE_DIR at run time overrides the compiled-in ZELK_CLI_SOURCE_DIR.
juce::File CliFixture::scenarioFolder()
{
    const auto source = std::getenv ("ZELK_SOURCE_DIR");
    return juce::File (source != nullptr ? source : ZELK_CLI_SOURCE_DIR).getChildFile ("tests/command_line/scenarios");
}

void CliFixture::SetUp()
{
    ASSERT_TRUE (temporaryFolder.isValid());
    root = juce::File (temporaryFolder.string());
    work = root.getChildFile ("work");
    ASSERT_TRUE (work.createDirectory());
    ASSERT_TRUE (root.getChildFile ("sim").createDirectory());
    ASSERT_TRUE (root.getChildFile ("broadcast").createDirectory());
    // The broadcast folder is made accessible to its owner only, mode 0700.
    ASSERT_EQ (::chmod (root.getChildFile ("broadcast").getFullPathName().toRawUTF8(), 0700), 0);

    sim = std::make_unique<qelsim::SimControl> (root.getChildFile ("sim").getFullPathName().toStdString());
}

void CliFixture::TearDown() { sim.reset(); }

// Names starting with cli- become full paths, e.g. cli-t-a becomes
// <source>/tests/command_line/scenarios/cli-t-a.json. Other names pass to the simulator unchanged.
// Clearing the journal afterwards keeps plug's own traffic out of controlSets.
void CliFixture::plug (const std::string& scenario)
{
    auto name = scenario;
    if (scenario.rfind ("cli-", 0) == 0)
        name = scenarioFolder().getChildFile (juce::String (scenario) + ".json").getFullPathName().toStdString();

    const auto result = sim->plug (name);
    ASSERT_TRUE (result.ok()) << result.error;
    ASSERT_TRUE (sim->clearJournal().ok());
}

// The child environment is built from scratch. Nothing from the test runner's environment reaches
// the program except ASAN_OPTIONS when it is set.
std::vector<std::string> CliFixture::environment() const
{
    std::vector<std::string> env {
        "ZELKQEL_SIM_HOME=" + root.getChildFile ("sim").getFullPathName().toStdString(),
        "ZELKQEL_BROADCAST_DIR=" + root.getChildFile ("broadcast").getFullPathName().toStdString(),
        "HOME=" + root.getFullPathName().toStdString(),
        "PATH=/usr/bin:/bin",
        "ZELKQEL_CLOCK_CHANGE_DELAY_MS=0", // the pause after a clock change stays out of the tests
    };
    if (auto* asan = std::getenv ("ASAN_OPTIONS"))
        env.push_back (std::string ("ASAN_OPTIONS=") + asan);
    return env;
}

namespace
{
/** Pointers to the strings for execve, ending in a null pointer. */
std::vector<char*> pointersTo (std::vector<std::string>& strings)
{
    // The pointers point into the given strings, so those strings must stay alive and unmodified
    // until execve runs.
    std::vector<char*> pointers;
    for (auto& s : strings)
        pointers.push_back (s.data());
    pointers.push_back (nullptr);
    return pointers;
}

/** The command line of a run: the program, through the shell when a prefix is given (e.g. to
    set a resource limit first), followed by the arguments. */
std::vector<std::string> commandLine (const std::string& exe, const juce::StringArray& args, const std::string& shellPrefix)
{
    std::vector<std::string> argv;
    // With a prefix, sh runs it and then execs the program, with $0 bound to exe and $@ to the
    // arguments appended after it.
    if (shellPrefix.empty())
        argv = { exe };
    else
        argv = { "/bin/sh", "-c", shellPrefix + " exec \"$0\" \"$@\"", exe };
    for (auto& a : args)
        argv.push_back (a.toStdString());
    return argv;
}
} // namespace

pid_t CliFixture::start (const juce::StringArray& args)
{
    // No shell prefix, so start always runs the built program directly.
    auto argv = commandLine (programFile().getFullPathName().toStdString(), args, {});
    auto env = environment();

    auto argp = pointersTo (argv);
    auto envp = pointersTo (env);

    const auto cwd = work.getFullPathName().toStdString();
    const auto pid = ::fork();
    if (pid == 0)
    {
        // Both output streams go to /dev/null. The pid is returned unreaped, so the caller must
        // waitpid on it. Status 127 marks a failed chdir or execve.
        const int nothing = ::open ("/dev/null", O_RDWR);
        ::dup2 (nothing, 1);
        ::dup2 (nothing, 2);
        if (::chdir (cwd.c_str()) != 0)
            ::_exit (127);
        ::execve (argp[0], argp.data(), envp.data());
        ::_exit (127);
    }
    return pid;
}

CliRun CliFixture::run (const juce::StringArray& args, const juce::File& program, const std::string& shellPrefix)
{
    // A default File means the built program.
    const auto exe = (program == juce::File() ? programFile() : program).getFullPathName().toStdString();

    auto argv = commandLine (exe, args, shellPrefix);
    auto env = environment();

    auto argp = pointersTo (argv);
    auto envp = pointersTo (env);

    const auto cwd = work.getFullPathName().toStdString();
    const auto errorPath = root.getChildFile ("stderr.txt").getFullPathName().toStdString();

    int pipeFds[2];
    // If the pipe cannot be created, the result is an empty CliRun with status -1.
    if (::pipe (pipeFds) != 0)
        return {};

    // The child keeps only fd 1 as a write end, and the parent then closes its own copy. read
    // therefore returns 0 once the child, and anything it started, stops holding standard output.
    const auto pid = ::fork();
    if (pid == 0)
    {
        ::dup2 (pipeFds[1], 1);
        // Truncated on each run, so errorOutput holds only this run's standard error.
        const int errorFile = ::open (errorPath.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
        ::dup2 (errorFile, 2);
        ::close (pipeFds[0]);
        ::close (pipeFds[1]);
        if (::chdir (cwd.c_str()) != 0)
            ::_exit (127);
        ::execve (argp[0], argp.data(), envp.data());
        ::_exit (127);
    }

    ::close (pipeFds[1]);
    CliRun result;
    std::string output;
    char buffer[4096];
    // The deadline is fixed once; each poll then waits only for the time still left.
    const auto deadline = std::chrono::steady_clock::now() + runLimit;

    for (;;)
    {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
        pollfd readable { pipeFds[0], POLLIN, 0 };
        // With no time left, poll is skipped and the zero is handled as a timeout.
        const int ready = left.count() > 0 ? ::poll (&readable, 1, (int) left.count()) : 0;

        // A signal interrupting poll restarts the wait with the remaining time.
        if (ready < 0 && errno == EINTR)
            continue;

        if (ready == 0)
        {
            // Only this child is killed, by its own id.
            ::kill (pid, SIGKILL);
            result.timedOut = true;
            break;
        }

        // End of file, or a read error, ends the loop.
        const auto n = ::read (pipeFds[0], buffer, sizeof (buffer));
        if (n <= 0)
            break;
        output.append (buffer, (size_t) n);
    }
    ::close (pipeFds[0]);

    // Reaps the child, including one just killed on timeout.
    int waitStatus = 0;
    ::waitpid (pid, &waitStatus, 0);

    // A child ended by a signal gets -1, which the exit-status expectation below reports.
    result.status = WIFEXITED (waitStatus) ? WEXITSTATUS (waitStatus) : -1;
    result.errorOutput = juce::File (errorPath).loadFileAsString().toStdString();
    EXPECT_FALSE (result.timedOut) << "still running after " << runLimit.count() << " ms: " << args.joinIntoString (" ");

    // Anything else is a crash or a sanitizer's finding (reported on standard error).
    EXPECT_TRUE (result.status == 0 || result.status == 252)
        << "exit status " << result.status << " for: " << args.joinIntoString (" ");

    // Splits on newline only, so a carriage return stays in its line. A trailing newline adds no
    // empty line, and a final piece without one is kept: "a\r\nb" gives "a\r" and "b".
    std::string line;
    for (char c : output)
    {
        if (c == '\n')
        {
            result.lines.push_back (line);
            line.clear();
        }
        else
        {
            line += c;
        }
    }
    if (! line.empty())
        result.lines.push_back (line);

    return result;
}

// Keeps only set requests. The unit id and selector become lowercase hex without leading zeros,
// the channel stays decimal, and the data is appended as given: unit 0xA1, selector 0x82, channel
// 10 and data 0a give "a1 82 10 0a".
std::vector<std::string> CliFixture::controlSets()
{
    std::vector<qelsim::SimJournalEntry> entries;
    // A failed read fails the test, but whatever entries were read are still formatted and
    // returned.
    EXPECT_TRUE (sim->readJournal (entries).ok());

    std::vector<std::string> sets;
    for (auto& e : entries)
    {
        if (e.entryPoint != "AudioControlRequestSet")
            continue;

        sets.push_back (juce::String::toHexString (e.unitId).toStdString() + " "
                        + juce::String::toHexString (e.selector).toStdString() + " "
                        + std::to_string (e.channel) + " " + e.data);
    }
    return sets;
}
