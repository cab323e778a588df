// Start-up cost of zelkqel commands against the simulated driver, beside a floor program that
// makes the same driver calls directly, the two run in turn. Prints per command the median
// wall time, the median CPU time (user + system, steadier than wall time on a busy machine)
// and the page faults of one run, each beside the floor's with their ratio, and the number
// of driver calls each run made (from the simulator's journal). Not a test.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "SimControl.h"

namespace
{
// Keeps everything before the last slash, so "/a/b/zelkqel" gives "/a/b". A path with no slash
// comes back whole, because `find_last_of` returns npos.
std::string folderOf (const std::string& path)
{
    return path.substr (0, path.find_last_of ('/'));
}

std::string executableFolder()
{
    char path[4096] = {};
    // `readlink` does not write a terminating null, so the string is built from the returned
    // length, and one byte is held back. A failure falls back to the current folder.
    const auto n = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
    return n > 0 ? folderOf (std::string (path, (size_t) n)) : std::string (".");
}

// The cost of one child run, as measured by `runOnce`.
struct Run
{
    double wallMs = 0, cpuMs = 0;
    long pageFaults = 0;
};

double milliseconds (const timeval& t)
{
    // Example: 1 s and 500 us gives 1000.5 ms.
    return (double) t.tv_sec * 1000.0 + (double) t.tv_usec / 1000.0;
}

// Runs a program with its output discarded; returns its wall time, CPU time and page faults.
Run runOnce (const std::vector<std::string>& args)
{
    // `execv` needs a null-terminated array of `char*`. The strings in `args` outlive the call, so
    // pointing at their buffers is enough.
    std::vector<char*> argv;
    for (auto& a : args)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    // The clock starts before `fork`, so wall time covers fork, exec, the program's run and the
    // wait.
    const auto start = std::chrono::steady_clock::now();
    const auto pid = ::fork();
    if (pid == 0)
    {
        // The child sends its stdout and stderr to /dev/null so that printing does not enter the
        // figures. If `execv` returns, `_exit` ends the child without flushing stdio buffers
        // copied from the parent.
        const int devNull = ::open ("/dev/null", O_WRONLY);
        ::dup2 (devNull, 1);
        ::dup2 (devNull, 2);
        ::execv (argv[0], argv.data());
        ::_exit (127);
    }
    int status = 0;
    // `wait4` fills `usage` with this child's own resource use, so CPU time and faults belong to
    // this one run alone.
    rusage usage {};
    ::wait4 (pid, &status, 0, &usage);
    const auto end = std::chrono::steady_clock::now();

    // A failed run is only warned about. Its figures still count toward the medians, and the raw
    // wait status is printed.
    if (! WIFEXITED (status) || WEXITSTATUS (status) != 0)
        std::fprintf (stderr, "warning: %s exited with status %d\n", args[0].c_str(), status);

    Run run;
    run.wallMs = std::chrono::duration<double, std::milli> (end - start).count();
    run.cpuMs = milliseconds (usage.ru_utime) + milliseconds (usage.ru_stime);
    // Minor and major faults are added into a single count.
    run.pageFaults = usage.ru_minflt + usage.ru_majflt;
    return run;
}

// Takes its input by value, so sorting leaves the caller's vector untouched. An even count
// averages the middle two, so {1, 2, 3, 4} gives 2.5.
double median (std::vector<double> values)
{
    std::sort (values.begin(), values.end());
    const auto n = values.size();
    return n % 2 == 1 ? values[n / 2] : (values[n / 2 - 1] + values[n / 2]) / 2.0;
}

size_t countCalls (qelsim::SimControl& sim, const std::vector<std::string>& args)
{
    // The journal is cleared and read around a single untimed run, so the count covers that run
    // alone, with every entry counted whatever process wrote it.
    sim.clearJournal();
    runOnce (args);
    std::vector<qelsim::SimJournalEntry> entries;
    sim.readJournal (entries);
    return entries.size();
}

// `field` is a pointer to a member of `Run`, which lets one helper take the median of wall time,
// CPU time or the `long` page-fault count.
template <typename Field>
double medianOf (const std::vector<Run>& runs, Field field)
{
    std::vector<double> values;
    for (auto& run : runs)
        values.push_back ((double) (run.*field));
    return median (values);
}
}

int main (int argc, char** argv)
{
    // A run count of zero or non-numeric text becomes 1. With no arguments, 50 runs are made, and
    // the binaries are looked for beside this program.
    const int runs = argc > 1 ? std::max (1, std::atoi (argv[1])) : 50;
    const auto bin = argc > 2 ? std::string (argv[2]) : executableFolder();

    // `mkdtemp` replaces the X's in place, so the buffer then holds the created folder's name.
    char stateTemplate[] = "/tmp/zelkqel-bench-XXXXXX";
    if (::mkdtemp (stateTemplate) == nullptr)
        return 1;
    const std::string state = stateTemplate;
    // The environment is set before any child is forked, so zelkqel, the floor and `sim` all share
    // one simulator state and one broadcast folder.
    const auto broadcast = state + "/broadcast";
    ::mkdir (broadcast.c_str(), 0700);
    ::setenv ("ZELKQEL_SIM_HOME", (state + "/sim").c_str(), 1);
    ::setenv ("ZELKQEL_BROADCAST_DIR", broadcast.c_str(), 1);

    qelsim::SimControl sim (state + "/sim");
    // The default unit is plugged once and stays plugged for every run of every command.
    if (auto result = sim.plug ("default"); ! result.ok())
    {
        std::fprintf (stderr, "cannot plug the default unit: %s\n", result.error.c_str());
        return 1;
    }

    const auto program = bin + "/zelkqel";
    const auto floor = bin + "/cli_bench_floor";
    const auto driver = bin + "/zelkqelapi_x64.so";

    struct Command
    {
        const char* name;
        std::vector<std::string> args;
        std::vector<std::string> floorArgs;
    };
    const Command commands[] = {
        { "mic --slot=1 --input=1 --gain=10", { program, "mic", "--slot=1", "--input=1", "--gain=10" }, { floor, driver, "mic" } },
        { "device", { program, "device" }, { floor, driver, "device" } },
        { "help", { program, "help" }, { floor, driver, "help" } },
    };

    std::printf ("%d runs each, zelkqel and the floor in turn; medians per run\n\n", runs);
    std::printf ("%-34s %21s %7s %21s %7s %11s %8s\n", "command", "wall: zelkqel  floor", "ratio", "CPU: zelkqel  floor",
                 "ratio", "page faults", "calls");

    for (auto& command : commands)
    {
        // Driver calls are counted in separate runs before timing starts, so clearing and reading
        // the journal adds nothing to the timed runs.
        const auto calls = countCalls (sim, command.args);
        const auto floorCalls = countCalls (sim, command.floorArgs);

        std::vector<Run> program, floorRuns;
        // zelkqel and the floor alternate, so a change in machine load during the loop falls on
        // both about equally.
        for (int i = 0; i < runs; ++i)
        {
            program.push_back (runOnce (command.args));
            floorRuns.push_back (runOnce (command.floorArgs));
        }

        // A ratio above 1 means zelkqel costs more than the floor for the same driver calls.
        const auto wall = medianOf (program, &Run::wallMs), floorWall = medianOf (floorRuns, &Run::wallMs);
        const auto cpu = medianOf (program, &Run::cpuMs), floorCpu = medianOf (floorRuns, &Run::cpuMs);
        const auto faults = medianOf (program, &Run::pageFaults), floorFaults = medianOf (floorRuns, &Run::pageFaults);
        std::printf ("%-34s %7.2f ms %7.2f ms %6.2fx %7.2f ms %7.2f ms %6.2fx %5.0f / %-5.0f %3zu / %zu\n", command.name,
                     wall, floorWall, wall / floorWall, cpu, floorCpu, cpu / floorCpu, faults, floorFaults, calls,
                     floorCalls);
    }

    // The state folder is removed through the shell. The exit status is 1 when removal fails, even
    // though every figure has been printed.
    std::string remove = "rm -rf '" + state + "'";
    return std::system (remove.c_str()) == 0 ? 0 : 1;
}
