#pragma once

// A fresh simulated-driver state folder and broadcast folder for one test (set before the
// driver is loaded), scenarios to plug, and the driver's request journal.
#include "SimControl.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

class SimulatedBench
{
public:
    SimulatedBench()
    {
        EXPECT_TRUE (temporaryFolder.isValid());
        folder = temporaryFolder.string();
        std::filesystem::create_directory (folder + "/sim");
        std::filesystem::create_directory (folder + "/broadcast");
        std::filesystem::permissions (folder + "/broadcast", std::filesystem::perms::owner_all);
        ::setenv ("ZELKQEL_SIM_HOME", (folder + "/sim").c_str(), 1);
        ::setenv ("ZELKQEL_BROADCAST_DIR", (folder + "/broadcast").c_str(), 1);
        ::setenv ("ZELKQEL_CLOCK_CHANGE_DELAY_MS", "0", 1); // the one test of the pause unsets it
        control = std::make_unique<qelsim::SimControl> (folder + "/sim");
    }

    ~SimulatedBench() { control.reset(); }

    /** Plugs a scenario of the simulator ("default") or of these tests ("lib-sl"). */
    void plug (const std::string& scenario)
    {
        const auto own = std::string (ZELK_LIBRARY_TEST_SCENARIOS) + "/" + scenario + ".json";
        const auto result = control->plug (std::filesystem::exists (own) ? own : scenario);
        ASSERT_TRUE (result.ok()) << result.error;
    }

    /** Unplugs every unit, then plugs the scenario alone. */
    void plugOnly (const std::string& scenario)
    {
        std::vector<qelsim::SimUnitInfo> units;
        ASSERT_TRUE (control->listUnits (units).ok());

        for (auto& unit : units)
            ASSERT_TRUE (control->unplug (unit.key).ok());

        plug (scenario);
    }

    void clearJournal() { ASSERT_TRUE (control->clearJournal().ok()); }

    /** Journal entries of one entry point ("AudioControlRequestSet" ...), optionally of one unit id and selector. */
    std::vector<qelsim::SimJournalEntry> calls (const std::string& entryPoint, int unitId = -1, int selector = -1)
    {
        std::vector<qelsim::SimJournalEntry> all, matching;
        EXPECT_TRUE (control->readJournal (all).ok());

        for (auto& entry : all)
            if (entry.entryPoint == entryPoint && (unitId < 0 || entry.unitId == unitId) && (selector < 0 || entry.selector == selector))
                matching.push_back (entry);

        return matching;
    }

    /** Control writes as "selector/channel=hex", in order. */
    std::vector<std::string> writes (int unitId)
    {
        std::vector<std::string> texts;

        for (auto& entry : calls ("AudioControlRequestSet", unitId))
            texts.push_back (hex (entry.selector) + "/" + std::to_string (entry.channel) + "=" + entry.data);

        return texts;
    }

    static std::string hex (int value)
    {
        char text[8];
        std::snprintf (text, sizeof (text), "%02x", value);
        return text;
    }

    zelk::test::TemporaryFolder temporaryFolder { "zelk-library" };
    std::string folder;
    std::unique_ptr<qelsim::SimControl> control;
};
