// The qelsim program's answers to bad input, and what the built driver libraries export.
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>

#include <sys/stat.h>
#include <unistd.h>

#include "SimDriverFixture.h"

using namespace qelsim;

namespace
{
// Runs nm over the library and collects the name of each defined dynamic symbol. If the pipe
// cannot be started, the set comes back empty, and the comparison in the test then fails.
std::set<std::string> definedDynamicSymbols (const std::string& library)
{
    std::set<std::string> names;
    FILE* pipe = ::popen (("nm -D --defined-only '" + library + "'").c_str(), "r");
    if (pipe == nullptr)
        return names;
    char line[512];
    while (std::fgets (line, sizeof (line), pipe) != nullptr)
    {
        std::string text (line);
        // Each nm line ends in a newline and may carry trailing spaces. They are stripped so that
        // the last field is the symbol name itself.
        while (! text.empty() && (text.back() == '\n' || text.back() == ' '))
            text.pop_back();
        // nm prints the address and the symbol type before the name, so the name is what follows
        // the last space. A line without a space is taken whole, because npos + 1 wraps to zero.
        const auto space = text.find_last_of (' ');
        names.insert (text.substr (space + 1));
    }
    ::pclose (pipe);
    return names;
}

// Builds the expected export list from the TUSBAUDIO_FUNCTIONS table. Adding an entry point there
// changes what the library must export.
std::set<std::string> allEntryPoints()
{
    std::set<std::string> names;
// X-macro: the table invokes this once per entry point with its return type, name and arguments.
// #name turns the name into text, so each invocation adds "TUSBAUDIO_" plus that name.
#define TUSBAUDIO_NAME(ret, name, args) names.insert ("TUSBAUDIO_" #name);
    TUSBAUDIO_FUNCTIONS (TUSBAUDIO_NAME)
#undef TUSBAUDIO_NAME
    return names;
}
} // namespace

TEST_F (SimDriverTest, LibraryExportsExactlyTheEntryPoints)
{
    const auto expected = allEntryPoints();
    // Pins the table's size, so an empty or shrunken table cannot make the library comparison
    // below pass by accident.
    ASSERT_EQ (expected.size(), 30u);
    EXPECT_EQ (definedDynamicSymbols (binDir() + "/zelkqelapi_x64.so"), expected);

    // The variant build must export the same set with exactly one entry point taken out.
    auto withoutEnumerate = expected;
    withoutEnumerate.erase ("TUSBAUDIO_EnumerateDevices");
    EXPECT_EQ (definedDynamicSymbols (binDir() + "/sim-variants/no-EnumerateDevices/zelkqelapi_x64.so"),
               withoutEnumerate);
}

TEST_F (SimDriverTest, QelsimRefusesBadInputWithAMessage)
{
    // Sets up the default unit first, so commands naming unit "0" or "QEL000001" reach a real unit
    // and fail only on the bad value. The 48000 checked at the end is that unit's rate.
    ASSERT_EQ (qelsim ({ "ensure-default" }).exitCode, 0);
    // Exit code 2 marks a missing or unknown command, or a missing argument. Exit code 1 marks
    // arguments that parse but name something absent, unsupported or out of range.
    const struct
    {
        std::vector<std::string> args;
        int exitCode;
        const char* message;
    } cases[] = {
        { {}, 2, "no command" },
        { { "frobnicate" }, 2, "unknown command" },
        { { "plug" }, 2, "usage: qelsim plug" },
        { { "plug", "no-such-scenario" }, 1, "unknown scenario \"no-such-scenario\"" },
        { { "plug", "/nonexistent/unit.json" }, 1, "scenario file not found" },
        { { "unplug", "7" }, 1, "no unit \"7\"" },
        { { "rate", "0", "12345" }, 1, "not supported" },
        { { "rate", "0", "fast" }, 1, "bad sample rate \"fast\"" },
        { { "buffer", "QEL000001", "100" }, 1, "not offered" },
        { { "meter", "0", "sideways", "0", "0.5" }, 1, "\"in\" or \"out\"" },
        { { "meter", "0", "in", "0", "loud" }, 1, "bad level" },
        { { "fault", "NoSuchCall" }, 1, "unknown entry point" },
        { { "fault", "AudioControlRequestGet", "selector=300" }, 1, "bad selector" },
        { { "fault", "AudioControlRequestGet", "colour=red" }, 1, "unknown fault field" },
        { { "notify", "0", "x" }, 1, "bad notification type" },
        { { "journal", "erase" }, 1, "unknown journal command" },
        { { "load", "0", "0", "0.1" }, 1, "No QEL-C module in slot 0" },
        { { "load", "0", "1", "lots" }, 1, "bad current" },
        { { "fault", "dfu-instance-id" }, 1, "needs id=" },
        { { "fault", "dfu-hang", "on=flash" }, 1, "expected download or revert" },
        { { "return" }, 1, "no unit is away for a firmware process" },
        { { "return", "QEL000001" }, 1, "no unit \"QEL000001\" is away" },
    };
    for (const auto& item : cases)
    {
        const auto result = qelsim (item.args);
        // On failure the trace shows qelsim's full output. The message only has to appear
        // somewhere in that output.
        SCOPED_TRACE (result.output);
        EXPECT_EQ (result.exitCode, item.exitCode);
        EXPECT_NE (result.output.find (item.message), std::string::npos);
    }
    // Nothing of that changed the unit or added a fault.
    std::vector<SimFault> faults;
    // None of the refused commands may leave a fault behind or touch the unit: there is still one
    // unit, still at 48000.
    ASSERT_TRUE (control.listFaults (faults));
    EXPECT_TRUE (faults.empty());
    std::vector<SimUnitInfo> units;
    ASSERT_TRUE (control.listUnits (units));
    ASSERT_EQ (units.size(), 1u);
    EXPECT_EQ (units[0].sampleRate, 48000u);
}

TEST_F (SimDriverTest, BrokenStateFileIsReportedAndResetRecovers)
{
    ASSERT_TRUE (control.reset());
    // The temporary stream is closed at the end of the statement, so qelsim reads the broken text.
    std::ofstream (home + "/state.json") << "{ not json";
    const auto listed = qelsim ({ "list" });
    EXPECT_EQ (listed.exitCode, 1);
    EXPECT_NE (listed.output.find ("not valid JSON"), std::string::npos) << listed.output;
    // The driver in this process reads the same state file and answers with
    // statusStateUnavailable.
    EXPECT_EQ (api.EnumerateDevices(), statusStateUnavailable);

    // reset replaces the state with the default unit, so the driver enumerates again and finds one
    // device.
    EXPECT_EQ (qelsim ({ "reset" }).exitCode, 0);
    EXPECT_EQ (api.EnumerateDevices(), 0u);
    EXPECT_EQ (api.GetDeviceCount(), 1u);
}

TEST_F (SimDriverTest, EnsureDefaultSetsUpOnlyAFreshState)
{
    auto first = qelsim ({ "ensure-default" });
    EXPECT_NE (first.output.find ("Plugged the default unit"), std::string::npos) << first.output;
    // A second run on an existing state prints nothing.
    EXPECT_EQ (qelsim ({ "ensure-default" }).output, "");
    ASSERT_EQ (qelsim ({ "unplug", "QEL000001" }).exitCode, 0);
    // The state now exists with no unit in it, and ensure-default leaves it that way, as the empty
    // list below checks.
    EXPECT_EQ (qelsim ({ "ensure-default" }).exitCode, 0); // the user chose to have no unit
    std::vector<SimUnitInfo> units;
    ASSERT_TRUE (control.listUnits (units));
    EXPECT_TRUE (units.empty());

    // A second plug of the same scenario gets a key of its own; meters follow qelsim.
    ASSERT_EQ (qelsim ({ "plug", "default" }).exitCode, 0);
    ASSERT_EQ (qelsim ({ "plug", "default" }).exitCode, 0);
    ASSERT_TRUE (control.listUnits (units));
    ASSERT_EQ (units.size(), 2u);
    EXPECT_NE (units[0].key, units[1].key);
    // The meter is set by key here but read back by index "1" below, so the second unit must be
    // the one changed.
    ASSERT_EQ (qelsim ({ "meter", units[1].key, "in", "0", "0.25" }).exitCode, 0);
    nlohmann::json state;
    ASSERT_TRUE (control.readUnitState ("1", state));
    EXPECT_NE (state.dump().find ("0.25"), std::string::npos);
    // Input channel 99 is outside the unit and is refused.
    EXPECT_NE (qelsim ({ "meter", "0", "in", "99", "0.5" }).exitCode, 0);
}

TEST_F (SimDriverTest, HostileFilesAreRefusedAndResetAlwaysRecovers)
{
    ASSERT_TRUE (control.reset());
    // 100000 nested arrays, far past the 64-level limit the message names. The scenario is refused
    // and the state is left usable, as the list that follows checks.
    const std::string deep = std::string (100000, '[') + std::string (100000, ']');
    const std::string scenario = home + "/deep.json";
    std::ofstream (scenario) << "{\"name\": \"deep\", \"comment\": " << deep << "}";
    const auto plugged = qelsim ({ "plug", scenario });
    EXPECT_EQ (plugged.exitCode, 1);
    EXPECT_NE (plugged.output.find ("nests deeper than 64 levels"), std::string::npos) << plugged.output;
    EXPECT_EQ (qelsim ({ "list" }).exitCode, 0);

    // A state file that nests too deep, is a FIFO, or is a link to an endless device: every
    // program reports it, the driver answers "state unavailable", and reset starts afresh.
    const std::string statePath = home + "/state.json";
    // Each lambda turns the state path into one kind of bad file: a document nested too deep, a
    // FIFO with no writer, or a link to /dev/zero, which never ends.
    const std::vector<std::function<void()>> hostileStates = {
        [&] { std::ofstream (statePath) << deep; },
        [&] { ASSERT_EQ (::mkfifo (statePath.c_str(), 0600), 0); },
        [&] { ASSERT_EQ (::symlink ("/dev/zero", statePath.c_str()), 0); },
    };
    for (const auto& makeHostile : hostileStates)
    {
        // The path is cleared first because mkfifo and symlink fail on an existing path, and the
        // previous round's reset leaves a state file there.
        std::filesystem::remove (statePath);
        makeHostile();
        const auto listed = qelsim ({ "list" });
        EXPECT_EQ (listed.exitCode, 1);
        EXPECT_NE (listed.output.find ("\"qelsim reset\" starts afresh"), std::string::npos) << listed.output;
        // Whatever the kind, the driver returns statusStateUnavailable rather than hanging. The
        // reset after it must bring back one device.
        EXPECT_EQ (api.EnumerateDevices(), statusStateUnavailable);

        const auto reset = qelsim ({ "reset" });
        EXPECT_EQ (reset.exitCode, 0) << reset.output;
        EXPECT_EQ (api.EnumerateDevices(), 0u);
        EXPECT_EQ (api.GetDeviceCount(), 1u);
    }
}
