/*
 * Drives the built zelkqel program end to end through CliFixture. Each test plugs a simulator
 * scenario when it needs a unit, runs the program with arguments, and compares three things
 * against expected values: the lines after the banner, the exit status, and the control requests
 * the simulator journaled. The usage vectors below are the exact help output expected for each
 * command and are shared by the dispatch table. Checks on the journal rely on plug having cleared
 * it, so controlSets holds only what later runs sent.
 */
#include "CliFixture.h"

namespace
{
// Expected body for the general help. It is shown for no arguments, help, ?, /? and an
// unrecognized first word alone. Each entry is compared as one whole output line, blank entries
// included.
const std::vector<std::string> helpList {
    "zelkqel <command> [option....]",
    "",
    "Command     Description",
    "-------     -----------",
    " help       Show more information about a command",
    " mic        Configure a single MIC input",
    " headphone  Configure an QEL-H module",
    " config     Load or save the QEL configuration",
    " tdm        Configure an QEL-T module",
    " combo      Configure an QEL-C module",
    " device     Device-level configuration",
    "",
    "'zelkqel help <command>' will show the options for that command. For example:",
    "",
    "   zelkqel help mic",
};

// Expected for mic and its accepted spellings (MIC, microphone, quoted or padded with spaces),
// both as a command word and after help.
const std::vector<std::string> micUsage {
    "mic command: Configure a single MIC input",
    "",
    "zelkqel mic [--slot=<1|2>] [--input[=<1|2|3|4>]] [--ccp[=<on|off>]]",
    "   [--gain[=<1|10|100>]] [--teds[=<CSV file|JSON file>]]",
    "",
    "Option                         Description",
    "-----------------------------  -----------",
    "--slot=<1|2>                   Select the audio module slot (1 or 2)",
    "--input[=<1|2|3|4>]            Select the MIC input for the module to configure (1 through 4)",
    "--ccp[=<on|off>]               Enable or disable constant current power",
    "--gain[=<1|10|100>]            Set the gain (1x, 10x, or 100x)",
    "--teds[=<CSV file|JSON file>]  Read TEDS IEEE 1451.4 data",
    "",
    "For example, to set the gain to 10x for MIC3 on the outer module slot:",
    "",
    "   zelkqel mic --slot=2 --input=3 --gain=10",
    "",
    "To enable constant current power for MIC2 for the inner module slot:",
    "",
    "   zelkqel mic --slot=1 --input=2 --ccp=on",
};

// Expected for the command words hp and headphone.
const std::vector<std::string> headphoneUsage {
    "headphone command: Configure an QEL-H module",
    "",
    "zelkqel headphone [--slot=<1|2>] [--headphone-impedance-channel[=<left|right>]]",
    "",
    "Option                                        Description",
    "--------------------------------------------  -----------",
    "--slot=<1|2>                                  Select the audio module slot (1 or 2)",
    "--headphone-impedance-channel[=<left|right>]  Select the left or right headphone output for impedance measurement",
    "",
    "For example, to set the QEL-H module in slot 2 to measure impedance for the right output:",
    "",
    "   zelkqel headphone --slot=2 --headphone-impedance-channel=right",
    "",
};

// Expected for the command word cfg, which maps to the config command.
const std::vector<std::string> configUsage {
    "config command: Load or save the QEL configuration",
    "",
    "zelkqel config [--load-file=<file name>] [--save-file=<file name>]",
    "",
    "Option                   Description",
    "-----------------------  -----------",
    "--load-file=<file name>  Load an QEL session file and configure the unit",
    "--save-file=<file name>  Save the entire unit configuration to an QEL session file",
    "",
    "For example, to save the the entire unit configuration to a session file:",
    "",
    "   zelkqel config --save=configuration.qelsession",
    "",
    "To load a session file and configure the unit:",
    "",
    "   zelkqel config --load=configuration.qelsession",
};

// Expected for help TDM, help qel-t and the command words t, T and qel-t.
const std::vector<std::string> tdmUsage {
    "tdm command: Configure an QEL-T module",
    "",
    "zelkqel tdm [--slot=<1|2>] [--logic-level[=<voltage>]]",
    "   [--clock-mode[=<source|sink>]] [--bits-per-frame[=<64|128|256>]]",
    "   [--bits-per-word[=<24|32>]] [--invert-sclk[=<on|off>]]",
    "   [--out-shift-enabled[=<on|off>]] [--out-shift-bits[=<1|2|3|4|5|6|7>]]",
    "   [--in-shift-enabled[=<on|off>]] [--in-shift-bits[=<1|2|3|4|5|6|7>]]",
    "   [--out-phase-delay[=<on|off>]] [--in-phase-delay[=<on|off>]]",
    "   [--fsync-width[=<FSYNC width>]] [--fsync-position[=<FSYNC position>]]",
    "",
    "Option                               Description",
    "-----------------------------------  -----------",
    "--slot=<1|2>                         Select the audio module slot (1 or 2)",
    "--logic-level[=<voltage>]            Set the TDM logic level to 1.8V or 3.3V",
    "--clock-mode[=<source|sink>]         Set the TDM clock mode to clock source or clock sink",
    "--bits-per-frame[=<64|128|256>]      Set the number of bits per TDM frame",
    "--bits-per-word[=<24|32>]            Set the number of bits per TDM word",
    "--invert-sclk[=<on|off>]             Set SCLK inversion",
    "--out-shift-enabled[=<on|off>]       Enable or disable advancing audio output data",
    "--out-shift-bits[=<1|2|3|4|5|6|7>]   Sets the number of bits to advance the audio output data",
    "--in-shift-enabled[=<on|off>]        Enable or disable delaying sampling the audio input data",
    "--in-shift-bits[=<1|2|3|4|5|6|7>]    Sets the number of bits to delay sampling the audio input data",
    "--out-phase-delay[=<on|off>]         Enable or disable delaying FSYNC by 1/2 bit",
    "--in-phase-delay[=<on|off>]          Enable or disable delay sampling audio input and FSYNC by 1/2 bit",
    "--fsync-width[=<FSYNC width>]        Sets the width of the positive section of FSYNC in bits",
    "--fsync-position[=<FSYNC position>]  Sets the start position of FSYNC within the frame",
    "",
    "For example, to set FSYNC to 4 bits wide, starting at frame offset 6:",
    "",
    "   zelkqel tdm --fsync-width=4 --fsync-position=6",
    "",
    "The slot parameter may be omitted; the app will automatically detect the QEL-T module.",
    "",
    "--out-shift-enabled, --out-shift-bits, and --in-phase-delay are only supported for clock sink mode.",
    "--in-shift-enabled, --in-shift-bits, and --out-phase-delay are only supported for clock source mode.",
};

// Expected for the command words C and qel-c.
const std::vector<std::string> comboUsage {
    "combo command: Configure an QEL-C module",
    "",
    "zelkqel combo [--slot=<1|2>] [--aux-out[=<AUX out hexadecimal>]] [--aux-in]",
    "   [--variable-dc-mv[=<millivolts>]]",
    "   [--dc-current-measurement-max[=<milliamps>]] [--5vdc[=<on|off>]]",
    "   [--variable-dc[=<on|off>]] [--overcurrent-threshold[=<milliamps>]]",
    "",
    "Option                                      Description",
    "------------------------------------------  -----------",
    "--slot=<1|2>                                Select the audio module slot (1 or 2)",
    "--aux-out[=<AUX out hexadecimal>]           Set the aux out GPIO pin states; value is in hexadecimal",
    "--aux-in                                    Print the aux in GPIO pin states; value is in hexadecimal",
    "--variable-dc-mv[=<millivolts>]             Set the variable DC power supply voltage in millivolts",
    "--dc-current-measurement-max[=<milliamps>]  Set DC current measurement range ",
    "--5vdc[=<on|off>]                           Enable or disable the 5 VDC power supply",
    "--variable-dc[=<on|off>]                    Enable or disable the variable DC power supply",
    "--overcurrent-threshold[=<milliamps>]       Set the overcurrent threshold in milliamps",
    "",
    "For example, to enable the variable DC power supply and set it to 600 mV:",
    "",
    "   zelkqel c --variable-dc=on --variable-dc-mv=600",
    "",
    "The slot parameter may be omitted; the app will automatically detect the QEL-C module.",
};

// Expected for the command word unit, which maps to the device command.
const std::vector<std::string> deviceUsage {
    "device command: Device-level configuration",
    "",
    "zelkqel device [--clock=<internal|usb>]",
    "",
    "Option                  Description",
    "----------------------  -----------",
    "--clock=<internal|usb>  Set the audio clock source for the entire QEL",
    "",
    "For example, to set the QEL to internal audio clock:",
    "",
    "   zelkqel device --clock=internal",
    "",
};

// The single line printed when the first argument starts with a dash; those rows also expect exit
// status 252 instead of 0.
const std::vector<std::string> firstArgumentLine {
    "The first argument needs to be one of the following commands: help, config, mic, tdm, combo, headphone, or device"
};

// One row of the dispatch table. lines is a reference, so the vector it names must outlive the
// table; both the namespace vectors and the test's local vectors do.
struct DispatchCase
{
    juce::StringArray args;
    const std::vector<std::string>& lines;
    int status;
};
}

// Runs without plugging any scenario, so every row shows what the program prints before or without
// finding a unit.
TEST_F (CliFixture, DispatchHelpAndUsageWithoutAUnit)
{
    const std::vector<std::string> unrecognizedFoo { "Unrecognized command 'foo'" };
    const std::vector<std::string> unrecognizedGain { "Unrecognized command '--gain=10'" };
    const std::vector<std::string> notDetected { "Zelk QEL not detected" };

    // The rows show several rules. The command word matches regardless of case, surrounding spaces
    // or quotes. Aliases give the same usage. An unknown word alone falls back to helpList, while
    // an unknown word followed by a known one shows that one's usage. Extra words after a help
    // topic are ignored. The last two rows carry options, so the program looks for a unit first
    // and reports it missing even for the unknown --bogus.
    const DispatchCase cases[] = {
        { {}, helpList, 0 },
        { { "help" }, helpList, 0 },
        { { "?" }, helpList, 0 },
        { { "/?" }, helpList, 0 },
        { { "foo" }, helpList, 0 },
        { { "foo", "mic" }, micUsage, 0 },
        { { "help", "MIC" }, micUsage, 0 },
        { { "help", "Microphone", "extra" }, micUsage, 0 },
        { { "help", "TDM" }, tdmUsage, 0 },
        { { "help", "qel-t" }, tdmUsage, 0 },
        { { "help", "foo" }, unrecognizedFoo, 0 },
        { { "MIC", "--gain=10" }, unrecognizedGain, 0 },
        { { "-h" }, firstArgumentLine, 252 },
        { { "--help" }, firstArgumentLine, 252 },
        { { "-?" }, firstArgumentLine, 252 },
        { { "--slot=1", "mic" }, firstArgumentLine, 252 },
        { { " mic " }, micUsage, 0 },
        { { "\"mic\"" }, micUsage, 0 },
        { { "microphone" }, micUsage, 0 },
        { { "T" }, tdmUsage, 0 },
        { { "t" }, tdmUsage, 0 },
        { { "qel-t" }, tdmUsage, 0 },
        { { "C" }, comboUsage, 0 },
        { { "qel-c" }, comboUsage, 0 },
        { { "hp" }, headphoneUsage, 0 },
        { { "cfg" }, configUsage, 0 },
        { { "unit" }, deviceUsage, 0 },
        { { "mic", "--bogus" }, notDetected, 0 },
        { { "device", "--clock" }, notDetected, 0 },
    };

    for (auto& c : cases)
    {
        // Each run starts a fresh child process; nothing carries between rows except files in the
        // working folder.
        const auto result = run (c.args);
        // The joined arguments are streamed into both failure messages so a failing row can be
        // told apart inside the loop.
        EXPECT_EQ (result.body(), c.lines) << c.args.joinIntoString (" ");
        EXPECT_EQ (result.status, c.status) << c.args.joinIntoString (" ");
    }
}

TEST_F (CliFixture, LibraryIsOnlyLoadedFromBesideTheProgram)
{
    // A folder of its own, so the copied program has no library beside it.
    const auto alone = root.getChildFile ("alone");
    ASSERT_TRUE (alone.createDirectory());
    const auto program = alone.getChildFile ("zelkqel");
    // The copy gets execute permission explicitly, since the test does not rely on copyFileTo to
    // keep it.
    ASSERT_TRUE (programFile().copyFileTo (program));
    ASSERT_TRUE (program.setExecutePermission (true));

    // A library in the working directory must never be picked up.
    ASSERT_TRUE (buildFolder().getChildFile ("bin/ZelkQELInterface.so").copyFileTo (work.getChildFile ("ZelkQELInterface.so")));

    // Compared as the whole output rather than body(), because an extra blank line follows the
    // banner before the message.
    const std::vector<std::string> expected {
        "",
        "Zelk QEL Command-Line Interface 4.3",
        "",
        "",
        "ZelkQELInterface library not found.",
        "",
        "Please check that ZelkQELInterface.so is in the same folder as this application or is in your system path.",
    };

    // Normally the first command needs a unit and the second exits with 252. Here both print the
    // same message with status 0, so the library check comes before dispatch.
    for (auto& args : { juce::StringArray { "device", "--clock" }, juce::StringArray { "-h" } })
    {
        const auto result = run (args, program);
        EXPECT_EQ (result.lines, expected);
        EXPECT_EQ (result.status, 0);
    }
}

TEST_F (CliFixture, DeviceCommandShowsAndSetsTheClock)
{
    // The default scenario starts on the internal clock, as the first read shows.
    plug ("default");

    // The program and the library it loads log nothing to standard error without a debugger.
    const auto shown = run ({ "device", "--clock" });
    // Reading the clock produces no set request, which the empty journal check below confirms.
    EXPECT_EQ (shown.body(), std::vector<std::string> { "QEL is set to internal clock" });
    EXPECT_EQ (shown.errorOutput, "");
    // The command word is matched case-insensitively, but this value in upper case is refused and
    // nothing is sent.
    EXPECT_EQ (run ({ "device", "--clock=USB" }).body(), std::vector<std::string> { "Invalid clock type" });
    // Empty because plug cleared the journal and only reads and a refused value have run since.
    EXPECT_TRUE (controlSets().empty());

    // qel and --audio-clock are accepted for device and --clock, and the lower-case value is
    // taken; the change shows up as exactly one set request.
    EXPECT_EQ (run ({ "qel", "--audio-clock=usb" }).body(), std::vector<std::string> { "Set QEL clock to USB" });
    EXPECT_EQ (controlSets(), std::vector<std::string> { "a1 8b 0 02" });
    // The read-back in a separate run shows the simulator kept the new clock between processes.
    EXPECT_EQ (run ({ "unit", "--clock-source" }).body(), std::vector<std::string> { "QEL is set to USB clock" });
}

TEST_F (CliFixture, MicCommandAddressesTheRightInputOnEachLayout)
{
    struct LayoutCase
    {
        std::string scenario;
        juce::StringArray args;
        std::vector<std::string> lines, sets;
    };

    // Each row plugs its own scenario; names starting with cli- are scenario files from this
    // folder. The qel-ah rows show the slot and input typed are not always what gets addressed:
    // slot 1 with input 5 reports SLOT2:MIC1 on channel 4. With no slot or input, cli-m-a still
    // reports SLOT2:MIC1, so the default follows the layout. Rows with a refusal expect an empty
    // journal.
    const LayoutCase cases[] = {
        { "qel-ah", { "mic", "--slot=2", "--input=2", "--gain=10" }, { "Set SLOT2:MIC2 gain to 10x" }, { "a1 82 5 0a" } },
        { "qel-ah", { "mic", "--slot=2", "--input=3", "--gain=10" }, { "The specified input does not have a gain control" }, {} },
        { "qel-ah", { "mic", "--slot=1", "--input=5", "--ccp=on" }, { "Enabled constant current power for SLOT2:MIC1" }, { "a1 83 4 01" } },
        { "cli-b-a", { "mic", "--slot=2", "--input=1", "--gain=100" }, { "Set SLOT2:MIC1 gain to 100x" }, { "a1 82 2 64" } },
        { "cli-t-a", { "mic", "--slot=2", "--input=1", "--gain=10" }, { "Set SLOT2:MIC1 gain to 10x" }, { "a1 82 10 0a" } },
        { "cli-m-a", { "mic", "--gain=10" }, { "Set SLOT2:MIC1 gain to 10x" }, { "a1 82 10 0a" } },
        { "cli-t-a", { "mic", "--slot=1", "--gain" }, { "Analog module not detected for SLOT1" }, {} },
        { "qel-b1", { "mic", "--gain" }, { "Analog module not found" }, {} },
        { "qel-ah", { "mic", "--slot=2", "--input=0", "--gain=10" }, { "The specified input does not have a gain control" }, {} },
    };

    for (auto& c : cases)
    {
        // Reset, then unplug unit "0" before plugging, so no row inherits the previous row's unit,
        // settings or journal.
        ASSERT_TRUE (sim->reset().ok());
        ASSERT_TRUE (sim->unplug ("0").ok());
        plug (c.scenario);

        EXPECT_EQ (run (c.args).body(), c.lines) << c.scenario << ": " << c.args.joinIntoString (" ");
        EXPECT_EQ (controlSets(), c.sets) << c.scenario << ": " << c.args.joinIntoString (" ");
    }
}

TEST_F (CliFixture, MicGainAndConstantCurrentReachTheUnitInTableOrder)
{
    plug ("default");

    // The options are given gain first, but both the output and the journal put constant current
    // first. The program applies them in its own fixed order, not in command-line order.
    EXPECT_EQ (run ({ "mic", "--gain=100", "--input=2", "--ccp=on" }).body(),
               (std::vector<std::string> { "Enabled constant current power for SLOT1:MIC2", "Set SLOT1:MIC2 gain to 100x" }));
    EXPECT_EQ (controlSets(), (std::vector<std::string> { "a1 83 1 01", "a1 82 1 64" }));

    // Options without a value read the settings back. --in and --iepe are accepted for --input and
    // --ccp, and the values set by the previous run persist in the simulator.
    EXPECT_EQ (run ({ "microphone", "--in=2", "--gain", "--iepe" }).body(),
               (std::vector<std::string> { "Constant current power for SLOT1:MIC2 is enabled", "SLOT1:MIC2 gain is 100x" }));

    // Cleared so the next journal check sees only the following run.
    ASSERT_TRUE (sim->clearJournal().ok());
    // Without --input the command addresses MIC1. The invalid gain still lets the valid --ccp=off
    // go through, so exactly one request, the constant current one, is journaled.
    EXPECT_EQ (run ({ "mic", "--gain=5", "--ccp=off" }).body(),
               (std::vector<std::string> { "Disabled constant current power for SLOT1:MIC1", "Invalid gain value: 5" }));
    EXPECT_EQ (controlSets(), std::vector<std::string> { "a1 83 0 00" });
}

TEST_F (CliFixture, FailingDriverRequestIsReported)
{
    plug ("default");

    // The fault fails set requests with this entry point, unit and selector. That is the same unit
    // and selector the gain requests in the tests above are journaled with.
    qelsim::SimFault fault;
    fault.entryPoint = "AudioControlRequestSet";
    fault.unitId = 0xA1;
    fault.selector = 0x82;
    ASSERT_TRUE (sim->addFault (fault).ok());

    // The failure is reported as one line, with no success line before it.
    EXPECT_EQ (run ({ "mic", "--gain=10" }).body(), std::vector<std::string> { "USB command failed" });
}

TEST_F (CliFixture, TedsIsPrintedAndExported)
{
    plug ("default");

    // The body is a title line followed by the JSON. run splits only on newline, so each JSON line
    // keeps its carriage return ("{\r"), and the last line has none.
    const auto printed = run ({ "mic", "--teds" }).body();
    // More than ten lines are required before indexing printed[0], printed[1] and back().
    ASSERT_GT (printed.size(), 10u);
    EXPECT_EQ (printed[0], "TEDS data for SLOT1:MIC1");
    EXPECT_EQ (printed[1], "{\r");
    EXPECT_EQ (printed.back(), "}");

    // The JSON export is the library's text byte for byte.
    EXPECT_EQ (run ({ "mic", "--teds=out.json" }).body(),
               std::vector<std::string> { "Wrote TEDS data for SLOT1:MIC1 to " + work.getChildFile ("out.json").getFullPathName().toStdString() });
    // Rebuilds the expected file from the printed lines after the title, rejoined with newline.
    // The exported file must therefore equal the printed JSON exactly, carriage returns included.
    std::string json;
    for (size_t i = 1; i < printed.size(); ++i)
        json += printed[i] + (i + 1 < printed.size() ? "\n" : "");
    EXPECT_EQ (work.getChildFile ("out.json").loadFileAsString().toStdString(), json);

    EXPECT_EQ (run ({ "mic", "--teds=out.CSV" }).body(),
               std::vector<std::string> { "Wrote TEDS data for SLOT1:MIC1 to " + work.getChildFile ("out.CSV").getFullPathName().toStdString() });
    const auto csv = work.getChildFile ("out.CSV").loadFileAsString();
    // The CSV starts with its header row followed by the first Basic TEDS row, with CRLF line
    // endings.
    EXPECT_TRUE (csv.startsWith ("Section,Property,Description,Value,Units\r\nBasic TEDS,Manufacturer ID,,43\r\n")) << csv;
    EXPECT_TRUE (csv.endsWith ("\r\n"));
    // After every CRLF pair is removed, no lone CR or LF may remain, so every line ends in CRLF.
    EXPECT_FALSE (csv.replace ("\r\n", "").containsAnyOf ("\r\n"));

    // No file whose name starts with a dot may be left in the working folder after the exports.
    const auto hidden = work.findChildFiles (juce::File::findFiles, false, ".*");
    EXPECT_TRUE (hidden.isEmpty());

    // Arguments are UTF-8: the file gets the name as typed.
    const auto utf8Name = juce::String::fromUTF8 ("Pr\xc3\xbc"
                                                  "fung.csv");
    EXPECT_EQ (run ({ "mic", "--teds=" + utf8Name }).body(),
               std::vector<std::string> { "Wrote TEDS data for SLOT1:MIC1 to " + work.getChildFile (utf8Name).getFullPathName().toStdString() });
    // The file named in UTF-8 must hold the same CSV as out.CSV, since both come from the same
    // input.
    EXPECT_EQ (work.getChildFile (utf8Name).loadFileAsString(), csv);

    // An extension other than .json or .csv is refused before anything is written, as the
    // existence check confirms.
    EXPECT_EQ (run ({ "mic", "--teds=out.txt" }).body(),
               std::vector<std::string> { "Unrecognized file type; please specify a .json or .csv file for TEDS export" });
    EXPECT_FALSE (work.getChildFile ("out.txt").exists());

    // A folder that does not exist gives the unable-to-write message with the resolved full path
    // in quotes.
    EXPECT_EQ (run ({ "mic", "--teds=missing/out.json" }).body(),
               std::vector<std::string> { "Unable to write file '" + work.getChildFile ("missing/out.json").getFullPathName().toStdString() + "'" });

    // Input 2 has no TEDS device in the default scenario. The failed export must leave the earlier
    // out.json unchanged, which is checked against json.
    EXPECT_EQ (run ({ "mic", "--input=2", "--teds=out.json" }).body(),
               std::vector<std::string> { "TEDS device not found for input SLOT1:MIC2" });
    EXPECT_EQ (work.getChildFile ("out.json").loadFileAsString().toStdString(), json);
}

TEST_F (CliFixture, TedsCsvQuotesOnlyFieldsThatNeedIt)
{
    // This scenario's TEDS includes a text value that contains a double quote.
    plug ("two-teds-mics");

    // Exactly one body line, the write confirmation, is required before the file is read.
    ASSERT_EQ (run ({ "mic", "--input=1", "--teds=mic.csv" }).body().size(), 1u);
    const auto rows = juce::StringArray::fromLines (work.getChildFile ("mic.csv").loadFileAsString());

    // A field containing a double quote is wrapped in quotes with the inner quote doubled. Fields
    // without commas or quotes, like 43, 365 and the empty description, stay bare.
    EXPECT_TRUE (rows.contains ("Microphone with built-in preamplifier,%MicSize,Microphone size,\"1/2\"\"\"")) << rows.joinIntoString ("\n");
    EXPECT_TRUE (rows.contains ("Basic TEDS,Manufacturer ID,,43"));
    EXPECT_TRUE (rows.contains ("Microphone with built-in preamplifier,%CalPeriod,Calibration period,365"));
}
