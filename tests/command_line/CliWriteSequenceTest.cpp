// A command's writes to one module reach it whole: an interrupt sent while they run ends the
// program only once they are done.
#include "CliFixture.h"

#include <csignal>
#include <sys/wait.h>

namespace
{
using Lines = std::vector<std::string>;
}

TEST_F (CliFixture, AnInterruptDuringAModulesWritesEndsTheProgramOnlyOnceTheyAreDone)
{
    const struct
    {
        const char* scenario;
        juce::StringArray setUp;   // run first, unhindered
        const char* file;          // the session file of the command, if it loads one
        juce::StringArray command; // the one interrupted
        int signalNumber;
        int selector, reg; // the module register whose first write is held
        juce::StringArray show;
        Lines shown;
    } cases[] = {
        // From a 1.25 A range and a 0.3 A threshold to 250 mA and 0.2 A: the new step count goes
        // in first, which on the old range is a 1 A threshold until the range follows.
        { "default", { "c", "--dc-current-measurement-max=1250", "--overcurrent-threshold=300", "--variable-dc=on" }, nullptr, { "c", "--dc-current-measurement-max=250", "--overcurrent-threshold=200" }, SIGINT, 0x83, 6, { "c", "--dc-current-measurement-max", "--overcurrent-threshold" }, { "SLOT2 DC current measurement maximum amperes is 250 mA", "Overcurrent threshold for SLOT2 is 200 mA" } },
        { "default", { "c", "--dc-current-measurement-max=1250", "--overcurrent-threshold=300", "--variable-dc=on" }, "<ZelkQELSession><Modules><AnalogModule/><ComboModule DC_CURRENT_RANGE=\"2\" OVER_CURRENT_THRESHOLD_AMPERES=\"0.2\"/>"
                                                                                                                      "</Modules></ZelkQELSession>",
          { "config", "--load=held" },
          SIGTERM,
          0x83,
          6,
          { "c", "--dc-current-measurement-max", "--overcurrent-threshold" },
          { "SLOT2 DC current measurement maximum amperes is 250 mA", "Overcurrent threshold for SLOT2 is 200 mA" } },
        // The control register is written first, then the FSYNC register.
        { "cli-t-a", {}, nullptr, { "tdm", "--bits-per-frame=256", "--fsync-width=9", "--fsync-position=17" }, SIGHUP, 0x03, 1, { "tdm", "--bits-per-frame", "--fsync-width", "--fsync-position" }, { "SLOT1 bits per frame is 256", "SLOT1 FSYNC width is 9", "SLOT1 FSYNC position is 17" } },
        { "cli-t-a", {}, "<ZelkQELSession><Modules><TDM><ControlRegister BitsPerFrame=\"256\"/><FsyncFormatRegister WIDTH=\"9\" POSITION=\"17\"/>"
                         "</TDM></Modules></ZelkQELSession>",
          { "config", "--load=held" },
          SIGQUIT,
          0x03,
          1,
          { "tdm", "--bits-per-frame", "--fsync-width", "--fsync-position" },
          { "SLOT1 bits per frame is 256", "SLOT1 FSYNC width is 9", "SLOT1 FSYNC position is 17" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.command.joinIntoString (" ") + " interrupted by " + juce::String (::strsignal (c.signalNumber)));
        ASSERT_TRUE (sim->reset().ok());
        ASSERT_TRUE (sim->unplug ("0").ok());
        plug (c.scenario);
        if (! c.setUp.isEmpty())
        {
            ASSERT_EQ (run (c.setUp).body().size(), 3u);
        }
        if (c.file != nullptr)
        {
            ASSERT_TRUE (work.getChildFile ("held.qelsession").replaceWithText (c.file));
        }

        // The first write of the register is made at once and answered late; the interrupt
        // comes while the program waits for that answer.
        qelsim::SimFault held;
        held.kind = qelsim::SimFault::Kind::slow;
        held.entryPoint = "AudioControlRequestSet";
        held.unitId = 0xA4;
        held.selector = c.selector;
        held.channel = c.reg;
        held.onCall = 1;
        held.delayMs = 20000;
        ASSERT_TRUE (sim->addFault (held).ok());
        ASSERT_TRUE (sim->clearJournal().ok());

        const auto pid = start (c.command);
        ASSERT_GT (pid, 0);
        const auto prefix = juce::String::formatted ("a4 %x %d ", c.selector, c.reg).toStdString();
        const auto writeMade = [&] {
            for (auto& set : controlSets())
                if (set.rfind (prefix, 0) == 0)
                    return true;
            return false;
        };
        const bool made = zelk::test::waitUntil (writeMade, std::chrono::seconds (30));
        ::kill (pid, c.signalNumber);
        ASSERT_TRUE (sim->clearFaults().ok()); // the answer comes at once now

        int status = 0;
        if (! zelk::test::waitUntil ([&] { return ::waitpid (pid, &status, WNOHANG) == pid; }, std::chrono::seconds (30)))
        {
            ::kill (pid, SIGKILL);
            ::waitpid (pid, &status, 0);
            FAIL() << "the program did not end";
        }
        ASSERT_TRUE (made);
        EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == c.signalNumber) << status;

        EXPECT_EQ (run (c.show).body(), c.shown);
    }
}

TEST_F (CliFixture, TheCommandsWriteAndReadBackOnlyTheUnitTheyStartedOn)
{
    // The module requests (extension unit 0xA4) and every write, of each unit by its key.
    const auto requestsOf = [this] (const std::string& key) {
        std::vector<qelsim::SimJournalEntry> entries;
        EXPECT_TRUE (sim->readJournal (entries).ok());
        Lines requests;
        for (auto& e : entries)
            if (e.unitKey == key && (e.unitId == 0xA4 || e.entryPoint == "AudioControlRequestSet"))
                requests.push_back (e.entryPoint + " " + juce::String::toHexString (e.unitId).toStdString() + " "
                                    + std::to_string (e.channel));
        return requests;
    };

    ASSERT_TRUE (work.getChildFile ("tdm.qelsession")
                     .replaceWithText ("<ZelkQELSession ClockSource=\"2\"><Modules><TDM><FsyncFormatRegister WIDTH=\"32\" POSITION=\"0\"/>"
                                       "</TDM><AnalogModule/></Modules></ZelkQELSession>"));
    const std::string gone = "The QEL is no longer connected: the QEL-T settings for SLOT1 could not be read back";
    const std::string goneEnd = ", and nothing more was written";

    const struct
    {
        const char* what;
        juce::StringArray command;
        bool openFailsAfterTheWrite; // the first unit cannot be opened again for the read back
        bool writeRefused;           // the first unit refuses its module register writes
        Lines lines;                 // "%s" stands for the driver's status text
    } cases[] = {
        { "load, unit not opened again", { "config", "--load=tdm" }, true, false, { gone + goneEnd } },
        { "tdm, unit not opened again", { "tdm", "--fsync-width=32", "--fsync-position=0" }, true, false, { gone + goneEnd } },
        { "tdm, write refused and unit not opened again",
          { "tdm", "--fsync-width=32", "--fsync-position=0" },
          true,
          true,
          { gone + " (writing them failed: Error setting module register: %s)" + goneEnd } },
        // The module held these values already: the refused write is said all the same.
        { "tdm, write of the values held refused",
          { "tdm", "--fsync-width=1", "--fsync-position=0" },
          false,
          true,
          { "Set SLOT1 FSYNC width to 1", "Set SLOT1 FSYNC position to 0",
            "Writing the QEL-T settings for SLOT1 failed: Error setting module register: %s" } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        ASSERT_TRUE (sim->reset().ok());
        ASSERT_TRUE (sim->unplug ("0").ok());
        plug ("cli-two-t"); // LABA1, then LABA2: two units of one kind

        if (c.openFailsAfterTheWrite)
        {
            qelsim::SimFault fault;
            fault.entryPoint = "OpenDeviceByIndex";
            fault.unit = "LABA1";
            fault.status = qelsim::statusOpenFailed;
            fault.onCall = 2; // the program's first open succeeds
            ASSERT_TRUE (sim->addFault (fault).ok());
        }
        if (c.writeRefused)
        {
            qelsim::SimFault fault;
            fault.entryPoint = "AudioControlRequestSet";
            fault.unit = "LABA1";
            fault.unitId = 0xA4;
            ASSERT_TRUE (sim->addFault (fault).ok());
        }

        const auto lines = run (c.command).body();
        ASSERT_EQ (lines.size(), c.lines.size());
        for (size_t i = 0; i < lines.size(); ++i)
        {
            const auto expected = juce::String (c.lines[i]), line = juce::String (lines[i]);
            const auto before = expected.upToFirstOccurrenceOf ("%s", false, false);
            const auto after = expected.fromFirstOccurrenceOf ("%s", false, false);
            EXPECT_TRUE (expected.contains ("%s") ? line.startsWith (before) && line.endsWith (after) && line.length() > expected.length()
                                                  : line == expected)
                << lines[i];
        }

        // The second unit is neither read nor written; the first got the settings unless it
        // refused them.
        EXPECT_EQ (requestsOf ("LABA2"), Lines {});
        const auto first = requestsOf ("LABA1");
        const auto sets = std::count_if (first.begin(), first.end(), [] (auto& r) { return r.rfind ("AudioControlRequestSet", 0) == 0; });
        EXPECT_EQ (sets, c.writeRefused ? 1 : 2) << ::testing::PrintToString (first);
    }
}

TEST_F (CliFixture, ASupplyThatTripsTheMomentItIsSwitchedOnIsSaidToHaveTripped)
{
    plug ("default");
    ASSERT_EQ (run ({ "c", "--dc-current-measurement-max=250", "--overcurrent-threshold=100" }).body().size(), 2u);
    ASSERT_TRUE (work.getChildFile ("on.qelsession")
                     .replaceWithText ("<ZelkQELSession ClockSource=\"2\"><Modules><AnalogModule/>"
                                       "<ComboModule VARIABLE_DC_POWER_ENABLED=\"1\"/></Modules></ZelkQELSession>"));
    const auto tripped = " was switched off again at once: the module detected an overcurrent";

    // A load under the threshold: the supply stays on. Above it: the module latches and switches
    // it off, which the command and a load say; a load then goes no further.
    ASSERT_TRUE (sim->setLoadCurrent ("0", 1, 0.05).ok());
    EXPECT_EQ (run ({ "c", "--variable-dc=on" }).body(), Lines { "Enabled SLOT2 variable DC power" });
    ASSERT_EQ (run ({ "c", "--variable-dc=off" }).body().size(), 1u);

    ASSERT_TRUE (sim->setLoadCurrent ("0", 1, 0.2).ok());
    EXPECT_EQ (run ({ "c", "--variable-dc=on" }).body(),
               (Lines { "Enabled SLOT2 variable DC power", std::string ("SLOT2 variable DC power") + tripped }));
    EXPECT_EQ (run ({ "c", "--variable-dc" }).body(), Lines { "SLOT2 variable DC power is disabled" });

    // On a fresh unit, the file's supply trips the same way, and the load goes no further.
    ASSERT_TRUE (sim->reset().ok());
    ASSERT_TRUE (sim->unplug ("0").ok());
    plug ("default");
    ASSERT_EQ (run ({ "c", "--dc-current-measurement-max=250", "--overcurrent-threshold=100" }).body().size(), 2u);
    ASSERT_TRUE (sim->setLoadCurrent ("0", 1, 0.2).ok());
    EXPECT_EQ (run ({ "config", "--load=on" }).body(),
               (Lines { "Set QEL-C VARIABLE_DC_POWER_ENABLED to 1", std::string ("QEL-C VARIABLE_DC_POWER_ENABLED") + tripped }));
    for (auto& set : controlSets())
        EXPECT_NE (set.rfind ("a1 ", 0), 0u) << "no clock source after the trip: " << set;
}
