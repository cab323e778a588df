#include "CliFixture.h"

// What the commands show and write when a module answers all ones (a QEL-C without firmware, a
// QEL-T not ready yet), when a file's threshold does not fit its range, and when a QEL-T does not
// take the settings the library writes for it.

namespace
{
using Lines = std::vector<std::string>;

std::string registerOf (qelsim::SimControl& sim, int slot, int reg)
{
    nlohmann::json state;
    EXPECT_TRUE (sim.readUnitState ("0", state).ok());
    return state["slots"][slot]["registers"][std::to_string (reg)].get<std::string>();
}
} // namespace

TEST_F (CliFixture, AllOnesAnswersAreNeitherShownNorWrittenFrom)
{
    const auto session = work.getChildFile ("module.qelsession");
    const struct
    {
        const char* scenario;
        std::string line; // what every command says of the module
        std::string element;
        std::vector<juce::StringArray> commands;
    } cases[] = {
        { "cli-a-c-no-firmware",
          "SLOT2: the QEL-C module is not ready (or has no firmware)",
          "<AnalogModule/><ComboModule AUX_OUTPUT=\"3\" TARGET_MILLIVOLTS=\"3300\" VARIABLE_DC_POWER_ENABLED=\"1\"/>",
          { { "c", "--aux-out" },
            { "combo", "--aux-out=3" },
            { "c", "--variable-dc-mv=3300" },
            { "c", "--dc-current-measurement-max=250" },
            { "c", "--5vdc", "--variable-dc", "--overcurrent-threshold" },
            { "c", "--slot=2", "--variable-dc=on" } } },
        { "cli-t-loading",
          "SLOT1: the QEL-T module is not ready (or has no firmware)",
          "<TDM><ControlRegister BitsPerFrame=\"256\"/><FsyncFormatRegister WIDTH=\"5\"/></TDM><AnalogModule/>",
          { { "tdm", "--fsync-width", "--fsync-position", "--clock-mode", "--invert-sclk" },
            { "tdm", "--bits-per-frame=128", "--fsync-width=5" },
            { "t", "--slot=1", "--logic-level=3.3" } } },
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        ASSERT_TRUE (sim->reset().ok());
        ASSERT_TRUE (sim->unplug ("0").ok());
        plug (c.scenario);

        for (auto& command : c.commands)
            EXPECT_EQ (run (command).body(), Lines { c.line }) << command.joinIntoString (" ");

        // A session load leaves that module as it is and loads the rest.
        ASSERT_TRUE (session.replaceWithText ("<ZelkQELSession ClockSource=\"1\"><Modules>" + c.element + "</Modules></ZelkQELSession>"));
        const auto slot = c.line.substr (0, 5);
        EXPECT_EQ (run ({ "config", "--load=module" }).body(),
                   (Lines { "Left " + slot + " as it is: " + c.line.substr (7), "Set QEL clock to internal" }));

        for (auto& set : controlSets())
            EXPECT_NE (set.rfind ("a4 ", 0), 0u) << set;
    }

    // All eight AUX lines on are a working module's value.
    ASSERT_TRUE (sim->unplug ("0").ok());
    plug ("default");
    EXPECT_EQ (run ({ "c", "--aux-out" }).body(), Lines { "SLOT2 AUX out is ff" });
}

TEST_F (CliFixture, AFileWhoseThresholdItsRangeCannotHoldWritesNothing)
{
    // The default unit's variable supply on, drawing 0.3 A under a 1 A threshold.
    plug ("default");
    ASSERT_EQ (run ({ "c", "--dc-current-measurement-max=1250", "--overcurrent-threshold=1000", "--variable-dc-mv=3300",
                      "--variable-dc=on" })
                   .body()
                   .size(),
               4u);
    ASSERT_TRUE (sim->setLoadCurrent ("0", 1, 0.3).ok());
    ASSERT_TRUE (sim->clearJournal().ok());
    const auto overCurrent = registerOf (*sim, 1, 6);

    const struct
    {
        const char* attributes;
        std::string refusal;
    } files[] = {
        { "DC_CURRENT_RANGE=\"2\" OVER_CURRENT_THRESHOLD_AMPERES=\"0.5\"",
          "Overcurrent threshold of 500 mA is too high; maximum DC current measurement is 250 mA." },
        { "DC_CURRENT_RANGE=\"1\" OVER_CURRENT_THRESHOLD_AMPERES=\"5.0\" VARIABLE_DC_POWER_ENABLED=\"1\"",
          "Overcurrent threshold of 5.00 A is too high; maximum DC current measurement is 1.25 mA." },
        // Without a range of its own, the threshold must fit the module's.
        { "OVER_CURRENT_THRESHOLD_AMPERES=\"1.5\"", "Overcurrent threshold of 1.50 A is too high; maximum DC current measurement is 1.25 A." },
    };
    for (auto& f : files)
    {
        SCOPED_TRACE (f.attributes);
        ASSERT_TRUE (work.getChildFile ("range.qelsession")
                         .replaceWithText (juce::String ("<ZelkQELSession ClockSource=\"2\"><Inputs><Input MicGain=\"10\"/></Inputs>"
                                                         "<Modules><AnalogModule/><ComboModule ")
                                           + f.attributes + "/></Modules></ZelkQELSession>"));
        EXPECT_EQ (run ({ "config", "--load=range" }).body(), Lines { f.refusal });
    }

    // The combo command refuses the same pair with the same words.
    EXPECT_EQ (run ({ "c", "--dc-current-measurement-max=250", "--overcurrent-threshold=500" }).body(), Lines { files[0].refusal });

    EXPECT_TRUE (controlSets().empty());
    EXPECT_EQ (registerOf (*sim, 1, 6), overCurrent);
    EXPECT_EQ (registerOf (*sim, 1, 7).substr (0, 3), "0x0");
    EXPECT_EQ (run ({ "c", "--variable-dc" }).body(), Lines { "SLOT2 variable DC power is enabled" });
}

TEST_F (CliFixture, SetIsPrintedOnlyForWhatTheQelTModuleTook)
{
    plug ("cli-t-a");
    const auto session = work.getChildFile ("tdm.qelsession");
    ASSERT_TRUE (session.replaceWithText ("<ZelkQELSession><Modules><TDM><ControlRegister CLOCK_SINK=\"1\" BitsPerFrame=\"256\"/>"
                                          "<FsyncFormatRegister WIDTH=\"5\" POSITION=\"2\"/></TDM><AnalogModule/></Modules></ZelkQELSession>"));

    // The module refuses writes of its control register (1), then of its FSYNC format register (2).
    const struct
    {
        int refusedRegister;
        juce::StringArray command;
        Lines lines;
        Lines writes;
        const char* controlRegister; // after the command
    } cases[] = {
        { 1, { "tdm", "--bits-per-frame=256", "--fsync-width=5" }, { "USB command failed" }, { "a4 3 1 0f00" }, "0x000B" },
        { 2,
          { "tdm", "--bits-per-frame=256", "--fsync-width=5" },
          { "Set SLOT1 bits per frame to 256", "USB command failed" },
          { "a4 3 1 0f00", "a4 3 2 0005" },
          "0x000F" },
        { 1, { "config", "--load=tdm" }, { "Unable to set CLOCK_SINK" }, { "a4 3 1 0f02" }, "0x000B" },
        { 2,
          { "config", "--load=tdm" },
          { "Set QEL-T CLOCK_SINK to 1", "Set QEL-T BitsPerFrame to 256", "Unable to set WIDTH" },
          { "a4 3 1 0f02", "a4 3 2 0205" },
          "0x020F" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.command.joinIntoString (" ") + ", register " + juce::String (c.refusedRegister) + " refused");
        ASSERT_TRUE (sim->reset().ok());
        ASSERT_TRUE (sim->unplug ("0").ok());
        plug ("cli-t-a");
        qelsim::SimFault fault;
        fault.entryPoint = "AudioControlRequestSet";
        fault.unitId = 0xA4;
        fault.channel = c.refusedRegister;
        ASSERT_TRUE (sim->addFault (fault).ok());

        EXPECT_EQ (run (c.command).body(), c.lines);
        EXPECT_EQ (controlSets(), c.writes);
        EXPECT_EQ (registerOf (*sim, 0, 1), c.controlRegister);
        EXPECT_EQ (registerOf (*sim, 0, 2), "0x0100");
    }

    // A module that takes them: each line once the module holds its setting.
    ASSERT_TRUE (sim->reset().ok());
    ASSERT_TRUE (sim->unplug ("0").ok());
    plug ("cli-t-a");
    EXPECT_EQ (run ({ "tdm", "--bits-per-frame=256", "--fsync-width=5", "--fsync-position" }).body(),
               (Lines { "Set SLOT1 bits per frame to 256", "Set SLOT1 FSYNC width to 5", "SLOT1 FSYNC position is 0" }));
    EXPECT_EQ (controlSets(), (Lines { "a4 3 1 0f00", "a4 3 2 0005" }));
}
