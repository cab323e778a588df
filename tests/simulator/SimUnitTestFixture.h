// Shared fixture of the simulated-unit tests: a fresh memory folder per test, scenario
// loading from the source tree, and short helpers for control requests.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include "SimMemory.h"
#include "SimResult.h"
#include "SimUnit.h"
#include "TestSupport.h"

namespace qelsim::test
{
// The statuses the unit answers a request with.
constexpr TUsbAudioStatus ok = statusSuccess, refused = statusRequestStalled, badLength = statusInvalidParameter;

class SimUnitFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed check here ends SetUp before `memory` is made, and every helper below
        // dereferences `memory`.
        ASSERT_TRUE (temporaryFolder.isValid());
        folder = temporaryFolder.string();
        memory = std::make_unique<SimMemory> (folder, "unit");
    }

    static std::string scenarioFolder()
    {
        // When ZELK_SOURCE_DIR is set in the environment, scenarios come from that source tree;
        // otherwise they come from the ZELK_SCENARIO_DIR path built into the test.
        const char* source = std::getenv ("ZELK_SOURCE_DIR");
        return source != nullptr ? std::string (source) + "/simulated_driver/scenarios" : ZELK_SCENARIO_DIR;
    }

    static nlohmann::json scenarioFile (const std::string& name)
    {
        std::ifstream in (scenarioFolder() + "/" + name + ".json");
        EXPECT_TRUE (in.good()) << "scenario " << name;
        // Parsing with exceptions off gives a discarded value rather than throwing on bad or
        // missing JSON, so the test goes on and fails where that value is used.
        return nlohmann::json::parse (in, nullptr, false);
    }

    SimUnit load (const nlohmann::json& scenario)
    {
        SimUnit unit;
        SimResult result;
        // Both checks are EXPECTs, so the unit is returned even when a step fails; the failure is
        // recorded with the result's error text.
        EXPECT_TRUE ((result = SimUnit::fromScenario (scenario, unit)).ok()) << result.error;
        EXPECT_TRUE ((result = unit.seedMemory (*memory)).ok()) << result.error;
        return unit;
    }

    SimUnit loadFile (const std::string& name) { return load (scenarioFile (name)); }

    TUsbAudioStatus get (SimUnit& unit, uint8_t unitId, uint8_t selector, uint8_t channel, std::vector<uint8_t>& out,
                         size_t length, int64_t nowMs = 0)
    {
        // The buffer is filled with 0xEE first, so bytes the unit leaves unwritten stand out in
        // comparisons.
        out.assign (length, 0xEE);
        return unit.controlGet (unitId, selector, channel, out.data(), static_cast<uint16_t> (length), *memory, nowMs);
    }

    TUsbAudioStatus set (SimUnit& unit, uint8_t unitId, uint8_t selector, uint8_t channel,
                         const std::vector<uint8_t>& bytes, int64_t nowMs = 0)
    {
        return unit.controlSet (unitId, selector, channel, bytes.data(), static_cast<uint16_t> (bytes.size()), *memory,
                                nowMs);
    }

    uint16_t readRegister (SimUnit& unit, int slot, uint8_t reg, int64_t nowMs = 0)
    {
        std::vector<uint8_t> out;
        // The selector puts the slot in bit 7 and 3 in the low bits (slot 1 gives 0x83), and the
        // register goes in the channel argument.
        EXPECT_EQ (get (unit, 0xA4, static_cast<uint8_t> (slot << 7 | 3), reg, out, 2, nowMs), statusSuccess)
            << "register " << int (reg);
        // The two bytes are read little-endian: {0x34, 0x12} gives 0x1234.
        return static_cast<uint16_t> (out[0] | out[1] << 8);
    }

    TUsbAudioStatus writeRegister (SimUnit& unit, int slot, uint8_t reg, uint16_t value, int64_t nowMs = 0)
    {
        // The value is sent low byte first, as readRegister reads it back.
        return set (unit, 0xA4, static_cast<uint8_t> (slot << 7 | 3), reg,
                    { static_cast<uint8_t> (value), static_cast<uint8_t> (value >> 8) }, nowMs);
    }

    zelk::test::TemporaryFolder temporaryFolder { "simunit-test" };
    std::string folder;
    std::unique_ptr<SimMemory> memory;
};
} // namespace qelsim::test
