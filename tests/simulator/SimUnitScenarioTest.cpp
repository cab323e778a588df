// Scenario files and the unit's state as JSON: every shipped scenario loads, bad scenarios
// are refused with a message naming the key, and a state survives toJson/fromJson.
#include "SimUnitTestFixture.h"

namespace qelsim::test
{
namespace
{
    using nlohmann::json;

    // Adds nothing to SimUnitFixture and only gives these tests their own suite name.
    class SimUnitScenarioTest : public SimUnitFixture
    {
    };

    // The default unit carries the current versions (nothing to ask at a first start);
    // "outdated" has an old interface, QEL-C and QEL-T image.
    TEST_F (SimUnitScenarioTest, DefaultIsCurrentAndOutdatedIsOld)
    {
        const struct
        {
            const char* file;
            uint32_t revision, factory;
            int comboSlot, tdmSlot;
            uint16_t combo, tdm;
        } expected[] = {
            { "default", 0x4837, 0x4830, 1, -1, 0x00C1, 0 },
            { "outdated", 0x4836, 0x4830, 0, 1, 0x00C0, 0x0227 },
        };
        for (const auto& e : expected)
        {
            SCOPED_TRACE (e.file);
            // Clears the files left by the previous entry so each scenario starts from its own
            // memory.
            memory->removeFiles();
            SimUnit unit = loadFile (e.file);
            EXPECT_EQ (unit.firmwareRevision, e.revision);
            EXPECT_EQ (unit.factoryRevision, e.factory);
            EXPECT_EQ (readRegister (unit, e.comboSlot, 0), e.combo);
            if (e.tdmSlot >= 0)
            {
                // Reading at 2 to the power 50 ms puts the time far past any TDM load delay, so
                // the image version is already set.
                EXPECT_EQ (readRegister (unit, e.tdmSlot, 0, 1LL << 50), e.tdm);
            }
        }
        nlohmann::json scenario = scenarioFile ("qel-b1");
        // Loads the same scenario twice, once for each side of the comparison.
        EXPECT_EQ (load (scenario).factoryRevision, load (scenario).firmwareRevision) << "without the key: the revision itself";
    }

    TEST_F (SimUnitScenarioTest, EveryShippedScenarioLoadsWithTheModulesItsNameSays)
    {
        const struct
        {
            const char* file;
            // Old firmware is asked with 0x81 instead of 0x8A, and its byte is compared the same
            // way.
            uint8_t selector; // module types, or module status on old firmware
            uint8_t typeByte;
            int inputs, outputs;
        } expected[] = {
            { "default", 0x8A, 0x71, 8, 4 },
            { "qel-ah", 0x8A, 0x91, 8, 4 },
            { "qel-b1", 0x8A, 0x30, 10, 10 },
            { "qel-t2", 0x8A, 0x55, 20, 20 },
            { "qel-a1-empty", 0x8A, 0x81, 4, 2 },
            { "no-modules", 0x8A, 0x00, 0, 0 },
            { "old-firmware", 0x81, 0x01, 4, 2 },
            { "generation-2", 0x8A, 0x11, 8, 4 },
            { "revision-481f", 0x8A, 0x71, 8, 4 },
            { "qel-tb", 0x8A, 0xA6, 12, 12 },
            { "outdated", 0x8A, 0x67, 14, 12 },
        };
        for (const auto& e : expected)
        {
            SCOPED_TRACE (e.file);
            SimUnit unit = loadFile (e.file);
            std::vector<uint8_t> out;
            ASSERT_EQ (get (unit, 0xA1, e.selector, 0, out, 1), statusSuccess);
            EXPECT_EQ (out[0], e.typeByte);
            EXPECT_EQ (unit.numInputs(), e.inputs);
            EXPECT_EQ (unit.numOutputs(), e.outputs);
            EXPECT_FALSE (unit.name.empty());
        }

        int files = 0;
        // Loads every .json in the scenario folder, not just the table above. A file may hold
        // several units, and each must load on its own.
        for (const auto& entry : std::filesystem::directory_iterator (scenarioFolder()))
        {
            if (entry.path().extension() != ".json")
                continue;
            ++files;
            std::ifstream in (entry.path());
            // With exceptions off, nlohmann's parse returns a discarded value on bad JSON instead
            // of throwing.
            const json file = json::parse (in, nullptr, false);
            for (const json& u : SimUnit::unitsOfScenario (file))
            {
                SimUnit unit;
                SimResult result;
                EXPECT_TRUE ((result = SimUnit::fromScenario (u, unit)).ok()) << entry.path().filename() << ": " << result.error;
            }
        }
        // At least the 11 table entries must be present as files.
        EXPECT_GE (files, 11);

        const std::vector<json> units = SimUnit::unitsOfScenario (scenarioFile ("two-units"));
        ASSERT_EQ (units.size(), 2u);
        std::vector<std::string> ids;
        for (const json& u : units)
            ids.push_back (load (u).instanceId);
        EXPECT_NE (ids[0], ids[1]);
        EXPECT_EQ (SimUnit::unitsOfScenario (scenarioFile ("default")).size(), 1u);
    }

    TEST_F (SimUnitScenarioTest, DefaultScenarioHasOneTedsMicrophoneAndANamedCalibrationBlock)
    {
        SimUnit unit = loadFile ("default");
        std::vector<uint8_t> teds;
        ASSERT_EQ (get (unit, 0xA1, 0x85, 0, teds, 128), statusSuccess);
        // Input 0 carries TEDS and differs from the all-0xFF blank that inputs 1 to 7 return.
        EXPECT_NE (teds, std::vector<uint8_t> (128, 0xFF));
        for (uint8_t input = 1; input < 8; ++input)
        {
            ASSERT_EQ (get (unit, 0xA1, 0x85, input, teds, 128), statusSuccess);
            EXPECT_EQ (teds, std::vector<uint8_t> (128, 0xFF)) << "input " << int (input);
        }
        std::vector<uint8_t> block;
        ASSERT_EQ (get (unit, 0xA1, 0x89, 0x7F, block, 32), statusSuccess);
        uint32_t words[8];
        for (int w = 0; w < 8; ++w)
            words[w] = block[4 * w] | block[4 * w + 1] << 8 | block[4 * w + 2] << 16 | uint32_t (block[4 * w + 3]) << 24;
        EXPECT_EQ (SimUnit::checksum (words, 7), words[7]);
        // The name starts at byte 4 and is read up to its first zero byte.
        EXPECT_EQ (std::string (reinterpret_cast<const char*> (block.data() + 4)), "Bench QEL");
    }

    TEST_F (SimUnitScenarioTest, BadScenariosAreRefusedWithAMessageNamingTheKey)
    {
        const json base = { { "name", "base" }, { "slots", { { { "module", "QEL-A" } } } } };
        const auto with = [&] (const json& patch) {
            json j = base;
            // merge_patch merges objects key by key but replaces arrays whole, so a patched
            // "slots" replaces the base slot list.
            j.merge_patch (patch);
            return j;
        };
        // Builds a scenario whose only slot is the given object.
        const auto slot0 = [&] (const json& slot) { return with ({ { "slots", { slot } } }); };
        const struct
        {
            json scenario;
            const char* message;
        } cases[] = {
            { json::array(), "must be a JSON object" },
            { with ({ { "firmwareRevison", "0x4830" } }), "unknown key 'firmwareRevison'" },
            { with ({ { "firmwareRevision", "0x1FFFF" } }), "'firmwareRevision' must be a whole number from 0 to 65535" },
            { with ({ { "firmwareRevision", "48zz" } }), "'firmwareRevision' must be a whole number" },
            { with ({ { "firmwareRevision", -1 } }), "'firmwareRevision' must be a whole number" },
            { with ({ { "sampleRate", 44000 } }), "'sampleRate' 44000 is not one of 'supportedSampleRates'" },
            { with ({ { "sampleRate", 96000 }, { "slots", { { { "module", "QEL-M" } } } } }), "above the modules' maximum of 48000" },
            { with ({ { "asio", { { "preferredSize", 100 } } } }), "'preferredSize' 100 is not one of the sizes" },
            { with ({ { "soundDeviceProfiles", { { "input", "" } } } }), "soundDeviceProfiles: a profile name" },
            { with ({ { "slots", { json::object(), json::object(), json::object() } } }), "at most two slots" },
            { slot0 ({ { "module", "QEL-X" } }), "slots[0]: 'module' must be one of" },
            { slot0 ({ { "module", "QEL-C" }, { "reported", 1 } }), "reported code 1 is not a QEL-C module" },
            { with ({ { "firmwareRevision", "0x0060" }, { "slots", { { { "module", "QEL-C" } } } } }), "below firmware revision 0x70" },
            { slot0 ({ { "module", "QEL-A" }, { "inputs", { { { "micGain", 5 } } } } }), "slots[0].inputs[0]: 'micGain' must be 1, 10 or 100" },
            { slot0 ({ { "module", "QEL-A" }, { "inputs", { { { "teds", "00ff" } } } } }), "'teds' must be 128 bytes" },
            { slot0 ({ { "module", "QEL-H" }, { "inputs", { json::object(), json::object(), { { "teds", std::string (256, 'f') } } } } }),
              "slots[0].inputs[2]: only microphone inputs carry TEDS" },
            { slot0 ({ { "module", "QEL-M" }, { "inputs", { { { "micGain", 10 } } } } }), "only microphone inputs have a gain" },
            { slot0 ({ { "module", "QEL-A" }, { "inputs", json::array ({ 1, 2, 3, 4, 5 }) } }), "at most 4 channels" },
            { slot0 ({ { "module", "QEL-A" }, { "outputs", { { { "signal", { { "level", -1 } } } } } } }),
              "slots[0].outputs[0].signal: 'level' must be a number of 0 or more" },
            { slot0 ({ { "module", "QEL-A" }, { "registers", { { "0", 1 } } } }), "a QEL-A module has no registers" },
            { slot0 ({ { "module", "QEL-C" }, { "registers", { { "4", 100 } } } }), "register 4 holds a value the module cannot have" },
            { slot0 ({ { "module", "QEL-C" }, { "registers", { { "13", 0 } } } }), "register 13 cannot be set on a QEL-C module" },
            { slot0 ({ { "module", "QEL-T" }, { "registers", { { "0", "0x0228" } } } }), "register 0 cannot be set on a QEL-T module" },
            { slot0 ({ { "module", "QEL-T" }, { "tdmVersion", "0x0228" } }), "give 'tdmImage' instead" },
            { slot0 ({ { "module", "QEL-A" }, { "loadCurrent", 0.1 } }), "'loadCurrent' applies only to QEL-C modules" },
            { slot0 ({ { "module", "QEL-A" }, { "flash", json::array() } }), "'flash' applies only to QEL-C and QEL-B modules" },
            { with ({ { "clockSource", 3 } }), "'clockSource' 3 is not available on this unit" },
            { with ({ { "calibration", { { "customName", "seventeen letters" } } } }), "at most 16 bytes" },
            { with ({ { "calibration", { { "block", std::string (64, '0') }, { "customName", "x" } } } }), "either 'block'" },
            { with ({ { "extendedFlash", { { { "address", "0x7FFFF" }, { "hex", "0102" } } } } }), "extendedFlash[0]: the block ends beyond" },
            { with ({ { "tdmImage", { { "version", "0x10000" } } } }), "tdmImage: 'version' must be a whole number" },
        };
        for (const auto& c : cases)
        {
            SimUnit unit;
            unit.name = "untouched";
            SimResult result;
            EXPECT_FALSE ((result = SimUnit::fromScenario (c.scenario, unit)).ok()) << c.message;
            // Only a substring of the message is checked, so each entry names the key or rule it
            // is about.
            EXPECT_NE (result.error.find (c.message), std::string::npos) << "got: " << result.error << "\nwanted: " << c.message;
            // A refused scenario must leave the target unit's fields unchanged.
            EXPECT_EQ (unit.name, "untouched");
        }
    }

    TEST_F (SimUnitScenarioTest, StateSurvivesToJsonAndFromJson)
    {
        SimUnit unit = loadFile ("default");
        ASSERT_EQ (set (unit, 0xA1, 0x82, 0, { 100 }), statusSuccess);
        ASSERT_EQ (set (unit, 0xA1, 0x83, 2, { 1 }), statusSuccess);
        ASSERT_EQ (set (unit, 0xA1, 0x84, 1, { 7 }), statusSuccess);
        ASSERT_EQ (set (unit, 0xA1, 0x8B, 0, { 2 }), statusSuccess);
        ASSERT_EQ (set (unit, 0xA1, 0x89, 0x7F, std::vector<uint8_t> (32, 0x33)), statusSuccess);
        ASSERT_EQ (set (unit, 0xA4, 0x04, 0, { 0x20, 0x30, 0x01 }), statusSuccess);
        ASSERT_EQ (writeRegister (unit, 1, 6, 10), statusSuccess);
        // The threshold of 10 steps is 625 nA, far below the 200 uA load, so switching on latches
        // at once.
        ASSERT_EQ (writeRegister (unit, 1, 4, 0xC000 | 3300), statusSuccess); // trips: 200 uA over 625 nA
        SimResult result;
        ASSERT_TRUE ((result = unit.setMeterLevel (false, 3, 0.125)).ok());

        const json state = unit.toJson();
        EXPECT_EQ (state["firmwareRevision"], "0x4837") << "hex where it helps a reader";
        SimUnit copy;
        // The round trip goes through dump and parse, and the copy must produce the identical JSON
        // again.
        ASSERT_TRUE ((result = SimUnit::fromJson (json::parse (state.dump()), copy)).ok()) << result.error;
        EXPECT_EQ (copy.toJson(), state);

        std::vector<uint8_t> out;
        ASSERT_EQ (get (copy, 0xA1, 0x82, 0, out, 1), statusSuccess);
        EXPECT_EQ (out[0], 100);
        EXPECT_EQ (readRegister (copy, 1, 7), 0x8000) << "the latch is part of the state";
        ASSERT_EQ (get (copy, 0xA1, 0x85, 0, out, 128), statusSuccess);
        EXPECT_NE (out, std::vector<uint8_t> (128, 0xFF)) << "TEDS travels with the state";

        SimUnit tdm = loadFile ("qel-tb");
        // A reset at 5000 ms, copied while still loading: at 6000 it is loading, and at 6500, 1500
        // ms after the reset, it runs image 0x0220.
        ASSERT_EQ (set (tdm, 0xA4, 0x01, 0, { 0 }, 5000), statusSuccess);
        SimUnit tdmCopy;
        ASSERT_TRUE ((result = SimUnit::fromJson (tdm.toJson(), tdmCopy)).ok()) << result.error;
        EXPECT_EQ (readRegister (tdmCopy, 0, 0xD0, 6000), 1) << "a reset in progress survives";
        EXPECT_EQ (readRegister (tdmCopy, 0, 0, 6500), 0x0220);

        json withFlash = state;
        // tdmImage is a scenario key. fromJson must refuse it in a state, even with the rest of
        // the state valid.
        withFlash["tdmImage"] = { { "version", 1 } };
        EXPECT_FALSE ((result = SimUnit::fromJson (withFlash, copy)).ok());
        EXPECT_NE (result.error.find ("belong in a scenario"), std::string::npos) << result.error;
    }
} // namespace
} // namespace qelsim::test
