#include "SimulatedBench.h"

#include <spawn.h>
#include <sys/wait.h>

extern char** environ;

namespace
{
pid_t startRace (const char* field, int iterations)
{
    const std::string tool = std::string (ZELK_LIBRARY_TEST_BIN) + "/register_race";
    const std::string library = std::string (ZELK_LIBRARY_TEST_BIN) + "/ZelkQELInterface.so";
    const std::string count = std::to_string (iterations);
    char* arguments[] { const_cast<char*> (tool.c_str()), const_cast<char*> (library.c_str()),
                        const_cast<char*> (field), const_cast<char*> (count.c_str()), nullptr };
    pid_t child = 0;
    EXPECT_EQ (::posix_spawn (&child, tool.c_str(), nullptr, nullptr, arguments, environ), 0);
    return child;
}

int exitStatusOf (pid_t child)
{
    int status = -1;
    ::waitpid (child, &status, 0);
    return WIFEXITED (status) ? WEXITSTATUS (status) : -1;
}
} // namespace

// Two programs change different fields of the QEL-C power register at the same time; each
// reads its field back before and after every change. Without one lock across the programs
// each one's read-modify-write undoes the other's changes.
TEST (InterfaceLibraryConcurrency, twoProgramsChangingOneRegisterUndoNothing)
{
    SimulatedBench bench;
    bench.plug ("default");

    const int iterations = 60;
    const auto fiveVolt = startRace ("5v", iterations);
    const auto millivolts = startRace ("mv", iterations);

    EXPECT_EQ (exitStatusOf (fiveVolt), 0);
    EXPECT_EQ (exitStatusOf (millivolts), 0);

    // Every change was one write to the unit.
    EXPECT_EQ (bench.writes (0xA4).size(), 2u * iterations);
}
