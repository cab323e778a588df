// qelsim: the control program of the simulated driver. Lists, plugs and unplugs simulated
// units, shows and clears the request journal, injects faults and changes meter levels,
// sample rates and ASIO buffer sizes in the state folder that every process shares.
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "SimControl.h"

using qelsim::SimControl;
using qelsim::SimFault;
using qelsim::SimResult;

namespace
{
using Args = std::vector<std::string>;

// One row of the command table. main runs the first row whose name matches, so several "fault"
// rows share one name: only the first is matched, and the rest add usage lines to help. All of
// them allow 1 to 16 arguments.
struct Command
{
    const char* name;
    const char* usage;
    const char* help;
    // Counts of arguments after the command name, both inclusive.
    size_t minArgs;
    size_t maxArgs;
    std::function<SimResult (SimControl&, const Args&)> run;
};

// With base 0, strtoll takes decimal, "0x" hex and, after a leading 0, octal. For example, "0x10"
// gives 16. Clearing errno first makes a range error from this call detectable.
bool parseNumber (const std::string& text, int64_t low, int64_t high, int64_t& value)
{
    if (text.empty())
        return false;
    errno = 0;
    char* end = nullptr;
    const auto parsed = std::strtoll (text.c_str(), &end, 0);
    // end must reach the terminator, so trailing text such as "12ms" is rejected. low and high are
    // inclusive.
    if (errno != 0 || end == text.c_str() || *end != 0 || parsed < low || parsed > high)
        return false;
    value = parsed;
    return true;
}

// Turns a parse failure into a message that names the field, quotes the text and states the range.
SimResult number (const std::string& what, const std::string& text, int64_t low, int64_t high, int64_t& value)
{
    if (parseNumber (text, low, high, value))
        return SimResult::success();
    return SimResult::failure ("bad " + what + " \"" + text + "\": expected a number from " + std::to_string (low)
                               + " to " + std::to_string (high) + " (decimal or 0x hex)");
}

// The units away for a firmware process, after the plugged ones.
SimResult listAway (SimControl& control)
{
    // Units are printed even when the listing reports a failure, and that result is returned.
    std::vector<qelsim::SimUnitInfo> away;
    auto result = control.listAwayUnits (away);
    for (const auto& unit : away)
        std::printf ("away  %s  %s  firmware 0x%x  modules %s  (firmware process; \"qelsim return\" brings it back)\n",
                     unit.key.c_str(), unit.instanceId.c_str(), unit.firmwareRevision, unit.modules.c_str());
    return result;
}

SimResult list (SimControl& control, const Args&)
{
    std::vector<qelsim::SimUnitInfo> units;
    auto result = control.listUnits (units);
    // A failed listing stops here, before anything is printed.
    if (! result)
        return result;
    std::printf ("State folder: %s\n", control.getStateFolder().c_str());
    if (units.empty())
        std::printf ("No unit plugged.\n");
    for (const auto& unit : units)
        std::printf ("%d  %s  %s  firmware 0x%x  modules %s  rate %u Hz  ASIO %u samples\n", unit.index,
                     unit.key.c_str(), unit.instanceId.c_str(), unit.firmwareRevision, unit.modules.c_str(),
                     unit.sampleRate, unit.asioBufferSize);
    return listAway (control);
}

SimResult plug (SimControl& control, const Args& args)
{
    std::vector<std::string> keys;
    // Prints whichever keys plug reported, also when it failed partway.
    auto result = control.plug (args[0], &keys);
    for (const auto& key : keys)
        std::printf ("Plugged %s\n", key.c_str());
    return result;
}

SimResult journal (SimControl& control, const Args& args)
{
    // An argument is only accepted as "clear"; without one, the journal is printed.
    if (! args.empty())
    {
        if (args[0] != "clear")
            return SimResult::failure ("unknown journal command \"" + args[0] + "\" (only \"clear\")");
        return control.clearJournal();
    }
    std::vector<qelsim::SimJournalEntry> entries;
    auto result = control.readJournal (entries);
    for (const auto& entry : entries)
    {
        // Each field is printed only when present: negative numbers and empty texts mean absent.
        // The status is always appended last.
        std::string line = std::to_string (entry.pid) + " " + entry.entryPoint;
        if (entry.handle >= 0)
            line += " handle=" + std::to_string (entry.handle);
        if (! entry.unitKey.empty())
            line += " unit=" + entry.unitKey;
        if (entry.unitIndex >= 0)
            line += " index=" + std::to_string (entry.unitIndex);
        // A buffer shared by the hex fields; snprintf cuts off anything longer than 63 characters.
        char text[64];
        if (entry.unitId >= 0)
        {
            std::snprintf (text, sizeof (text), " unitId=0x%02x selector=0x%02x channel=%d", entry.unitId,
                           entry.selector, entry.channel);
            line += text;
        }
        if (entry.length >= 0)
            line += " length=" + std::to_string (entry.length);
        if (! entry.data.empty())
            line += " data=" + entry.data;
        if (entry.flags >= 0)
        {
            std::snprintf (text, sizeof (text), " flags=0x%" PRIx64, static_cast<uint64_t> (entry.flags));
            line += text;
        }
        if (entry.reserved >= 0)
        {
            std::snprintf (text, sizeof (text), " reserved=0x%" PRIx64, static_cast<uint64_t> (entry.reserved));
            line += text;
        }
        if (! entry.digest.empty())
            line += " sha256=" + entry.digest;
        std::snprintf (text, sizeof (text), " status=0x%" PRIx32, entry.status);
        std::printf ("%s%s\n", line.c_str(), text);
    }
    return result;
}

// fault <EntryPoint|corrupt|open|dfu-hang|dfu-error|list|clear> [name=value ...]
SimResult fault (SimControl& control, const Args& args)
{
    // The first word picks a fault kind and a default entry point; name=value fields after it
    // refine the fault.
    const auto& what = args[0];
    if (what == "clear")
        return args.size() == 1 ? control.clearFaults() : SimResult::failure ("\"fault clear\" takes nothing more");
    if (what == "list")
    {
        std::vector<SimFault> faults;
        auto result = control.listFaults (faults);
        for (const auto& item : faults)
            std::printf ("%s\n", item.toJson().dump().c_str());
        return result;
    }
    SimFault fault;
    // Index of the first name=value argument. "open" takes a positional unit, so its fields start
    // at 2.
    size_t first = 1;
    if (what == "corrupt")
    {
        fault.kind = SimFault::Kind::corruptByte;
        fault.entryPoint = "AudioControlRequestGet";
    }
    else if (what == "open")
    {
        if (args.size() < 2)
            return SimResult::failure ("\"fault open\" needs a unit (index or key)");
        fault.entryPoint = "OpenDeviceByIndex";
        fault.unit = args[1];
        fault.status = qelsim::statusOpenFailed;
        first = 2;
    }
    else if (what == "corrupt-write")
    {
        fault.kind = SimFault::Kind::corruptWrite;
        fault.entryPoint = "AudioControlRequestSet";
    }
    else if (what == "dfu-hang")
        fault.kind = SimFault::Kind::dfuNeverFinishes;
    else if (what == "dfu-error")
        fault.kind = SimFault::Kind::dfuError;
    else if (what == "dfu-zero-total")
        fault.kind = SimFault::Kind::dfuZeroTotal;
    else if (what == "dfu-stays-away")
        fault.kind = SimFault::Kind::dfuStaysAway;
    else if (what == "dfu-instance-id")
        fault.kind = SimFault::Kind::dfuInstanceId;
    else if (what == "slow")
    {
        fault.kind = SimFault::Kind::slow;
        fault.entryPoint = "AudioControlRequestGet";
    }
    else
        fault.entryPoint = what;

    // A field given twice keeps its last value.
    for (size_t i = first; i < args.size(); ++i)
    {
        const auto equals = args[i].find ('=');
        if (equals == std::string::npos)
            return SimResult::failure ("expected name=value, got \"" + args[i] + "\"");
        const auto name = args[i].substr (0, equals);
        const auto text = args[i].substr (equals + 1);
        int64_t value = 0;
        // A numeric field whose value fails to parse makes its branch false. Control then falls
        // through to the "! result" check, which returns that number's error. Names that match no
        // field reach the last branch.
        SimResult result;
        if (name == "unit")
            fault.unit = text;
        else if (name == "id")
            fault.instanceId = text;
        else if (name == "on" && (text == "download" || text == "revert"))
            fault.entryPoint = text == "download" ? "StartDfuDownload" : "StartDfuRevertToFactoryImage";
        else if (name == "on")
            return SimResult::failure ("bad on=\"" + text + "\": expected download or revert");
        else if (name == "unitId" && (result = number (name, text, 0, 255, value)))
            fault.unitId = static_cast<int> (value);
        else if (name == "selector" && (result = number (name, text, 0, 255, value)))
            fault.selector = static_cast<int> (value);
        else if (name == "channel" && (result = number (name, text, 0, 255, value)))
            fault.channel = static_cast<int> (value);
        else if (name == "call" && (result = number (name, text, 1, 1000000000, value)))
            fault.onCall = static_cast<int> (value);
        else if (name == "status" && (result = number (name, text, 1, 0xFFFFFFFFll, value)))
            fault.status = static_cast<uint32_t> (value);
        else if (name == "byte" && (result = number (name, text, 0, 65535, value)))
            fault.byteIndex = static_cast<int> (value);
        else if (name == "xor" && (result = number (name, text, 1, 255, value)))
            fault.xorMask = static_cast<uint8_t> (value);
        else if (name == "ms" && (result = number (name, text, 1, SimFault::maxDelayMs, value)))
            fault.delayMs = static_cast<int> (value);
        else if (! result)
            return result;
        else if (name != "unit" && name != "id" && name != "on")
            return SimResult::failure ("unknown fault field \"" + name
                                       + "\" (unit, unitId, selector, channel, call, status, byte, xor, ms, on, id)");
    }
    // Checked after every field has been read, since id= and ms= may come in any position.
    if (fault.kind == SimFault::Kind::dfuInstanceId && fault.instanceId.empty())
        return SimResult::failure ("\"fault dfu-instance-id\" needs id=<device instance id>");
    if (fault.kind == SimFault::Kind::slow && fault.delayMs == 0)
        return SimResult::failure ("\"fault slow\" needs ms=<milliseconds>");
    return control.addFault (fault);
}

SimResult meter (SimControl& control, const Args& args)
{
    // args[0] is the unit, args[1] the direction, args[2] the channel, args[3] the level and
    // args[4] the optional variation.
    if (args[1] != "in" && args[1] != "out")
        return SimResult::failure ("expected \"in\" or \"out\", got \"" + args[1] + "\"");
    int64_t channel = 0;
    if (auto result = number ("channel", args[2], 0, 255, channel); ! result)
        return result;
    char* end = nullptr;
    const double level = std::strtod (args[3].c_str(), &end);
    // Written as a negated range check so that NaN, for which both comparisons are false, is
    // rejected too.
    if (args[3].empty() || *end != 0 || ! (level >= 0.0 && level <= 10.0))
        return SimResult::failure ("bad level \"" + args[3] + "\": expected a number from 0 to 10 (1 = full scale)");
    // -1 passes on that no variation was given.
    double variation = -1.0;
    if (args.size() > 4)
    {
        variation = std::strtod (args[4].c_str(), &end);
        if (args[4].empty() || *end != 0 || ! (variation >= 0.0 && variation <= 1.0))
            return SimResult::failure ("bad variation \"" + args[4] + "\": expected a number from 0 to 1");
    }
    return control.setMeterLevel (args[0], args[1] == "in", static_cast<int> (channel), level, variation);
}

SimResult load (SimControl& control, const Args& args)
{
    int64_t slot = 0;
    if (auto result = number ("slot", args[1], 0, 1, slot); ! result)
        return result;
    char* end = nullptr;
    const double amperes = std::strtod (args[2].c_str(), &end);
    // Only the form is checked: the whole text must be a number. No range is applied here.
    if (args[2].empty() || *end != 0)
        return SimResult::failure ("bad current \"" + args[2] + "\": expected amperes, e.g. 0.05");
    return control.setLoadCurrent (args[0], static_cast<int> (slot), amperes);
}

SimResult rate (SimControl& control, const Args& args)
{
    int64_t hz = 0;
    if (auto result = number ("sample rate", args[1], 1, 10000000, hz); ! result)
        return result;
    return control.setSampleRate (args[0], static_cast<uint32_t> (hz));
}

SimResult buffer (SimControl& control, const Args& args)
{
    int64_t samples = 0;
    if (auto result = number ("buffer size", args[1], 1, 1000000, samples); ! result)
        return result;
    return control.setAsioBufferSize (args[0], static_cast<uint32_t> (samples));
}

SimResult notify (SimControl& control, const Args& args)
{
    std::vector<uint32_t> types;
    // Every type is parsed before anything is queued, so one bad type queues none.
    for (size_t i = 1; i < args.size(); ++i)
    {
        int64_t type = 0;
        if (auto result = number ("notification type", args[i], 0, 0xFFFFFFFFll, type); ! result)
            return result;
        types.push_back (static_cast<uint32_t> (type));
    }
    return control.notify (args[0], types);
}

SimResult bringBack (SimControl& control, const Args& args)
{
    std::vector<std::string> keys;
    // An empty key stands for every unit away, as the "return" help line says.
    auto result = control.bringBack (args.empty() ? std::string() : args[0], &keys);
    for (const auto& key : keys)
        std::printf ("Returned %s\n", key.c_str());
    return result;
}

SimResult ensureDefault (SimControl& control, const Args&)
{
    bool didSetUp = false;
    auto result = control.ensureDefault (&didSetUp);
    // Prints only when this call plugged the default unit, not when one was already set up.
    if (result && didSetUp)
        std::printf ("Plugged the default unit.\n");
    return result;
}

// Declared ahead because help prints the table while the table refers to help.
const std::vector<Command>& commands();

SimResult help (SimControl&, const Args&)
{
    std::printf ("Usage: qelsim <command> [arguments]\n"
                 "Controls the simulated QEL driver. State folder: $ZELKQEL_SIM_HOME, "
                 "else ~/.local/state/zelkqel-sim.\n\nCommands:\n");
    for (const auto& command : commands())
    {
        // Usage texts longer than the 40-column field go on their own line, with the help text
        // below aligned to that column.
        if (std::strlen (command.usage) > 40)
            std::printf ("  %s\n  %-40s %s\n", command.usage, "", command.help);
        else
            std::printf ("  %-40s %s\n", command.usage, command.help);
    }
    std::printf ("\nA unit is given by its device index or key (see \"qelsim list\").\n");
    return SimResult::success();
}

const std::vector<Command>& commands()
{
    // Built on the first call and kept. Its order is both the order help prints and the order main
    // searches.
    static const std::vector<Command> table = {
        { "list", "list", "show the plugged units", 0, 0, list },
        { "plug", "plug <scenario name or file>", "plug the units of a scenario", 1, 1, plug },
        { "unplug", "unplug <unit>", "unplug a unit",
          1, 1, [] (SimControl& c, const Args& a) { return c.unplug (a[0]); } },
        { "restart", "restart <unit>", "power-cycle a unit: it comes back with its modules restarted and its flash kept", 1, 1,
          [] (SimControl& control, const Args& args) { return control.restart (args[0]); } },
        { "return", "return [unit key]", "bring back a unit away for a firmware process (all when none is given)", 0, 1, bringBack },
        { "journal", "journal [clear]", "show (or clear) the driver calls of every process", 0, 1, journal },
        { "reset", "reset", "unplug all, clear faults and journal, plug the default unit",
          0, 0, [] (SimControl& c, const Args&) { return c.reset(); } },
        { "ensure-default", "ensure-default", "plug the default unit if never set up", 0, 0, ensureDefault },
        { "fault", "fault <EntryPoint> [unit= unitId= selector= channel= call= status=]",
          "make matching calls fail (call=n: only the n-th)", 1, 16, fault },
        { "fault", "fault corrupt [unit= unitId= selector= channel= call= byte= xor=]",
          "corrupt a byte of matching get answers", 1, 16, fault },
        { "fault", "fault corrupt-write [unit= unitId= selector= channel= call= byte= xor=]",
          "the unit receives matching sets with a byte changed (a write that does not verify)", 1, 16, fault },
        { "fault", "fault slow [unit= unitId= selector= channel= call=] ms=<ms>",
          "matching get requests are answered as usual, ms late (or once the fault is cleared)", 1, 16, fault },
        { "fault", "fault open <unit>", "a unit that fails to open", 1, 16, fault },
        { "fault", "fault dfu-hang | dfu-error [status=] | dfu-zero-total | dfu-stays-away | dfu-instance-id id=<id> [on=download|revert unit= call=]",
          "firmware processes that hang, end with an error, report 0 bytes, or whose unit stays away or comes back as <id>", 1, 16, fault },
        { "fault", "fault list | fault clear", "show or remove every fault", 1, 16, fault },
        { "meter", "meter <unit> <in|out> <channel> <level> [variation]",
          "signal level of a channel (1 = full scale), wandering by variation (0-1)", 4, 5, meter },
        { "load", "load <unit> <slot 0|1> <amperes>", "current drawn from a QEL-C supply", 3, 3, load },
        { "rate", "rate <unit> <hz>", "change the sample rate as the driver would", 2, 2, rate },
        { "buffer", "buffer <unit> <samples>", "change the ASIO buffer size as the driver would", 2, 2, buffer },
        { "notify", "notify <unit> <type...>", "queue raw device notifications", 2, 64, notify },
        { "help", "help", "show this text", 0, 0, help },
    };
    return table;
}
} // namespace

// Exit codes: 2 for usage errors (no command, unknown command, wrong argument count), 1 when a
// command fails, and 0 on success.
int main (int argc, char** argv)
{
    if (argc < 2)
    {
        std::fprintf (stderr, "qelsim: no command given (\"qelsim help\" lists them)\n");
        return 2;
    }
    const std::string name = argv[1];
    // Arguments after the command name; argv[0] and the command itself are left out.
    const Args args (argv + 2, argv + argc);
    for (const auto& command : commands())
    {
        if (name != command.name)
            continue;
        if (args.size() < command.minArgs || args.size() > command.maxArgs)
        {
            std::fprintf (stderr, "qelsim: wrong number of arguments; usage: qelsim %s\n", command.usage);
            return 2;
        }
        // Created only after the arguments passed the count check, so a usage error never
        // constructs a SimControl.
        SimControl control;
        const auto result = command.run (control, args);
        if (! result)
        {
            std::fprintf (stderr, "qelsim %s: %s\n", name.c_str(), result.error.c_str());
            return 1;
        }
        return 0;
    }
    std::fprintf (stderr, "qelsim: unknown command \"%s\" (\"qelsim help\" lists them)\n", name.c_str());
    return 2;
}
