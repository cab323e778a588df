/*
 * Implements the shared simulator fixture. SetUp points the simulator at a fresh temporary folder
 * through an environment variable, opens a SimControl on that folder and installs the capturing
 * logger, and TearDown undoes the last two in reverse order. The helpers build the driver search
 * path from the build's bin folder, write scenario files made from the default unit and plug them
 * through the control, and filter the request journal by entry-point prefix. voluntarySwitchesOf
 * reads the process's /proc task entries.
 */
#include "DeviceTestSupport.h"

#include <fstream>
#include <stdlib.h>

void SimulatorTest::SetUp()
{
    // An ASSERT in a void function returns at once, so nothing else is set up when the temporary
    // folder is invalid.
    ASSERT_TRUE (temporaryFolder.isValid());
    stateFolder = juce::File (temporaryFolder.string());

    // The overwrite flag 1 replaces any value left from an earlier test, and it is set before
    // SimControl is built, so each test's simulator works in its own folder.
    setenv ("ZELKQEL_SIM_HOME", stateFolder.getFullPathName().toRawUTF8(), 1);
    control = std::make_unique<qelsim::SimControl> (stateFolder.getFullPathName().toStdString());
    juce::Logger::setCurrentLogger (&logger);
}

void SimulatorTest::TearDown()
{
    // The logger is a fixture member, so juce must stop pointing at it before the fixture is
    // destroyed.
    juce::Logger::setCurrentLogger (nullptr);
    control.reset();
}

juce::File SimulatorTest::getBinFolder()
{
    // A non-empty build directory variable wins; otherwise the running test executable's own
    // folder is used.
    const char* build = std::getenv ("ZELK_BUILD_DIR");
    if (build != nullptr && *build != 0)
        return juce::File (build).getChildFile ("bin");

    return juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory();
}

long SimulatorTest::voluntarySwitchesOf (const juce::String& threadName)
{
    // Stays -1 when no thread has that name.
    long switches = -1;
    for (const auto& task : juce::File ("/proc/self/task").findChildFiles (juce::File::findDirectories, false))
    {
        if (task.getChildFile ("comm").loadFileAsString().trim() != threadName)
            continue;

        for (const auto& line : juce::StringArray::fromLines (task.getChildFile ("status").loadFileAsString()))
            if (line.startsWith ("voluntary_ctxt_switches:"))
                switches = juce::jmax (0L, switches) + line.fromFirstOccurrenceOf (":", false, false).trim().getLargeIntValue();
    }
    return switches;
}

DriverApi::SearchPath SimulatorTest::simulatorPath()
{
    return { getBinFolder(), {} };
}

QELXUInterfaces::Options SimulatorTest::listOptions (bool watchHotPlug)
{
    QELXUInterfaces::Options options;
    options.searchPath = simulatorPath();
    options.watchHotPlug = watchHotPlug;
    options.arrivalSettleMilliseconds = 20;
    return options;
}

void SimulatorTest::plugRevisions (std::initializer_list<int> revisions, const nlohmann::json& extra)
{
    // The default unit is the base of every unit; a malformed file makes parse throw.
    std::ifstream in (qelsim::SimControl::scenarioFolder() + "/default.json");
    const auto base = nlohmann::json::parse (in);

    nlohmann::json scenario { { "name", "revisions" }, { "units", nlohmann::json::array() } };
    int number = 0;
    for (auto revision : revisions)
    {
        auto unit = base;
        // Numbering starts at 1, giving "unit 1" with instance id ending "TEST1", then "unit 2"
        // and so on.
        unit["name"] = "unit " + std::to_string (++number);
        // Four hex digits with zero padding: 0x6F becomes "0x006F", 0x3808 stays "0x3808".
        unit["firmwareRevision"] = juce::String::formatted ("0x%04X", revision).toStdString();
        unit["instanceId"] = "USB\\VID_2B5A&PID_0100\\TEST" + std::to_string (number);
        if (revision < 0x70)
            unit["slots"][1] = { { "module", "empty" } }; // such units know only QEL-A modules
        // The merge patch comes last, so extra can override anything set above, and a null value
        // in it removes that key.
        unit.merge_patch (extra);
        scenario["units"].push_back (unit);
    }

    const auto file = stateFolder.getChildFile ("scenario.json");
    // If the write fails the ASSERT returns before anything is plugged.
    ASSERT_TRUE (file.replaceWithText (scenario.dump (2)));
    plug (file.getFullPathName().toStdString());
}

void SimulatorTest::plug (const std::string& scenario)
{
    const auto result = control->plug (scenario);
    ASSERT_TRUE (result.ok()) << result.error;
}

std::vector<qelsim::SimJournalEntry> SimulatorTest::readJournal (const std::string& entryPointPrefix)
{
    std::vector<qelsim::SimJournalEntry> all, matching;
    const auto result = control->readJournal (all);
    EXPECT_TRUE (result.ok()) << result.error;

    for (auto& entry : all)
        if (entry.entryPoint.rfind (entryPointPrefix, 0) == 0)
            matching.push_back (entry);

    return matching;
}

void SimulatorTest::clearJournal()
{
    ASSERT_TRUE (control->clearJournal().ok());
}
