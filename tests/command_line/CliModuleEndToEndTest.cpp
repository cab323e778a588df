/*
 * Tests the command-line tool end to end against a simulated unit, comparing the lines each run
 * prints, the control writes the simulator journals and the register state it reports. Each test
 * plugs a scenario, runs commands through the fixture's run, and then reads back controlSets or
 * the simulator state. Many tests clear the journal first, so later checks see only the writes of
 * the command under test. The tests cover refusing input before any write, the headphone and TDM
 * commands, and saving and loading session files. They also check the order in which a QEL-C
 * module's supplies, current range and over-current threshold are written, so that a drawing load
 * never latches over-current. Faults injected into the simulator's get and set entry points show
 * how each command stops and what it reports.
 */
#include "CliFixture.h"

namespace
{
using Lines = std::vector<std::string>;

// Runs each table row through the runner and expects the printed body to equal the row's lines.
// The row's arguments, joined by spaces, go into the failure message so a failing row in a long
// table can be found.
void runTable (const std::function<CliRun (const juce::StringArray&)>& runner, const std::vector<CliCase>& cases)
{
    for (auto& c : cases)
        EXPECT_EQ (runner (c.args).body(), c.lines) << c.args.joinIntoString (" ");
}
}

// The refused rows cover bad hex, out-of-range numbers including nan and inf, an option the slot's
// module does not take, and a slot without a QEL-C module.
TEST_F (CliFixture, ComboCommandChecksBeforeItWrites)
{
    // As the messages below show, the default scenario has its QEL-C module in SLOT2, so commands
    // without --slot land there and --slot=1 reaches another kind of module.
    plug ("default");
    // Wraps the fixture's run so runTable can call it as a plain function.
    auto runner = [this] (const juce::StringArray& a) { return run (a); };

    runTable (runner, {
                          { { "c", "--aux-out=0x" }, { "Invalid hexadecimal value 0x" } },
                          { { "c", "--aux-out=FF" }, { "Invalid hexadecimal value FF" } },
                          { { "c", "--variable-dc-mv=500", "--variable-dc=on" }, { "Variable DC power supply voltage out of range: 500 mV" } },
                          { { "c", "--dc-current-measurement-max=nan" }, { "DC current measurement max value out of range: nan mA" } },
                          { { "c", "--overcurrent-threshold=inf" }, { "Overcurrent threshold out of range: inf mA" } },
                          { { "c", "--slot=1", "--aux-in" }, { "Not supported for this QEL" } },
                          { { "c", "--slot=1", "--dc-current-measurement-max" }, { "QEL-C module not found for SLOT1" } },
                      });
    // Proves every check runs before the first write: one write from any refused row would show up
    // here.
    EXPECT_TRUE (controlSets().empty());

    // The arguments give the enable before the voltage, yet the lines and the two journal writes
    // put the voltage first, so the command orders its own steps rather than following the
    // argument order.
    EXPECT_EQ (run ({ "combo", "--variable-dc=on", "--variable-dc-mv=600" }).body(),
               (Lines { "Set SLOT2 variable DC power output voltage to 600 mV", "Enabled SLOT2 variable DC power" }));
    EXPECT_EQ (controlSets(), (Lines { "a4 83 4 5802", "a4 83 4 5842" }));

    // Options without a value are queries. The voltage reads back as the 600 mV just set, and the
    // other three show what the unit already held.
    EXPECT_EQ (run ({ "c", "--aux-in", "--variable-dc-mv", "--dc-current-measurement-max", "--overcurrent-threshold" }).body(),
               (Lines { "SLOT2 AUX in is 5", "SLOT2 variable DC power output voltage is 600 mV",
                        "SLOT2 DC current measurement maximum amperes is 250 uA", "Overcurrent threshold for SLOT2 is 255 uA" }));
}

TEST_F (CliFixture, HeadphoneCommandSelectsTheMeasuredOutput)
{
    plug ("default");
    // The default scenario has no QEL-H module, so the query is refused without naming a slot.
    EXPECT_EQ (run ({ "headphone", "--hp-channel" }).body(), Lines { "QEL-H module not found" });

    // Unit "0" is taken out before the other scenario goes in, so only the new unit answers the
    // commands that follow.
    ASSERT_TRUE (sim->unplug ("0").ok());
    plug ("qel-ah");

    // "Right" is taken despite its capital and printed as "right", while the TDM test below
    // expects "Sink" to be refused, so the two options differ in how they treat case.
    EXPECT_EQ (run ({ "h", "--hp-channel=Right" }).body(), Lines { "Set SLOT2 headphone impedance channel to right" });
    EXPECT_EQ (controlSets(), Lines { "a1 8f 1 01" });
    // The "head" alias with nothing after "=" acts as a query, not a set, and reads back the
    // channel written above.
    EXPECT_EQ (run ({ "head", "--headphone-channel=" }).body(), Lines { "SLOT2 headphone impedance channel is right" });
    EXPECT_EQ (run ({ "hp", "--hp-channel=centre" }).body(), Lines { "Invalid channel parameter" });
    // An explicit --slot naming a slot without a QEL-H module is refused, and the message names
    // that slot.
    EXPECT_EQ (run ({ "hp", "--slot=1", "--hp-channel=left" }).body(), Lines { "QEL-H module not found for SLOT1" });
}

TEST_F (CliFixture, TdmSettingsReachTheModuleWhenTheLibraryIsReleased)
{
    // As the messages show, the cli-t-a scenario puts a QEL-T module in SLOT1.
    plug ("cli-t-a");

    // Position is given before width, yet width is set first. Each setting makes one journal
    // write, on two different channels.
    EXPECT_EQ (run ({ "tdm", "--fsync-position=6", "--fsync-width=4" }).body(),
               (Lines { "Set SLOT1 FSYNC width to 4", "Set SLOT1 FSYNC position to 6" }));
    EXPECT_EQ (controlSets(), (Lines { "a4 3 1 0b00", "a4 3 2 0604" }));
    // Clearing here lets the emptiness check below see only what the three refused commands wrote.
    ASSERT_TRUE (sim->clearJournal().ok());

    // Both refusals depend on unit state: 24 bits per word needs 256 bits per frame, and OUT shift
    // needs sink mode, which the unit is not yet in.
    EXPECT_EQ (run ({ "tdm", "--bits-per-word=24" }).body(), Lines { "24 bits/word only supported for 256 bits/frame" });
    EXPECT_EQ (run ({ "tdm", "--out-shift-enabled=on" }).body(), Lines { "Audio output shift requires clock sink mode" });
    // Clock modes are matched in lower case. The refusal prints a blank line and a usage hint
    // after the error.
    EXPECT_EQ (run ({ "tdm", "--clock-mode=Sink" }).body(),
               (Lines { "Invalid clock mode:Sink", "", "Valid clock modes are source or sink. For example, --clock-mode=source" }));
    EXPECT_TRUE (controlSets().empty());

    // The same OUT shift refused above is accepted here because sink mode comes in the same
    // command, so the checks use the state the whole command will leave. The lines come in the
    // order logic level, clock mode, shift.
    EXPECT_EQ (run ({ "T", "--out-shift-enabled=on", "--clock-mode=sink", "--logic-level=3.3V" }).body(),
               (Lines { "Set SLOT1 logic level to 3.3 V", "Set SLOT1 clock mode to sink mode", "Enabled SLOT1 OUT shift" }));
    // IN shift reads back as enabled although only OUT shift was set.
    EXPECT_EQ (run ({ "tdm", "--clock-mode", "--in-shift-enabled", "--logic-level" }).body(),
               (Lines { "SLOT1 logic level is 3.3 V", "SLOT1 clock mode is sink", "SLOT1 IN shift is enabled" }));
}

TEST_F (CliFixture, SessionFileRoundTrip)
{
    plug ("default");
    // Input 2 of the first slot gets gain 10 and constant current on, one printed line each,
    // giving the saved file values that differ from the ones loaded over them later.
    ASSERT_EQ (run ({ "mic", "--input=2", "--gain=10", "--ccp=on" }).body().size(), 2u);

    // The name "setup.xml" has its extension replaced by .qelsession, so the expected path is
    // built from that name, not from the one given.
    const auto file = work.getChildFile ("setup.qelsession");
    EXPECT_EQ (run ({ "config", "--save=setup.xml" }).body(),
               Lines { "Wrote QEL configuration to '" + file.getFullPathName().toStdString() + "'" });

    const auto text = file.loadFileAsString();
    // The file must begin with an XML declaration ended by CRLF.
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    // Once every CRLF pair is removed no CR or LF may remain, so every line break in the file is a
    // CRLF pair.
    EXPECT_FALSE (text.replace ("\r\n", "").containsAnyOf ("\r\n"));
    // No byte-order mark, U+FEFF, may lead the text.
    EXPECT_FALSE (text.startsWithChar (0xfeff));

    const auto xml = juce::parseXML (text);
    ASSERT_NE (xml, nullptr);
    EXPECT_EQ (xml->getTagName(), "ZelkQELSession");
    // Unit-wide settings such as the clock source are attributes of the root element.
    EXPECT_EQ (xml->getIntAttribute ("ClockSource"), 1);
    EXPECT_EQ (xml->getChildByName ("Inputs")->getNumChildElements(), 8);
    // Child elements count from zero, so element 1 is the input set with --input=2, holding gain
    // 10 and constant current stored as 1.
    EXPECT_EQ (xml->getChildByName ("Inputs")->getChildElement (1)->getIntAttribute ("MicGain"), 10);
    EXPECT_EQ (xml->getChildByName ("Inputs")->getChildElement (1)->getIntAttribute ("ConstantCurrent"), 1);
    EXPECT_EQ (xml->getChildByName ("Outputs")->getNumChildElements(), 4);
    // There is one element per slot, in slot order: the analog module of SLOT1, then the QEL-C
    // module of SLOT2 with its AUX_OUTPUT value.
    const auto* modules = xml->getChildByName ("Modules");
    ASSERT_EQ (modules->getNumChildElements(), 2);
    EXPECT_EQ (modules->getChildElement (0)->getTagName(), "AnalogModule");
    EXPECT_EQ (modules->getChildElement (1)->getTagName(), "ComboModule");
    EXPECT_EQ (modules->getChildElement (1)->getIntAttribute ("AUX_OUTPUT"), 255);

    // Moves the same input away from the saved values so that the load has something to put back.
    // The journal is then cleared so the load's writes stand alone.
    ASSERT_EQ (run ({ "mic", "--input=2", "--gain=1", "--ccp=off" }).body().size(), 2u);
    ASSERT_TRUE (sim->clearJournal().ok());

    // "cfg" is an alias, and the file name is given without its extension.
    const auto loaded = run ({ "cfg", "--load=setup" }).body();
    // There are sixteen input lines, two per input, as indices 2 and 3 for SLOT1:MIC2 and index 8
    // for SLOT2:MIC1 show. Six QEL-C lines follow, then one clock line.
    ASSERT_EQ (loaded.size(), 16u + 6u + 1u);
    EXPECT_EQ (loaded[2], "Set SLOT1:MIC2 gain to 10x");
    EXPECT_EQ (loaded[3], "Enabled constant current power for SLOT1:MIC2");
    EXPECT_EQ (loaded[8], "Set SLOT2:MIC1 gain to 1x");
    // The supplies are off in the file: they go off before the rest of the module's settings.
    EXPECT_EQ (Lines (loaded.begin() + 16, loaded.begin() + 22),
               (Lines { "Set QEL-C DC5V_POWER_ENABLED to 0", "Set QEL-C VARIABLE_DC_POWER_ENABLED to 0",
                        "Set QEL-C AUX_OUTPUT to 255", "Set QEL-C DC_CURRENT_RANGE to 0",
                        "Set QEL-C OVER_CURRENT_THRESHOLD_AMPERES to 0.000255", "Set QEL-C TARGET_MILLIVOLTS to 1200" }));
    // The clock is set last, after every input and module line.
    EXPECT_EQ (loaded.back(), "Set QEL clock to internal");

    // The query prints constant current before gain although asked in the other order, and both
    // show the values the file restored.
    EXPECT_EQ (run ({ "mic", "--input=2", "--gain", "--ccp" }).body(),
               (Lines { "Constant current power for SLOT1:MIC2 is enabled", "SLOT1:MIC2 gain is 10x" }));
}

TEST_F (CliFixture, SessionFileFailuresLeaveFilesAndUnitAlone)
{
    plug ("default");

    const auto missing = work.getChildFile ("nofile.qelsession").getFullPathName().toStdString();
    // With both --save and --load given, the missing --load file stops the run, so nothing is
    // saved. The message also shows .txt replaced by .qelsession.
    EXPECT_EQ (run ({ "config", "--save=out", "--load=nofile.txt" }).body(), Lines { "File '" + missing + "'does not exist" });
    EXPECT_FALSE (work.getChildFile ("out.qelsession").exists());

    const auto other = work.getChildFile ("other.qelsession");
    // A readable XML file whose root is not the session element is refused with "Unable to read".
    ASSERT_TRUE (other.replaceWithText ("<?xml version=\"1.0\"?>\n<Other/>\n"));
    EXPECT_EQ (run ({ "config", "--load=other" }).body(), Lines { "Unable to read " + other.getFullPathName().toStdString() });

    // A module element for a slot whose module is of another kind refuses the file before any write.
    const auto wrong = work.getChildFile ("wrong.qelsession");
    // The Inputs and ClockSource in this file would fit the unit, yet the TDM element for slot 1,
    // where the default unit has an analog module, refuses the whole file before any of them is
    // written.
    ASSERT_TRUE (wrong.replaceWithText ("<ZelkQELSession ClockSource=\"2\"><Inputs><Input MicGain=\"100\"/></Inputs>"
                                        "<Modules><TDM><ControlRegister BitsPerFrame=\"64\"/></TDM></Modules></ZelkQELSession>"));
    EXPECT_EQ (run ({ "config", "--load=wrong" }).body(), Lines { "This QEL does not have a T module in slot 1" });
    EXPECT_TRUE (controlSets().empty());

    // A failed read of the unit's own settings while saving never touches the existing file.
    const auto existing = work.getChildFile ("keep.qelsession");
    // Gives the file content that a failed save must leave unchanged.
    ASSERT_TRUE (existing.replaceWithText ("old"));
    qelsim::SimFault fault;
    // Every get request to unit 0xA1 fails. As the message shows, the save stops at its read of
    // the clock source.
    fault.entryPoint = "AudioControlRequestGet";
    fault.unitId = 0xA1;
    ASSERT_TRUE (sim->addFault (fault).ok());
    EXPECT_EQ (run ({ "config", "--save=keep" }).body(), Lines { "Unable to read clock source" });
    EXPECT_EQ (existing.loadFileAsString(), "old");
    // The wildcard ".*" matches only names that begin with a dot, so this checks that the failed
    // save left no such file in the work directory.
    EXPECT_EQ (work.findChildFiles (juce::File::findFiles, false, ".*").size(), 0);
}

TEST_F (CliFixture, SaveLeavesOutAModuleWhoseSettingsTheUnitCannotGive)
{
    const struct
    {
        // The scenario plugged for the case. Its module in the case's slot cannot give its
        // settings.
        const char* scenario;
        int failingRegister; // a QEL-C register whose reads fail, or -1
        // The slot of the module left out. The mic setting below goes to the other slot.
        const char* slot;
        Lines leftOut;
    } cases[] = {
        { "cli-a-c-no-firmware", -1, "SLOT2", { "Left out SLOT2: the QEL-C module is not ready (or has no firmware)" } },
        { "default", 3, "SLOT2", { "Left out SLOT2: the QEL-C module could not be read (Unable to read AUX_OUTPUT)" } },
        { "cli-t-loading", -1, "SLOT1", { "Left out SLOT1: the QEL-T module is not ready (or has no firmware)" } },
    };

    const auto file = work.getChildFile ("partial.qelsession");
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        // Each case starts from a reset simulator with unit "0" taken out, so the scenario plugged
        // is the only unit.
        ASSERT_TRUE (sim->reset().ok());
        ASSERT_TRUE (sim->unplug ("0").ok());
        plug (c.scenario);
        // Sets a gain on input 1 of the other slot, which is 2 when the module is in SLOT1 and 1
        // otherwise, giving the file a setting outside the module left out. The command must print
        // one line.
        ASSERT_TRUE (run ({ "mic", "--slot=" + juce::String (c.slot == std::string ("SLOT1") ? 2 : 1), "--input=1", "--gain=10" }).body().size() == 1u);
        if (c.failingRegister >= 0)
        {
            qelsim::SimFault fault;
            fault.entryPoint = "AudioControlRequestGet";
            fault.unitId = 0xA4;
            // The fault's channel is the register number, so only reads of that QEL-C register
            // fail. The "default" case uses register 3, which its message calls AUX_OUTPUT.
            fault.channel = c.failingRegister;
            ASSERT_TRUE (sim->addFault (fault).ok());
        }

        // The rest of the unit is saved; the module's slot keeps its place, empty.
        Lines expected { "Wrote QEL configuration to '" + file.getFullPathName().toStdString() + "'" };
        // The save reports the file it wrote first, then the left-out slot.
        expected.insert (expected.end(), c.leftOut.begin(), c.leftOut.end());
        EXPECT_EQ (run ({ "config", "--save=partial" }).body(), expected);

        const auto xml = juce::parseXML (file);
        ASSERT_NE (xml, nullptr);
        const auto* modules = xml->getChildByName ("Modules");
        ASSERT_NE (modules, nullptr);
        ASSERT_EQ (modules->getNumChildElements(), 2);
        // The slot's index among the Modules children, counted from zero.
        const int slot = c.slot == std::string ("SLOT1") ? 0 : 1;
        // The left-out slot keeps its place as a bare Module element with no attributes or
        // children, so later slots keep their positions in the file.
        EXPECT_EQ (modules->getChildElement (slot)->getTagName(), "Module");
        EXPECT_EQ (modules->getChildElement (slot)->getNumAttributes(), 0);
        EXPECT_EQ (modules->getChildElement (slot)->getNumChildElements(), 0);
        // The other slot's input with the gain set above must still be saved: element 10 when the
        // module sat in SLOT1, element 0 when it sat in SLOT2.
        EXPECT_TRUE (xml->getChildByName ("Inputs")->getChildElement (slot == 0 ? 10 : 0)->hasAttribute ("MicGain"));
        // Unit-wide settings are saved as well.
        EXPECT_TRUE (xml->hasAttribute ("ClockSource"));

        // Loaded onto the same unit with a working module, the file leaves that module alone.
        ASSERT_TRUE (sim->clearFaults().ok());
        ASSERT_TRUE (sim->unplug ("0").ok());
        // A working unit of the same layout: cli-t-a for a QEL-T in SLOT1, default for a QEL-C in
        // SLOT2.
        plug (slot == 0 ? "cli-t-a" : "default");
        const auto loaded = run ({ "config", "--load=partial" }).body();
        ASSERT_FALSE (loaded.empty());
        // The load must report that it left the empty slot untouched.
        EXPECT_NE (std::find (loaded.begin(), loaded.end(),
                              "Left " + std::string (c.slot) + " as it is: the file holds no settings for its module"),
                   loaded.end());
        // The clock line still ends the load, so the empty Module element did not stop it.
        EXPECT_EQ (loaded.back().rfind ("Set QEL clock to ", 0), 0u) << loaded.back();
        // No write may start with "a4 ", the unit id that both the QEL-C and the QEL-T writes in
        // this file carry, so the module in the left-out slot received nothing.
        for (auto& set : controlSets())
            EXPECT_NE (set.rfind ("a4 ", 0), 0u) << set;
    }
}

TEST_F (CliFixture, SessionFileAppliesTdmRowsOfItsClockMode)
{
    plug ("cli-t-a");

    const auto file = work.getChildFile ("tdm.qelsession");
    // The file sets sink mode and gives every shift and phase row, but the expected output sets
    // only some of them.
    ASSERT_TRUE (file.replaceWithText (
        "<ZelkQELSession><Modules><TDM>"
        "<ControlRegister CLOCK_SINK=\"1\" OutputShiftEnabled=\"1\" InputShiftEnabled=\"0\" OutputShiftBits=\"3\""
        " InputShiftBits=\"5\" OutputPhaseDelay=\"0\" InputPhaseDelay=\"1\" BitsPerFrame=\"256\"/>"
        "<FsyncFormatRegister WIDTH=\"8\"/></TDM><AnalogModule/></Modules></ZelkQELSession>"));

    // "--load-file" is an alias. With CLOCK_SINK at 1, the load sets OutputShiftEnabled,
    // OutputShiftBits and InputPhaseDelay but not InputShiftEnabled, InputShiftBits or
    // OutputPhaseDelay. BitsPerFrame and the FSYNC width follow.
    EXPECT_EQ (run ({ "config", "--load-file=tdm" }).body(),
               (Lines { "Set QEL-T CLOCK_SINK to 1", "Set QEL-T OutputShiftEnabled to 1", "Set QEL-T OutputShiftBits to 3",
                        "Set QEL-T InputPhaseDelay to 1", "Set QEL-T BitsPerFrame to 256", "Set QEL-T WIDTH to 8" }));

    // The answers come in the command's own order, with bits per frame before shift bits, not in
    // argument order.
    EXPECT_EQ (run ({ "tdm", "--clock-mode", "--out-shift-bits", "--in-phase-delay", "--bits-per-frame", "--fsync-width" }).body(),
               (Lines { "SLOT1 clock mode is sink", "SLOT1 bits per frame is 256", "SLOT1 OUT shift bit count is 3",
                        "SLOT1 FSYNC & audio input phase delay is enabled", "SLOT1 FSYNC width is 8" }));

    // Saving writes both rows of each pair with the one value they share.
    ASSERT_EQ (run ({ "config", "--save-file=saved" }).body().size(), 1u);
    // "--save-file" is an alias that writes saved.qelsession in the work directory.
    const auto xml = juce::parseXML (work.getChildFile ("saved.qelsession"));
    ASSERT_NE (xml, nullptr);
    const auto* control = xml->getChildByName ("Modules")->getChildByName ("TDM")->getChildByName ("ControlRegister");
    ASSERT_NE (control, nullptr);
    // InputShiftBits, which the load never set, is saved as 3, the OutputShiftBits value.
    EXPECT_EQ (control->getIntAttribute ("InputShiftBits"), 3);
    // CLOCK_SINK must be the row's first attribute.
    EXPECT_EQ (control->getAttributeName (0), "CLOCK_SINK");
    EXPECT_NE (xml->getChildByName ("Modules")->getChildByName ("TDM")->getChildByName ("FsyncFormatRegister"), nullptr);
}

TEST_F (CliFixture, SuppliesGoOffBeforeAndOnAfterTheRangeAndThresholdTheyRunUnder)
{
    // Set-ups by combo command, before the variable supply draws 100 mA.
    const juce::StringArray loaded { "c", "--dc-current-measurement-max=1250", "--overcurrent-threshold=1000",
                                     "--variable-dc-mv=3300", "--variable-dc=on", "--5vdc=off" }; // 4:4ce4 6:3c80
    // Element 5 is the --5vdc option, so this set-up matches loaded with the 5 V supply on.
    juce::StringArray bothOn (loaded);
    bothOn.set (5, "--5vdc=on"); // 4:cce4
    // Leaves the variable supply off with a 50 mA threshold, below the 100 mA the load will draw.
    const juce::StringArray offUnderTightThreshold { "c", "--dc-current-measurement-max=1250", "--overcurrent-threshold=50",
                                                     "--variable-dc-mv=3300", "--variable-dc=off" }; // 4:0ce4 6:30a0

    // Each case pairs a set-up with a session load or a combo command, and gives the journal
    // writes and printed lines expected.
    const struct
    {
        const char* name;
        juce::StringArray setUp;
        std::string session;    // attributes of a ComboModule loaded by config --load; or else
        juce::StringArray args; // a combo command
        Lines writes;
        Lines lines;
    } cases[] = {
        { "load switching the variable supply off and the 5 V on",
          loaded,
          "DC5V_POWER_ENABLED=\"1\" DC_CURRENT_RANGE=\"0\" OVER_CURRENT_THRESHOLD_AMPERES=\"0.000255\" VARIABLE_DC_POWER_ENABLED=\"0\"",
          {},
          { "a4 83 4 e40c", "a4 83 6 f03f", "a4 83 6 f00f", "a4 83 6 f00f", "a4 83 4 e48c" },
          { "Set QEL-C VARIABLE_DC_POWER_ENABLED to 0", "Set QEL-C DC_CURRENT_RANGE to 0",
            "Set QEL-C OVER_CURRENT_THRESHOLD_AMPERES to 0.000255", "Set QEL-C DC5V_POWER_ENABLED to 1" } },
        { "combo switching the variable supply off",
          loaded,
          {},
          { "combo", "--variable-dc=off", "--dc-current-measurement-max=0.25" },
          { "a4 83 4 e40c", "a4 83 6 f03f", "a4 83 6 f00f" },
          { "Disabled SLOT2 variable DC power", "Set SLOT2 DC current measurement max to 250 uA",
            "Set SLOT2 overcurrent threshold to 255 uA" } },
        { "load keeping the variable supply on",
          loaded,
          "AUX_OUTPUT=\"15\" DC_CURRENT_RANGE=\"3\" OVER_CURRENT_THRESHOLD_AMPERES=\"0.5\" TARGET_MILLIVOLTS=\"3000\" "
          "VARIABLE_DC_POWER_ENABLED=\"1\"",
          {},
          { "a4 83 3 050f", "a4 83 6 803c", "a4 83 6 4036", "a4 83 4 b84b", "a4 83 4 b84b" },
          { "Set QEL-C AUX_OUTPUT to 15", "Set QEL-C DC_CURRENT_RANGE to 3", "Set QEL-C OVER_CURRENT_THRESHOLD_AMPERES to 0.5",
            "Set QEL-C TARGET_MILLIVOLTS to 3000", "Set QEL-C VARIABLE_DC_POWER_ENABLED to 1" } },
        { "combo keeping the variable supply on",
          loaded,
          {},
          { "c", "--variable-dc=on", "--overcurrent-threshold=500", "--variable-dc-mv=3000" },
          { "a4 83 4 b84b", "a4 83 6 4036", "a4 83 4 b84b" },
          { "Set SLOT2 variable DC power output voltage to 3000 mV", "Set SLOT2 overcurrent threshold to 500 mA",
            "Enabled SLOT2 variable DC power" } },
        { "load switching the variable supply on",
          offUnderTightThreshold,
          "VARIABLE_DC_POWER_ENABLED=\"1\" DC_CURRENT_RANGE=\"3\" OVER_CURRENT_THRESHOLD_AMPERES=\"1\"",
          {},
          { "a4 83 6 a030", "a4 83 6 803c", "a4 83 4 e44c" },
          { "Set QEL-C DC_CURRENT_RANGE to 3", "Set QEL-C OVER_CURRENT_THRESHOLD_AMPERES to 1.0",
            "Set QEL-C VARIABLE_DC_POWER_ENABLED to 1" } },
        { "combo switching the variable supply on",
          offUnderTightThreshold,
          {},
          { "c", "--variable-dc=on", "--overcurrent-threshold=1000" },
          { "a4 83 6 803c", "a4 83 4 e44c" },
          { "Set SLOT2 overcurrent threshold to 1.000 A", "Enabled SLOT2 variable DC power" } },
        { "load switching both supplies off",
          bothOn,
          "DC5V_POWER_ENABLED=\"0\" DC_CURRENT_RANGE=\"0\" OVER_CURRENT_THRESHOLD_AMPERES=\"0.000255\" VARIABLE_DC_POWER_ENABLED=\"0\"",
          {},
          { "a4 83 4 e44c", "a4 83 4 e40c", "a4 83 6 f03f", "a4 83 6 f00f", "a4 83 6 f00f" },
          { "Set QEL-C DC5V_POWER_ENABLED to 0", "Set QEL-C VARIABLE_DC_POWER_ENABLED to 0", "Set QEL-C DC_CURRENT_RANGE to 0",
            "Set QEL-C OVER_CURRENT_THRESHOLD_AMPERES to 0.000255" } },
        { "combo switching both supplies off",
          bothOn,
          {},
          { "c", "--dc-current-measurement-max=0.25", "--variable-dc=off", "--5vdc=off" },
          { "a4 83 4 e44c", "a4 83 4 e40c", "a4 83 6 f03f", "a4 83 6 f00f" },
          { "Disabled SLOT2 5 VDC power", "Disabled SLOT2 variable DC power",
            "Set SLOT2 DC current measurement max to 250 uA", "Set SLOT2 overcurrent threshold to 255 uA" } },
        { "load switching the 5 V supply off under the variable one",
          bothOn,
          "DC5V_POWER_ENABLED=\"0\" DC_CURRENT_RANGE=\"3\" OVER_CURRENT_THRESHOLD_AMPERES=\"0.5\" VARIABLE_DC_POWER_ENABLED=\"1\"",
          {},
          { "a4 83 4 e44c", "a4 83 6 803c", "a4 83 6 4036", "a4 83 4 e44c" },
          { "Set QEL-C DC5V_POWER_ENABLED to 0", "Set QEL-C DC_CURRENT_RANGE to 3",
            "Set QEL-C OVER_CURRENT_THRESHOLD_AMPERES to 0.5", "Set QEL-C VARIABLE_DC_POWER_ENABLED to 1" } },
        { "combo switching the 5 V supply off under the variable one",
          bothOn,
          {},
          { "c", "--variable-dc=on", "--overcurrent-threshold=500", "--5vdc=off" },
          { "a4 83 4 e44c", "a4 83 6 4036", "a4 83 4 e44c" },
          { "Disabled SLOT2 5 VDC power", "Set SLOT2 overcurrent threshold to 500 mA", "Enabled SLOT2 variable DC power" } },
    };

    // Writes supplies.qelsession with an empty analog element for slot 1 and the given attributes
    // on slot 2's ComboModule. It returns whether the write succeeded.
    const auto writeSession = [this] (const std::string& attributes) {
        return work.getChildFile ("supplies.qelsession")
            .replaceWithText ("<ZelkQELSession><Modules><AnalogModule/><ComboModule " + attributes
                              + "/></Modules></ZelkQELSession>");
    };
    // Reads register 7 of slot index 1 from the simulator's JSON state as a hex string. Every
    // check here expects "0x0000".
    const auto overCurrentStatus = [this] {
        nlohmann::json state;
        EXPECT_TRUE (sim->readUnitState ("0", state).ok());
        return state["slots"][1]["registers"]["7"].get<std::string>();
    };

    // The default unit alone, set up and then drawing 100 mA from its variable supply.
    const auto startDrawing = [&] (const juce::StringArray& setUp) {
        // Resets the simulator and runs the set-up. It then draws 0.1 A on slot index 1 and
        // asserts that register 7 is still clear before clearing the journal, so the case's writes
        // stand alone.
        ASSERT_TRUE (sim->reset().ok());
        ASSERT_FALSE (run (setUp).body().empty());
        ASSERT_TRUE (sim->setLoadCurrent ("0", 1, 0.1).ok());
        ASSERT_EQ (overCurrentStatus(), "0x0000");
        ASSERT_TRUE (sim->clearJournal().ok());
    };

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        startDrawing (c.setUp);
        // An ASSERT inside the lambda returns only from the lambda, so the loop checks for a fatal
        // failure itself and stops.
        if (HasFatalFailure())
            return;

        // Cases with session attributes are loaded by config --load. The others run their combo
        // arguments.
        auto args = c.args;
        if (! c.session.empty())
        {
            ASSERT_TRUE (writeSession (c.session));
            args = { "config", "--load=supplies" };
        }

        EXPECT_EQ (run (args).body(), c.lines);
        EXPECT_EQ (controlSets(), c.writes);
        // Register 7 must stay clear: no write order in the case let the 100 mA load latch
        // over-current.
        EXPECT_EQ (overCurrentStatus(), "0x0000");
    }

    // A switch-off that fails stops there: the range stays as it was under the loaded supply.
    startDrawing (loaded);
    qelsim::SimFault fault;
    fault.entryPoint = "AudioControlRequestSet";
    // Every set on selector 0x83, channel 4, fails. Because no call number is given, every
    // register 4 write is refused.
    fault.selector = 0x83;
    fault.channel = 4;
    ASSERT_TRUE (sim->addFault (fault).ok());

    // Reuses the first case's file, whose first step switches the variable supply off.
    ASSERT_TRUE (writeSession (cases[0].session));
    // The load stops at that first step and names it, so nothing after it is written.
    EXPECT_EQ (run ({ "config", "--load=supplies" }).body(), Lines { "Unable to set VARIABLE_DC_POWER_ENABLED" });
    // The combo command is refused at its own register 4 write, so its range change is never
    // written either.
    EXPECT_EQ (run ({ "c", "--dc-current-measurement-max=0.25", "--5vdc=off" }).body(), Lines { "Invalid parameter" });
    // The journal holds one refused register 4 write per command and no register 6 write, so range
    // and threshold stay as set up.
    EXPECT_EQ (controlSets(), (Lines { "a4 83 4 e40c", "a4 83 4 e44c" }));
    EXPECT_EQ (overCurrentStatus(), "0x0000");
}

// The table of range changes, from each range to each other one, run by the combo command or by a
// session load (two tests, so that they can run at once).
class RangeChangeTable : public CliFixture
{
protected:
    // Runs every range change one way: by the combo command when byComboCommand is true, by a
    // session load when false.
    void checkRangeChanges (bool byComboCommand);
};

TEST_F (RangeChangeTable, ARangeChangeByTheComboCommandNeverLeavesAThresholdBelowTheOldAndTheNew) { checkRangeChanges (true); }
TEST_F (RangeChangeTable, ARangeChangeByASessionLoadNeverLeavesAThresholdBelowTheOldAndTheNew) { checkRangeChanges (false); }

// Builds the move table and runs each move with or without a given threshold and each failure
// point, checking the printed lines, every register 6 value the journal saw and the final
// registers. It then runs the exact rows whose writes are fixed.
void RangeChangeTable::checkRangeChanges (bool byComboCommand)
{
    // Each range: amperes per step, its maximum as the combo command takes it and prints it, and
    // the whole range as a threshold in a session file's confirmation.
    const struct
    {
        // For example, 4000 × 6.25e-5 = 0.25 A, the maximum of the 250 mA range.
        double step;
        const char* milliamps;
        const char* shown;
        const char* amperes;
    } ranges[] = { { 6.25e-8, "0.25", "250 uA", "0.00025" },
                   { 3.125e-7, "1.25", "1.25 mA", "0.00125" },
                   { 6.25e-5, "250", "250 mA", "0.25" },
                   { 3.125e-4, "1250", "1.25 A", "1.25" } };
    // For example, 1600 steps on range 2 are 1600 × 6.25e-5 = 0.1 A, and 4000 steps on range 3 are
    // 1.25 A.
    constexpr int fromSteps = 1600, givenSteps = 4000; // two fifths of the old range; the whole new one

    struct Move
    {
        // Indices into ranges, from 0, the finest, to 3, the coarsest.
        int from, to;
        bool fromOn, toOn; // the variable supply
    };
    // Twelve moves, one for each ordered pair of distinct ranges, with the supply on throughout.
    // Four more then switch the supply or keep it off.
    std::vector<Move> moves;
    for (int from = 0; from < 4; ++from)
        for (int to = 0; to < 4; ++to)
            if (from != to)
                moves.push_back ({ from, to, true, true });
    for (auto extra : { Move { 3, 2, false, true }, Move { 3, 2, true, false }, Move { 2, 1, false, false },
                        Move { 1, 0, false, true } })
        moves.push_back (extra);

    // The range write, the write that brings a range change alone to the kept threshold, or the
    // write of the threshold given with the range, after the range's, fails.
    enum class Failing
    {
        nothing,
        rangeWrite,
        keptThresholdWrite,
        givenThresholdWrite
    };

    // Writes range.qelsession. The threshold attribute begins with the quote that closes
    // DC_CURRENT_RANGE. With no threshold, the TARGET_MILLIVOLTS literal supplies that quote, so
    // the XML is well formed either way.
    const auto writeSession = [this] (int range, std::optional<double> threshold, bool on) {
        const auto thresholdAttribute = threshold.has_value()
                                            ? "\" OVER_CURRENT_THRESHOLD_AMPERES=\"" + juce::String (*threshold)
                                            : juce::String();
        return work.getChildFile ("range.qelsession")
            .replaceWithText ("<ZelkQELSession><Modules><AnalogModule/><ComboModule DC_CURRENT_RANGE=\"" + juce::String (range)
                              + thresholdAttribute + "\" TARGET_MILLIVOLTS=\"3000\" VARIABLE_DC_POWER_ENABLED=\""
                              + (on ? "1" : "0") + "\"/></Modules></ZelkQELSession>");
    };
    // Joins registers 4, 6 and 7 of slot index 1 with single spaces. Each value is six characters,
    // so register 7 starts at offset 14.
    const auto comboRegisters = [this] {
        nlohmann::json state;
        EXPECT_TRUE (sim->readUnitState ("0", state).ok());
        auto& registers = state["slots"][1]["registers"];
        return registers["4"].get<std::string>() + " " + registers["6"].get<std::string>() + " "
               + registers["7"].get<std::string>();
    };
    // Formats a value as "0x" and four upper-case hex digits; for example, 3000 | 0x4000 gives
    // "0x4BB8".
    const auto hex = [] (int value) { return "0x" + juce::String::toHexString (value).toUpperCase().paddedLeft ('0', 4); };
    // The bits above the low twelve give the range and the low twelve count steps. For example,
    // 0x2640 is range 2 with 0x640 = 1600 steps, 0.1 A. A range field of 4 or more counts as zero
    // amperes.
    const auto thresholdOf = [&ranges] (int value) {
        const int range = value >> 12;
        return range < 4 ? (value & 0xFFF) * ranges[range].step : 0.0;
    };
    // A unit whose QEL-C module holds the over-current register given, the variable supply at
    // 3000 mV on or off, and a load drawing the current given.
    const auto plugComboModule = [this, &hex] (int overCurrent, bool on, double load) {
        // Writes a scenario with QEL-A in the first slot and QEL-C in the second. Register 4 holds
        // 3000 mV, plus 0x4000 when on, and register 6 is as given. The simulator is then reset
        // and unit "0" replaced.
        const auto scenario = work.getChildFile ("range.json");
        ASSERT_TRUE (scenario.replaceWithText (
            "{\"name\": \"range\", \"slots\": [{\"module\": \"QEL-A\"}, {\"module\": \"QEL-C\", \"registers\": {\"4\": \""
            + hex (3000 | (on ? 0x4000 : 0)) + "\", \"6\": \"" + hex (overCurrent) + "\"}, \"loadCurrent\": " + juce::String (load)
            + "}]}"));
        ASSERT_TRUE (sim->reset().ok());
        ASSERT_TRUE (sim->unplug ("0").ok());
        plug (scenario.getFullPathName().toStdString());
    };
    // Every value register 6 took or showed in the journal (register 7's latch is sticky: its end
    // state tells whether any moment tripped the supply).
    const auto overCurrentRegisterValues = [this] {
        // Keeps only successful four-digit writes to unit 0xA4, selector 0x83, channel 6, and
        // swaps their two bytes. For example, journal data "a02f" becomes 0x2FA0: range 2 with
        // 0xFA0 = 4000 steps.
        std::vector<qelsim::SimJournalEntry> entries;
        EXPECT_TRUE (sim->readJournal (entries).ok());
        std::vector<int> values;
        for (auto& e : entries)
            if (e.unitId == 0xA4 && e.selector == 0x83 && e.channel == 6 && e.status == 0 && e.data.size() == 4)
            {
                const auto bytes = std::stoi (e.data, nullptr, 16);
                values.push_back (((bytes & 0xFF) << 8) | (bytes >> 8));
            }
        return values;
    };

    // A single pass, with byCombo set to the way this test was given.
    for (bool byCombo : { byComboCommand })
    {
        for (bool withThreshold : { true, false })
        {
            for (auto failing : { Failing::nothing, Failing::rangeWrite, Failing::keptThresholdWrite, Failing::givenThresholdWrite })
            {
                for (auto& move : moves)
                {
                    const auto& from = ranges[move.from];
                    const auto& to = ranges[move.to];
                    // A lower index has a smaller step, so a move to a lower index goes to a finer
                    // range.
                    const bool finer = move.to < move.from;

                    // Without a threshold in the command or file, the module keeps its own in
                    // amperes: at most the new range's highest, up to the new range's next step.
                    const int keptSteps = std::min (4080, (int) std::ceil (fromSteps * from.step / to.step - 1.0e-9));
                    const int toSteps = withThreshold ? givenSteps : keptSteps;
                    // True when the cap or the rounding changes the amperes. For example, 320
                    // steps on range 1 equal the old 0.1 mA, so no extra line is expected, while
                    // 4080 steps on range 0 differ, so one is.
                    const bool keptChanged = ! withThreshold && std::abs (keptSteps * to.step - fromSteps * from.step) > 1.0e-12;

                    // A finer range takes its step count first, a coarser one its range; only a
                    // change alone to a coarser range writes the kept threshold after the range.
                    if (failing == Failing::keptThresholdWrite && (withThreshold || finer))
                        continue;
                    // Skips failure points whose write does not happen in that combination.
                    if (failing == Failing::givenThresholdWrite && ! withThreshold)
                        continue;
                    // Failures are tried only with the supply on both before and after the move.
                    if (failing != Failing::nothing && (! move.fromOn || ! move.toOn))
                        continue;

                    const double oldThreshold = fromSteps * from.step, newThreshold = toSteps * to.step;
                    SCOPED_TRACE ((byCombo ? "combo from range " : "load from range ") + std::to_string (move.from) + " to "
                                  + std::to_string (move.to) + (move.fromOn ? ", on" : ", off") + (move.toOn ? " to on" : " to off")
                                  + (withThreshold ? ", with a threshold" : ", range alone")
                                  + (failing == Failing::rangeWrite            ? ", the range write failing"
                                     : failing == Failing::keptThresholdWrite  ? ", the kept threshold's write failing"
                                     : failing == Failing::givenThresholdWrite ? ", the given threshold's write failing"
                                                                               : ""));

                    // The module as the old state has it, drawing a current under both thresholds.
                    plugComboModule ((move.from << 12) | fromSteps, move.fromOn, 0.75 * std::min (oldThreshold, newThreshold));
                    // Register 6 starts as the old range with 1600 steps, and the load is three
                    // quarters of the lower threshold, so neither threshold is exceeded. An ASSERT
                    // in plugComboModule only leaves the lambda, so this check returns.
                    if (HasFatalFailure())
                        return;
                    const auto before = comboRegisters();
                    // The text from offset 14 is register 7, which must be clear before the
                    // command.
                    ASSERT_EQ (before.substr (14), "0x0000");

                    if (failing != Failing::nothing)
                    {
                        qelsim::SimFault fault;
                        fault.entryPoint = "AudioControlRequestSet";
                        fault.unitId = 0xA4;
                        fault.selector = 0x83;
                        // onCall picks which register 6 write fails. A range failure is call 2
                        // after a finer range's step write, or call 1 on a coarser move. A
                        // kept-threshold failure is call 2. A given-threshold failure is call 3 on
                        // a finer move and call 2 on a coarser one.
                        fault.channel = 6;
                        // A finer range's writes: steps, range, the given threshold; a coarser one's: range, threshold.
                        fault.onCall = failing == Failing::givenThresholdWrite     ? (finer ? 3 : 2)
                                       : failing == Failing::rangeWrite && ! finer ? 1
                                                                                   : 2;
                        ASSERT_TRUE (sim->addFault (fault).ok());
                    }

                    Lines lines;
                    juce::StringArray args;
                    if (byCombo)
                    {
                        // The range maximum in milliamps also serves as the given threshold, so a
                        // given threshold is always the whole new range, givenSteps.
                        args = { "c", juce::String ("--dc-current-measurement-max=") + to.milliamps };
                        if (withThreshold)
                            args.add (juce::String ("--overcurrent-threshold=") + to.milliamps);
                        args.add (move.toOn ? "--variable-dc=on" : "--variable-dc=off");

                        lines = { "Set SLOT2 DC current measurement max to " + std::string (to.shown) };
                        if (withThreshold)
                            lines.push_back ("Set SLOT2 overcurrent threshold to " + std::string (to.shown));
                        // A failed combo command prints only this line.
                        if (failing != Failing::nothing)
                            lines = { "Invalid parameter" };
                    }
                    else
                    {
                        // The file's threshold, when given, is newThreshold in amperes, and the
                        // supply state follows the move.
                        ASSERT_TRUE (writeSession (move.to, withThreshold ? std::optional<double> (newThreshold) : std::nullopt, move.toOn));
                        args = { "config", "--load=range" };

                        lines = { "Set QEL-C DC_CURRENT_RANGE to " + std::to_string (move.to) };
                        if (keptChanged)
                            lines.push_back ("Set QEL-C OVER_CURRENT_THRESHOLD_AMPERES to " + juce::var (newThreshold).toString().toStdString());
                        if (withThreshold)
                            lines.push_back ("Set QEL-C OVER_CURRENT_THRESHOLD_AMPERES to " + std::string (to.amperes));
                        lines.push_back ("Set QEL-C TARGET_MILLIVOLTS to 3000");
                        // A failed load names the register it could not set: the threshold when
                        // the given threshold's write fails, and the range for the other failures.
                        if (failing != Failing::nothing)
                            lines = { failing == Failing::givenThresholdWrite ? "Unable to set OVER_CURRENT_THRESHOLD_AMPERES"
                                                                              : "Unable to set DC_CURRENT_RANGE" };
                    }
                    // The supply line comes last when the supply ends on and first when it ends
                    // off. A switch-off therefore comes before the range and threshold writes, and
                    // a switch-on after them.
                    if (failing == Failing::nothing)
                        lines.insert (move.toOn ? lines.end() : lines.begin(),
                                      byCombo ? (move.toOn ? "Enabled SLOT2 variable DC power" : "Disabled SLOT2 variable DC power")
                                              : std::string ("Set QEL-C VARIABLE_DC_POWER_ENABLED to ") + (move.toOn ? "1" : "0"));

                    auto printed = run (args).body();
                    // The combo command's line for a changed kept threshold shows what the module holds.
                    if (byCombo && keptChanged && failing == Failing::nothing)
                    {
                        // The combo command prints the kept threshold in its own units, so the
                        // test queries it and reuses the text after " is ". That line goes right
                        // after the range line, at index 1 when the supply line is last and at
                        // index 2 when it is first.
                        const auto shown = run ({ "c", "--overcurrent-threshold" }).body();
                        ASSERT_EQ (shown.size(), 1u);
                        lines.insert (lines.begin() + (move.toOn ? 1 : 2),
                                      "Set SLOT2 overcurrent threshold to " + shown[0].substr (shown[0].find (" is ") + 4));
                    }
                    EXPECT_EQ (printed, lines);

                    // Every register 6 value written must be at least the lower of the two
                    // thresholds, with 0.1% slack for rounding, so no moment between writes left
                    // the threshold under both.
                    for (auto value : overCurrentRegisterValues())
                        EXPECT_GE (thresholdOf (value), std::min (oldThreshold, newThreshold) * 0.999) << hex (value);

                    // The new state in full, or the old one after a failure, with nothing latched.
                    const auto power = hex (3000 | (move.toOn ? 0x4000 : 0));
                    // On success, the registers must hold the new supply state, the new range with
                    // toSteps, and a clear latch. After a failure, they must match the state read
                    // before the command.
                    const auto expected = failing == Failing::nothing ? (power + " " + hex ((move.to << 12) | toSteps) + " 0x0000").toStdString()
                                                                      : before;
                    EXPECT_EQ (comboRegisters(), expected);
                }
            }
        }
    }

    // The move that tripped the supply: the new range's steps go in while the old range holds;
    // without a threshold the module keeps its own, limited to the new range's highest. When the
    // range write fails, the raised threshold is put back; when that fails too, the message says so.
    const struct
    {
        // config --load for the session rows, a combo command for the others.
        juce::StringArray args;
        const char* session;           // attributes of the loaded ComboModule
        std::vector<int> failingCalls; // of register 6's writes
        Lines writes;
        Lines lines;
        // Registers 4, 6 and 7 after the command, joined as comboRegisters joins them.
        const char* registers;
        int overCurrentBefore; // register 6 before the command, with the variable supply on
        // The load in amperes. Under 0x3640 (range 3, 1600 steps, 0.5 A) it is 0.2 A, and under
        // 0x2640 (range 2, 0.1 A) it is 0.05 A, so neither starts over its threshold.
        double load;
    } exact[] = {
        { { "config", "--load=range" },
          "DC_CURRENT_RANGE=\"2\" OVER_CURRENT_THRESHOLD_AMPERES=\"0.25\" TARGET_MILLIVOLTS=\"3000\" VARIABLE_DC_POWER_ENABLED=\"1\"",
          {},
          { "a4 83 6 a03f", "a4 83 6 a02f", "a4 83 6 a02f", "a4 83 4 b84b", "a4 83 4 b84b" },
          { "Set QEL-C DC_CURRENT_RANGE to 2", "Set QEL-C OVER_CURRENT_THRESHOLD_AMPERES to 0.25",
            "Set QEL-C TARGET_MILLIVOLTS to 3000", "Set QEL-C VARIABLE_DC_POWER_ENABLED to 1" },
          "0x4BB8 0x2FA0 0x0000",
          0x3640,
          0.2 },
        { { "c", "--dc-current-measurement-max=250", "--overcurrent-threshold=250", "--variable-dc=on" },
          {},
          {},
          { "a4 83 6 a03f", "a4 83 6 a02f", "a4 83 6 a02f", "a4 83 4 b84b" },
          { "Set SLOT2 DC current measurement max to 250 mA", "Set SLOT2 overcurrent threshold to 250 mA",
            "Enabled SLOT2 variable DC power" },
          "0x4BB8 0x2FA0 0x0000",
          0x3640,
          0.2 },
        { { "config", "--load=range" },
          "DC_CURRENT_RANGE=\"2\" VARIABLE_DC_POWER_ENABLED=\"1\"",
          {},
          { "a4 83 6 f03f", "a4 83 6 f02f", "a4 83 4 b84b" },
          { "Set QEL-C DC_CURRENT_RANGE to 2", "Set QEL-C OVER_CURRENT_THRESHOLD_AMPERES to 0.255",
            "Set QEL-C VARIABLE_DC_POWER_ENABLED to 1" },
          "0x4BB8 0x2FF0 0x0000",
          0x3640,
          0.2 },
        { { "combo", "--slot=2", "--dc-current-measurement-max=250" },
          {},
          {},
          { "a4 83 6 f03f", "a4 83 6 f02f" },
          { "Set SLOT2 DC current measurement max to 250 mA", "Set SLOT2 overcurrent threshold to 255 mA" },
          "0x4BB8 0x2FF0 0x0000",
          0x3640,
          0.2 },
        { { "config", "--load=range" },
          "DC_CURRENT_RANGE=\"2\" OVER_CURRENT_THRESHOLD_AMPERES=\"0.25\"",
          { 2, 3 },
          { "a4 83 6 a03f", "a4 83 6 a02f", "a4 83 6 4036" },
          { "Unable to set DC_CURRENT_RANGE; the overcurrent threshold was left raised to 1.25 A" },
          "0x4BB8 0x3FA0 0x0000",
          0x3640,
          0.2 },
        { { "c", "--dc-current-measurement-max=250", "--overcurrent-threshold=250" },
          {},
          { 2, 3 },
          { "a4 83 6 a03f", "a4 83 6 a02f", "a4 83 6 4036" },
          { "Invalid parameter; the overcurrent threshold was left raised to 1.25 A" },
          "0x4BB8 0x3FA0 0x0000",
          0x3640,
          0.2 },
        // From 100 mA on the 250 mA range to the 1.25 A range alone: the range goes first, then the
        // kept threshold; when that write and the range's way back both fail, the message says so.
        { { "config", "--load=range" },
          "DC_CURRENT_RANGE=\"3\"",
          { 2, 3 },
          { "a4 83 6 4036", "a4 83 6 4031", "a4 83 6 4026" },
          { "Unable to set DC_CURRENT_RANGE; the overcurrent threshold was left raised to 500 mA on the 1.25 A range" },
          "0x4BB8 0x3640 0x0000",
          0x2640,
          0.05 },
        { { "c", "--dc-current-measurement-max=1250" },
          {},
          { 2 },
          { "a4 83 6 4036", "a4 83 6 4031", "a4 83 6 4026" },
          { "Invalid parameter" },
          "0x4BB8 0x2640 0x0000",
          0x2640,
          0.05 },
        // The given threshold's write fails after the range's; putting back the range and the
        // threshold the module had (the range first on the way back to a coarser one) fails too.
        { { "config", "--load=range" },
          "DC_CURRENT_RANGE=\"2\" OVER_CURRENT_THRESHOLD_AMPERES=\"0.25\"",
          { 3, 4 },
          { "a4 83 6 a03f", "a4 83 6 a02f", "a4 83 6 a02f", "a4 83 6 a03f" },
          { "Unable to set OVER_CURRENT_THRESHOLD_AMPERES; the overcurrent threshold was left lowered to 250 mA on the 250 mA range" },
          "0x4BB8 0x2FA0 0x0000",
          0x3640,
          0.2 },
        { { "c", "--dc-current-measurement-max=250", "--overcurrent-threshold=250" },
          {},
          { 3, 5 },
          { "a4 83 6 a03f", "a4 83 6 a02f", "a4 83 6 a02f", "a4 83 6 a03f", "a4 83 6 4036" },
          { "Invalid parameter; the overcurrent threshold was left raised to 1.25 A" },
          "0x4BB8 0x3FA0 0x0000",
          0x3640,
          0.2 },
        // From 100 mA on the 250 mA range to 50 mA on the 1.25 A range: the range goes first and
        // keeps 1600 steps, 500 mA; the threshold's write and the range's way back both fail.
        { { "config", "--load=range" },
          "DC_CURRENT_RANGE=\"3\" OVER_CURRENT_THRESHOLD_AMPERES=\"0.05\"",
          { 2, 3 },
          { "a4 83 6 4036", "a4 83 6 a030", "a4 83 6 4026" },
          { "Unable to set OVER_CURRENT_THRESHOLD_AMPERES; the overcurrent threshold was left raised to 500 mA on the 1.25 A range" },
          "0x4BB8 0x3640 0x0000",
          0x2640,
          0.05 },
        { { "c", "--dc-current-measurement-max=1250", "--overcurrent-threshold=50" },
          {},
          { 2, 3 },
          { "a4 83 6 4036", "a4 83 6 a030", "a4 83 6 4026" },
          { "Invalid parameter; the overcurrent threshold was left raised to 500 mA on the 1.25 A range" },
          "0x4BB8 0x3640 0x0000",
          0x2640,
          0.05 },
    };
    for (auto& c : exact)
    {
        // The load test runs only the config rows, and the combo test runs only the others.
        if ((c.args[0] != "config") != byComboCommand)
            continue;

        SCOPED_TRACE (c.args.joinIntoString (" ") + " " + (c.session != nullptr ? c.session : ""));
        // Each row starts with the supply on, register 6 as given and the row's load.
        plugComboModule (c.overCurrentBefore, true, c.load);
        if (HasFatalFailure())
            return;
        if (c.session != nullptr)
        {
            ASSERT_TRUE (work.getChildFile ("range.qelsession")
                             .replaceWithText (juce::String ("<ZelkQELSession><Modules><AnalogModule/><ComboModule ") + c.session
                                               + "/></Modules></ZelkQELSession>"));
        }
        // Each number listed makes that call of a register 6 set fail, on any unit, so a row can
        // fail both a forward write and a later one.
        for (auto call : c.failingCalls)
        {
            qelsim::SimFault fault;
            fault.entryPoint = "AudioControlRequestSet";
            fault.selector = 0x83;
            fault.channel = 6;
            fault.onCall = call;
            ASSERT_TRUE (sim->addFault (fault).ok());
        }

        EXPECT_EQ (run (c.args).body(), c.lines);
        EXPECT_EQ (controlSets(), c.writes);
        // The final registers show where the module was left after any failed writes.
        EXPECT_EQ (comboRegisters(), c.registers);
    }
}
