/*
 * Tests that the command line refuses hostile or invalid session files before touching the unit,
 * writes exports through links and refuses folder names, keeps file settings for modules it cannot
 * read, and leaves no temporary file when a save is interrupted. Each test first plugs a simulated
 * unit scenario, then drives the program through the fixture's run or start in the work folder,
 * and checks the lines it prints, the files left in that folder and the control writes the
 * simulator recorded. Where several loads share one test, the journal is cleared before each load
 * so the empty check on controlSets covers that load alone.
 */
#include "CliFixture.h"

#include <csignal>
#include <dirent.h>
#include <fstream>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
using Lines = std::vector<std::string>;

// Builds a well-formed session whose root holds depth nested a elements; depth 2 gives the root
// around <a><a></a></a>, so nesting depth is the only thing that makes it hostile.
std::string nestedSession (int depth)
{
    std::string text = "<ZelkQELSession ClockSource=\"2\">";
    for (int i = 0; i < depth; ++i)
        text += "<a>";
    for (int i = 0; i < depth; ++i)
        text += "</a>";
    return text + "</ZelkQELSession>";
}

// Each file makes a program that trusts its XML reader hang, crash, read another file or
// exhaust memory; here each one must be refused at once and reach nothing on the unit.
struct HostileFile
{
    const char* name;
    std::string text; // written as the file, unless make is set
    // When set, make creates the file at the given path and text is ignored; the default empty
    // function means text is written as the file.
    std::function<void (const std::string& path)> make = {};
};

std::vector<HostileFile> hostileFiles()
{
    // Each entity repeats the one before it ten times: a is 10 characters, b 100, c 1,000, d
    // 10,000 and e 100,000, so the four &e; references in the root expand to 400,000 characters
    // from a file of a few hundred bytes.
    const std::string entities =
        "<!DOCTYPE ZelkQELSession [<!ENTITY a \"0123456789\">"
        "<!ENTITY b \"&a;&a;&a;&a;&a;&a;&a;&a;&a;&a;\"><!ENTITY c \"&b;&b;&b;&b;&b;&b;&b;&b;&b;&b;\">"
        "<!ENTITY d \"&c;&c;&c;&c;&c;&c;&c;&c;&c;&c;\"><!ENTITY e \"&d;&d;&d;&d;&d;&d;&d;&d;&d;&d;\">]>";

    // The cases cover a processing instruction, deep nesting, an external entity naming a system
    // file, an external DTD read from stdin, nested entity expansion, truncated and unclosed
    // markup, a FIFO (opening it for reading waits for a writer), a link to /dev/zero (endless
    // input) and an oversized file.
    return {
        { "instruction", "<ZelkQELSession><?foo bar?>x</ZelkQELSession>" },
        { "deep", nestedSession (23000) },
        { "hostname",
          "<?xml version=\"1.0\"?><!DOCTYPE ZelkQELSession [<!ENTITY h SYSTEM \"/etc/hostname\">]>"
          "<ZelkQELSession ClockSource=\"2\"><Modules><ComboModule AUX_OUTPUT=\"&h;\"/></Modules></ZelkQELSession>" },
        { "stdin", "<!DOCTYPE ZelkQELSession SYSTEM \"/dev/stdin\"><ZelkQELSession ClockSource=\"2\"/>" },
        { "entities", entities + "<ZelkQELSession ClockSource=\"2\">&e;&e;&e;&e;</ZelkQELSession>" },
        { "truncated", "<ZelkQELSession ClockSource=\"2\"" },
        { "unclosed", "<ZelkQELSession ClockSource=\"2\"><Inputs><Input MicGain=\"10\"/></Inputs>" },
        { "fifo", {}, [] (const std::string& path) { ASSERT_EQ (::mkfifo (path.c_str(), 0600), 0); } },
        { "zero", {}, [] (const std::string& path) { ASSERT_EQ (::symlink ("/dev/zero", path.c_str()), 0); } },
        { "huge", {}, [] (const std::string& path) {
             std::ofstream out (path, std::ios::binary);
             // About 5 MiB of spaces between well-formed tags, so its refusal can rest only on its
             // size.
             out << "<ZelkQELSession ClockSource=\"2\">" << std::string (5 * 1024 * 1024, ' ') << "</ZelkQELSession>";
         } },
    };
}
} // namespace

TEST_F (CliFixture, HostileSessionFilesAreRefusedAtOnceAndChangeNothing)
{
    plug ("default");

    // A hang is a failure, not a stuck test; a refusal takes well under a second.
    runLimit = std::chrono::seconds (10);

    for (auto& hostile : hostileFiles())
    {
        // The load names the file without its extension, and the refusal is expected to name this
        // full path, so the program must resolve the bare name to this file.
        const auto file = work.getChildFile (juce::String (hostile.name) + ".qelsession");
        const auto path = file.getFullPathName().toStdString();

        if (hostile.make)
            hostile.make (path);
        else
            ASSERT_TRUE (file.replaceWithText (hostile.text));

        // Clearing the journal before each load lets the empty controlSets check below pin any
        // write on this file alone.
        ASSERT_TRUE (sim->clearJournal().ok());
        const auto started = std::chrono::steady_clock::now();
        const auto output = run ({ "config", "--load=" + juce::String (hostile.name) });
        // The time taken is only printed; runLimit is what turns a hang into a failure.
        const auto took = std::chrono::steady_clock::now() - started;

        // Every hostile file gets the same single line, whatever made it hostile.
        EXPECT_EQ (output.body(), Lines { "Unable to read " + path }) << hostile.name;
        EXPECT_TRUE (controlSets().empty()) << hostile.name;
        std::cout << "[          ] " << hostile.name << ": "
                  << std::chrono::duration_cast<std::chrono::milliseconds> (took).count() << " ms" << std::endl;
    }
}

TEST_F (CliFixture, SessionValuesAreCheckedBeforeTheyAreWritten)
{
    plug ("default"); // a QEL-A module in slot 1, a QEL-C module in slot 2

    // Each file holds good values that a load would write before the one it refuses.
    const auto session = [] (const std::string& comboAttributes, const std::string& more = {}) {
        // The session holds a mic gain, an analog module for slot 1 and a combo module with its 5
        // V supply enabled, so a load that wrote as it parsed would send these good values before
        // reaching the bad attribute.
        return "<ZelkQELSession ClockSource=\"2\"><Inputs><Input MicGain=\"10\"/></Inputs><Modules><AnalogModule/>"
               "<ComboModule DC5V_POWER_ENABLED=\"1\" "
               + comboAttributes + "/>" + more + "</Modules></ZelkQELSession>";
    };

    // Each text is paired with the one line the load must print; the cases cover overflow,
    // non-numbers, an empty value, nan, a fraction, a parsed value outside its range, a negative
    // threshold, a TDM section for a slot the plugged unit lacks, a second input gain and a bad
    // clock source.
    const struct
    {
        std::string text;
        std::string refusal;
    } refused[] = {
        { session ("TARGET_MILLIVOLTS=\"99999999999999999999\""), "Invalid value for TARGET_MILLIVOLTS: 99999999999999999999" },
        { session ("TARGET_MILLIVOLTS=\"abc\""), "Invalid value for TARGET_MILLIVOLTS: abc" },
        { session ("TARGET_MILLIVOLTS=\"\""), "Invalid value for TARGET_MILLIVOLTS: " },
        { session ("TARGET_MILLIVOLTS=\"nan\""), "Invalid value for TARGET_MILLIVOLTS: nan" },
        { session ("TARGET_MILLIVOLTS=\"1.5\""), "Invalid value for TARGET_MILLIVOLTS: 1.5" },
        { session ("TARGET_MILLIVOLTS=\"500\""), "Variable DC power supply voltage out of range: 500 mV" },
        { session ("AUX_OUTPUT=\"3\" DC_CURRENT_RANGE=\"2\" OVER_CURRENT_THRESHOLD_AMPERES=\"abc\" VARIABLE_DC_POWER_ENABLED=\"1\""),
          "Invalid value for OVER_CURRENT_THRESHOLD_AMPERES: abc" },
        { session ("OVER_CURRENT_THRESHOLD_AMPERES=\"nan\""), "Invalid value for OVER_CURRENT_THRESHOLD_AMPERES: nan" },
        { session ("OVER_CURRENT_THRESHOLD_AMPERES=\"-0.1\""), "Invalid value for OVER_CURRENT_THRESHOLD_AMPERES: -0.1" },
        { session ("AUX_OUTPUT=\"300\""), "Invalid value for AUX_OUTPUT: 300" },
        { session ("AUX_OUTPUT=\"-1\""), "Invalid value for AUX_OUTPUT: -1" },
        { session ("DC_CURRENT_RANGE=\"15\""), "Invalid value for DC_CURRENT_RANGE: 15" },
        { session ("VARIABLE_DC_POWER_ENABLED=\"on\""), "Invalid value for VARIABLE_DC_POWER_ENABLED: on" },
        { session ("", "<TDM><ControlRegister BitsPerFrame=\"64\"/></TDM>"), "This QEL does not have a T module in slot 3" },
        { "<ZelkQELSession><Inputs><Input MicGain=\"10\"/><Input MicGain=\"5\"/></Inputs></ZelkQELSession>", "Invalid gain value: 5" },
        { "<ZelkQELSession ClockSource=\"x\"><Inputs><Input MicGain=\"10\"/></Inputs></ZelkQELSession>",
          "Invalid value for ClockSource: x" },
        { "<ZelkQELSession ClockSource=\"7\"><Inputs><Input MicGain=\"10\"/></Inputs></ZelkQELSession>",
          "Invalid value for ClockSource: 7" },
    };

    const auto file = work.getChildFile ("values.qelsession");
    for (auto& c : refused)
    {
        // One file is overwritten for every case, so no earlier case can leak into a later one.
        ASSERT_TRUE (file.replaceWithText (c.text));
        EXPECT_EQ (run ({ "config", "--load=values" }).body(), Lines { c.refusal }) << c.text;
    }
    // This runs after all the refused loads, so an empty journal shows that no case sent even its
    // good values.
    EXPECT_TRUE (controlSets().empty());

    // Any number but 0 is on; the confirmation shows what the unit received (a supply switched
    // on comes last).
    ASSERT_TRUE (file.replaceWithText ("<ZelkQELSession ClockSource=\"2\"><Inputs><Input MicGain=\"10\"/></Inputs><Modules>"
                                       "<AnalogModule/><ComboModule DC5V_POWER_ENABLED=\"2\" TARGET_MILLIVOLTS=\" 1200\"/>"
                                       "</Modules></ZelkQELSession>"));
    // DC5V_POWER_ENABLED="2" is confirmed as 1 and " 1200" with a leading space is accepted, and
    // the confirmation lists gain, target voltage, supply and clock in the order the unit received
    // them.
    EXPECT_EQ (run ({ "config", "--load=values" }).body(),
               (Lines { "Set SLOT1:MIC1 gain to 10x", "Set QEL-C TARGET_MILLIVOLTS to 1200", "Set QEL-C DC5V_POWER_ENABLED to 1",
                        "Set QEL clock to USB" }));
    // Reading back from the unit shows that the values reached the module, not only the
    // confirmation text.
    EXPECT_EQ (run ({ "c", "--5vdc", "--variable-dc-mv" }).body(),
               (Lines { "SLOT2 variable DC power output voltage is 1200 mV", "SLOT2 5 VDC power is enabled" }));
}

TEST_F (CliFixture, TdmSessionValuesAreCheckedBeforeTheyAreWritten)
{
    plug ("cli-t-a");

    const auto file = work.getChildFile ("tdm.qelsession");
    // The first loop spoils a ControlRegister attribute next to a good SCLK_POL and FSYNC width;
    // the second spoils the FsyncFormatRegister next to a good bits-per-frame.
    for (auto& [attributes, refusal] : std::vector<std::pair<std::string, std::string>> {
             { "BitsPerWord=\"16\"", "Invalid bits per word: 16" },
             { "CLOCK_SINK=\"sink\"", "Invalid value for CLOCK_SINK: sink" },
         })
    {
        ASSERT_TRUE (file.replaceWithText ("<ZelkQELSession><Modules><TDM><ControlRegister SCLK_POL=\"1\" " + attributes
                                           + "/><FsyncFormatRegister WIDTH=\"8\"/></TDM></Modules></ZelkQELSession>"));
        EXPECT_EQ (run ({ "config", "--load=tdm" }).body(), Lines { refusal });
    }
    for (auto& [attribute, refusal] : std::vector<std::pair<std::string, std::string>> {
             { "WIDTH=\"300\"", "Invalid value for WIDTH: 300" },
             { "POSITION=\"-1\"", "Invalid value for POSITION: -1" },
         })
    {
        ASSERT_TRUE (file.replaceWithText ("<ZelkQELSession><Modules><TDM><ControlRegister BitsPerFrame=\"256\"/><FsyncFormatRegister "
                                           + attribute + "/></TDM></Modules></ZelkQELSession>"));
        EXPECT_EQ (run ({ "config", "--load=tdm" }).body(), Lines { refusal });
    }
    EXPECT_TRUE (controlSets().empty());
    // With no writes recorded, the module still reports the values it held before any of these
    // loads.
    EXPECT_EQ (run ({ "tdm", "--bits-per-frame", "--fsync-width" }).body(),
               (Lines { "SLOT1 bits per frame is 128", "SLOT1 FSYNC width is 1" }));
}

TEST_F (CliFixture, AnExportToALinkedPipeIsWrittenIntoThePipeAndAFolderIsRefused)
{
    plug ("default");

    const auto pipe = work.getChildFile ("pipe");
    // The FIFO stands in the work folder, and each export reaches it only through a symbolic link.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);

    const struct
    {
        juce::String option, link, written, start;
    } exports[] = {
        { "config", "link.qelsession", "Wrote QEL configuration to '%s'", "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n" },
        { "mic", "link.json", "Wrote TEDS data for SLOT1:MIC1 to %s", "{\r\n" },
    };

    for (auto& e : exports)
    {
        const auto link = work.getChildFile (e.link);
        // The link target is relative, so it resolves to the FIFO beside it.
        ASSERT_EQ (::symlink ("pipe", link.getFullPathName().toRawUTF8()), 0);
        // The reader is set up before the export runs, since opening a FIFO for writing waits
        // until a reader opens it.
        auto received = zelk::test::readPipe (pipe.getFullPathName().toStdString());

        const auto flag = e.option == "config" ? "--save=" : "--teds=";
        // The confirmation names the link's path, not the FIFO's.
        EXPECT_EQ (run ({ e.option, flag + e.link }).body(), Lines { e.written.replace ("%s", link.getFullPathName()).toStdString() });
        EXPECT_TRUE (juce::String (received.get()).startsWith (e.start)) << e.link;

        struct stat info
        {};
        // Both files keep their kinds afterwards, so the export wrote through the link rather than
        // putting a regular file in place of the link or the FIFO.
        EXPECT_TRUE (::lstat (pipe.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode)) << e.link;
        EXPECT_TRUE (::lstat (link.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode)) << e.link;
    }

    // A folder by the session file's name stays a folder.
    const auto folder = work.getChildFile ("folder.qelsession");
    ASSERT_TRUE (folder.createDirectory());
    EXPECT_EQ (run ({ "config", "--save=folder" }).body(), Lines { "Unable to write '" + folder.getFullPathName().toStdString() + "'" });
    EXPECT_TRUE (folder.isDirectory());
    // The pattern ".*" matches names beginning with a dot, so this finds any hidden leftover, such
    // as a temporary file from the refused write.
    EXPECT_EQ (work.findChildFiles (juce::File::findFilesAndDirectories, false, ".*").size(), 0);

    // A name ending in "/" is a folder's, whether or not the folder exists: no file is made
    // beside it under the name without the "/".
    const auto sub = work.getChildFile ("sub").getFullPathName().toStdString();
    // Every refusal below ends with this text after the path as given, trailing "/" included.
    const auto refusal = "': that is the name of a folder, not of a file";
    // The cases cover a relative name, an absolute name, the name of a folder that exists, and a
    // TEDS export, each ending in "/".
    for (auto& [args, line] : std::vector<std::pair<juce::StringArray, std::string>> {
             { { "config", "--save=sub/" }, "Unable to write '" + sub + "/" + refusal },
             { { "config", "--save=" + juce::String (sub) + "/" }, "Unable to write '" + sub + "/" + refusal },
             { { "config", "--save=folder.qelsession/" }, "Unable to write '" + folder.getFullPathName().toStdString() + "/" + refusal },
             { { "mic", "--teds=sub.json/" }, "Unable to write file '" + sub + ".json/" + refusal },
         })
        EXPECT_EQ (run (args).body(), Lines { line }) << args.joinIntoString (" ");
    // A recursive search for "sub*" finds nothing, so neither sub nor sub.json was made as a file
    // or a folder.
    EXPECT_EQ (work.findChildFiles (juce::File::findFilesAndDirectories, true, "sub*").size(), 0);
    EXPECT_EQ (folder.findChildFiles (juce::File::findFilesAndDirectories, true, "*").size(), 0);
}

TEST_F (CliFixture, ASaveKeepsWhatTheReplacedFileHoldsForAModuleItCannotReadNow)
{
    const auto file = work.getChildFile ("keep.qelsession");
    const auto wrote = "Wrote QEL configuration to '" + file.getFullPathName().toStdString() + "'";
    const auto moduleXml = [&file] (int slot) {
        const auto xml = juce::parseXML (file);
        const auto* modules = xml != nullptr ? xml->getChildByName ("Modules") : nullptr;
        const auto* module = modules != nullptr ? modules->getChildElement (slot) : nullptr;
        return module != nullptr ? module->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader()).toStdString()
                                 : std::string ("<none>");
    };

    // A QEL-T's settings saved, then a save while its reads fail.
    plug ("cli-t-a");
    // One line is printed for each setting written.
    ASSERT_EQ (run ({ "tdm", "--fsync-width=4", "--fsync-position=6" }).body().size(), 2u);
    ASSERT_EQ (run ({ "config", "--save=keep" }).body(), Lines { wrote });
    const auto stored = moduleXml (0);
    ASSERT_NE (stored.find ("WIDTH=\"4\""), std::string::npos) << stored;

    // Gets to unit 0xA4 now fail with this status, so the save cannot read the QEL-T module.
    qelsim::SimFault fault;
    fault.entryPoint = "AudioControlRequestGet";
    fault.unitId = 0xA4;
    fault.status = 0xEE000005;
    ASSERT_TRUE (sim->addFault (fault).ok());
    // The gain write still succeeds, so the next save has a fresh input value to store beside the
    // kept module.
    ASSERT_EQ (run ({ "mic", "--slot=2", "--input=1", "--gain=100" }).body().size(), 1u);

    EXPECT_EQ (run ({ "config", "--save=keep" }).body(),
               (Lines { wrote, "Kept the settings the file held for SLOT1: the QEL-T module could not be read (USB command failed)" }));
    // Slot 1's element is the one saved before the fault, word for word.
    EXPECT_EQ (moduleXml (0), stored);
    // The Inputs element at index 10 holds the gain just set, so the rest of the file was
    // rewritten from the unit.
    EXPECT_EQ (juce::parseXML (file)->getChildByName ("Inputs")->getChildElement (10)->getIntAttribute ("MicGain"), 100);

    // Not ready: kept too. A module still starting answers as one without firmware does, so
    // neither costs the file its settings.
    const struct
    {
        const char* scenario;
        int slot;
        std::string replacedModules;
        Lines notes;
        // The expected text of the slot's element in the written file: the replaced file's own
        // element where it matches the module kind, otherwise an empty Module element.
        std::string module; // the slot's element in the file written
    } cases[] = {
        { "cli-t-loading", 0, "<TDM><ControlRegister BitsPerFrame=\"64\"/></TDM><AnalogModule/>", { "Kept the settings the file held for SLOT1: the QEL-T module is not ready (or has no firmware)" }, "<TDM><ControlRegister BitsPerFrame=\"64\"/></TDM>" },
        { "cli-t-loading", 0, "<ComboModule AUX_OUTPUT=\"1\"/><AnalogModule/>", { "Left out SLOT1: the QEL-T module is not ready (or has no firmware)" }, "<Module/>" },
        { "cli-a-c-starting", 1, "<AnalogModule/><ComboModule AUX_OUTPUT=\"1\" TARGET_MILLIVOLTS=\"3300\"/>", { "Kept the settings the file held for SLOT2: the QEL-C module is not ready (or has no firmware)" }, "<ComboModule AUX_OUTPUT=\"1\" TARGET_MILLIVOLTS=\"3300\"/>" },
        { "cli-a-c-no-firmware", 1, "<AnalogModule/><ComboModule AUX_OUTPUT=\"1\"/>", { "Kept the settings the file held for SLOT2: the QEL-C module is not ready (or has no firmware)" }, "<ComboModule AUX_OUTPUT=\"1\"/>" },
        { "cli-a-c-starting", 1, "<AnalogModule/><AnalogModule/>", { "Left out SLOT2: the QEL-C module is not ready (or has no firmware)" }, "<Module/>" },
    };
    for (auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.scenario) + " " + c.replacedModules);
        // The simulator is reset and the unit unplugged before plugging the next scenario, so
        // faults and state from the previous case do not carry over.
        ASSERT_TRUE (sim->reset().ok());
        ASSERT_TRUE (sim->unplug ("0").ok());
        plug (c.scenario);
        // The replaced file's content decides whether a slot's settings are kept: a matching
        // module element is kept, another kind is left out.
        ASSERT_TRUE (file.replaceWithText ("<ZelkQELSession ClockSource=\"1\"><Modules>" + c.replacedModules + "</Modules></ZelkQELSession>"));

        auto expected = Lines { wrote };
        expected.insert (expected.end(), c.notes.begin(), c.notes.end());
        EXPECT_EQ (run ({ "config", "--save=keep" }).body(), expected);
        EXPECT_EQ (moduleXml (c.slot), c.module);
    }
}

TEST_F (CliFixture, AnInterruptedSaveLeavesNoTemporaryFile)
{
    plug ("default");
    const auto target = work.getChildFile ("save target.qelsession");
    ASSERT_TRUE (target.replaceWithText ("<ZelkQELSession/>"));

    // Counts the entries in the work folder whose names end in ".tmp".
    const auto temporaries = [this] {
        int found = 0;
        if (auto* folder = ::opendir (work.getFullPathName().toRawUTF8()))
        {
            while (auto* entry = ::readdir (folder))
                found += juce::String (entry->d_name).endsWith (".tmp") ? 1 : 0;
            ::closedir (folder);
        }
        return found;
    };

    // Each save is interrupted the moment its temporary file shows beside the target.
    int interruptedWhileWriting = 0;
    // Attempts alternate between SIGTERM and SIGINT, and stop after 12 saves caught while writing
    // or after 40 tries, whichever comes first.
    for (int attempt = 0; attempt < 40 && interruptedWhileWriting < 12; ++attempt)
    {
        const auto signalNumber = attempt % 2 == 0 ? SIGTERM : SIGINT;
        // start returns the child's pid without waiting for it to end.
        const auto pid = start ({ "config", "--save=save target" });
        ASSERT_GT (pid, 0);

        int status = 0;
        bool signalled = false;
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds (30);
        // Polling with WNOHANG lets the loop watch for the temporary file while the save runs.
        while (::waitpid (pid, &status, WNOHANG) == 0)
        {
            // The signal is sent once, the first time a temporary file is seen.
            if (! signalled && temporaries() > 0)
            {
                ::kill (pid, signalNumber);
                signalled = true;
                ++interruptedWhileWriting;
            }
            // After 30 seconds the child is killed and reaped before failing, so no process is
            // left behind.
            if (std::chrono::steady_clock::now() > deadline)
            {
                ::kill (pid, SIGKILL);
                ::waitpid (pid, &status, 0);
                FAIL() << "the save did not end";
            }
        }

        // No temporary file may remain, whether the save was interrupted or finished.
        EXPECT_EQ (temporaries(), 0) << "attempt " << attempt;
        if (signalled)
        {
            // An interrupted save must end by the signal itself rather than with an exit code.
            EXPECT_TRUE (WIFSIGNALED (status) && WTERMSIG (status) == signalNumber) << "attempt " << attempt;
        }

        // The target is the old file or the whole new one, never anything between.
        const auto text = target.loadFileAsString();
        // Only the old content or a complete new document, ending with the root's closing tag, is
        // accepted.
        EXPECT_TRUE (text == "<ZelkQELSession/>" || text.trimEnd().endsWith ("</ZelkQELSession>")) << text;
    }

    // At least one save must have been caught mid-write, or the checks above tested nothing.
    EXPECT_GT (interruptedWhileWriting, 0);
}
