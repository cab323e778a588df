// Shared fixture of the device layer's tests: a fresh simulator state folder per test
// (set before anything loads the driver), a logger that captures the layer's lines,
// scenario files built from the default unit, and the request journal.
#pragma once

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>
#include <mutex>

#include "QELXUInterfaces.h"
#include "SimControl.h"
#include "TestSupport.h"

class CapturingLogger : public juce::Logger
{
public:
    void logMessage (const juce::String& message) override
    {
        const std::lock_guard<std::mutex> lock (mutex);
        lines.add (message);
    }

    juce::StringArray getLines() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return lines;
    }

    bool contains (const juce::String& line) const { return getLines().contains (line); }

    // The lines joined by "|", for readable comparisons.
    std::string joined() const { return getLines().joinIntoString ("|").toStdString(); }

    void clear()
    {
        const std::lock_guard<std::mutex> lock (mutex);
        lines.clear();
    }

private:
    mutable std::mutex mutex;
    juce::StringArray lines;
};

class SimulatorTest : public ::testing::Test
{
public:
    static juce::File getBinFolder();
    static DriverApi::SearchPath simulatorPath();
    static QELXUInterfaces::Options listOptions (bool watchHotPlug = false);

    // How often the threads of this process with that name have given up the processor of
    // their own accord (-1 when there is none). A worker that keeps trying the driver lock
    // counts up quickly; one waiting for an event does not.
    static long voluntarySwitchesOf (const juce::String& threadName);

protected:
    void SetUp() override;
    void TearDown() override;

    // Plugs one unit per revision (copies of the default unit, with other instance ids);
    // extra settings are merged into each unit.
    void plugRevisions (std::initializer_list<int> revisions, const nlohmann::json& extra = nlohmann::json::object());
    void plug (const std::string& scenario);

    std::vector<qelsim::SimJournalEntry> readJournal (const std::string& entryPointPrefix = {});
    void clearJournal();

    zelk::test::TemporaryFolder temporaryFolder { "zelk-device-test" };
    juce::File stateFolder;
    std::unique_ptr<qelsim::SimControl> control;
    CapturingLogger logger;
};
