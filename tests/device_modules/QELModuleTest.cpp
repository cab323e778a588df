/*
 * Checks QELModule, the per-slot description that QELModule::createModule builds from a slot
 * number, a reported type code, an actual type byte, an interface generation and the first input
 * and output channel numbers. The kindCases table holds, for each reported code, the module name,
 * channel names and types, output full scale, whether extended controls exist before and from
 * generation 0x3000, and the maximum sample rate. The first test walks the table for every kind.
 * The others cover codes that give empty slots, the three QEL-T variants and the names of actual
 * type codes.
 */
#include <gtest/gtest.h>

#include "QELModule.h"

#include <cmath>
#include <vector>

namespace
{
// One row per kind; the two flags split hasExtendedControls at generation 0x3000, and outputUnit
// belongs with outputFullScale.
struct KindCase
{
    int reportedType;
    const char* name;
    std::vector<const char*> inputNames;
    std::vector<int> inputTypes;
    std::vector<const char*> outputNames;
    std::vector<int> outputTypes;
    double outputFullScale;
    PhysicalUnit outputUnit;
    bool extendedBefore3, extendedFrom3;
    int maximumRate;
};

// QEL-L's 16 and QEL-H's 3 are multiplied by this, while QEL-A and QEL-S use a plain 13.5 volts.
const double root2 = std::sqrt (2.0);

// Codes 6, 8 and 11 to 15 have no row: 8 and 12 to 15 give empty slots and 6 and 11 are QEL-T
// variants, both covered in the second test.
const std::vector<KindCase> kindCases = {
    { 0, "No module", {}, {}, {}, {}, 1.0, PhysicalUnit::none, false, false, 192000 },
    { 1, "QEL-A", { "MIC1", "MIC2", "MIC3", "MIC4" }, { 0, 0, 0, 0 }, { "AMP1", "AMP2" }, { 8, 8 }, 13.5, PhysicalUnit::volts, false, true, 192000 },
    { 2, "QEL-S", { "MIC1", "MIC2", "VMON", "IMON" }, { 0, 0, 2, 3 }, { "SPKR", "AMP1" }, { 8, 8 }, 13.5, PhysicalUnit::volts, true, true, 192000 },
    { 3, "QEL-MB", { "MB1", "MB2", "MB3", "MB4", "MB5", "MB6", "MB7", "MB8", "MB9", "MB10" }, std::vector<int> (10, 1), { "MB1", "MB2", "MB3", "MB4", "MB5", "MB6", "MB7", "MB8", "MB9", "MB10" }, std::vector<int> (10, 9), 1.0, PhysicalUnit::none, false, false, 48000 },
    { 4, "QEL-L", { "MIC1", "MIC2", "MIC3", "MIC4" }, { 0, 0, 0, 0 }, { "LINE1", "LINE2" }, { 11, 11 }, 16.0 * root2, PhysicalUnit::volts, false, true, 192000 },
    { 5, "QEL-T", { "TDM IN1", "TDM IN2", "TDM IN3", "TDM IN4", "TDM IN5", "TDM IN6", "TDM IN7", "TDM IN8", "TDM IN9", "TDM IN10" }, std::vector<int> (10, 4), { "TDM OUT1", "TDM OUT2", "TDM OUT3", "TDM OUT4", "TDM OUT5", "TDM OUT6", "TDM OUT7", "TDM OUT8", "TDM OUT9", "TDM OUT10" }, std::vector<int> (10, 10), 1.0, PhysicalUnit::none, false, false, 48000 },
    { 7, "QEL-C", { "IN1", "IN2", "IN3", "IN4" }, { 0, 0, 0, 0 }, { "OUT1", "OUT2" }, { 11, 11 }, 1.0, PhysicalUnit::none, true, true, 192000 },
    { 9, "QEL-H", { "MIC1", "MIC2", "VMON", "IMON" }, { 0, 0, 5, 6 }, { "LEFT", "RIGHT" }, { 12, 12 }, 3.0 * root2, PhysicalUnit::volts, true, true, 192000 },
    { 10, "QEL-B", { "BT IN1", "BT IN2" }, { 7, 7 }, { "BT OUT1", "BT OUT2" }, { 13, 13 }, 1.0, PhysicalUnit::none, false, false, 48000 },
};
}

// Every kind: reported code, name, channel counts, names and types, full scales, extended
// controls by generation and the maximum rate.
TEST (QELModule, EveryKindDescribesItsChannels)
{
    for (const auto& c : kindCases)
    {
        SCOPED_TRACE (c.name);

        // Generations 0 and 0x3000 sit on either side of the split and 0x4000 checks that it holds
        // above; a unit reporting exactly 0x3000 already counts as the newer kind.
        for (juce::uint16 generation : { juce::uint16 (0), juce::uint16 (0x3000), juce::uint16 (0x4000) })
        {
            // The actual type byte equals the reported code, so only the generation varies between
            // these modules.
            const auto module = QELModule::createModule (1, c.reportedType, juce::uint8 (c.reportedType), generation, 6, 3);
            EXPECT_EQ (module->hasExtendedControls(), generation >= 0x3000 ? c.extendedFrom3 : c.extendedBefore3)
                << "generation " << generation;
        }

        // First input 6 and first output 3 must come back unchanged; the channel names below are
        // local, numbered from 1 within the module.
        const auto module = QELModule::createModule (0, c.reportedType, juce::uint8 (c.reportedType), 0x3000, 6, 3);
        EXPECT_EQ (module->getModuleType(), c.reportedType);
        EXPECT_EQ (module->getName(), c.name);
        EXPECT_EQ (module->getSlot(), 0);
        EXPECT_EQ (module->getFirstInput(), 6);
        EXPECT_EQ (module->getFirstOutput(), 3);
        ASSERT_EQ (module->getNumInputs(), (int) c.inputNames.size());
        ASSERT_EQ (module->getNumOutputs(), (int) c.outputNames.size());

        for (int i = 0; i < module->getNumInputs(); ++i)
        {
            EXPECT_EQ (module->getInputChannelName (i), c.inputNames[(size_t) i]);
            EXPECT_EQ (module->getInputChannelType (i), c.inputTypes[(size_t) i]) << "input " << i;
        }

        for (int i = 0; i < module->getNumOutputs(); ++i)
        {
            EXPECT_EQ (module->getOutputChannelName (i), c.outputNames[(size_t) i]);
            EXPECT_EQ (module->getOutputChannelType (i), c.outputTypes[(size_t) i]) << "output " << i;
        }

        EXPECT_EQ (module->getOutputFullScale().getUnit(), c.outputUnit);
        EXPECT_NEAR (module->getOutputFullScale().getValue(), c.outputFullScale, 1e-12);
        // Every kind, the empty one included, reports inputs with a full scale of 1.0 and no unit.
        EXPECT_EQ (module->getInputFullScale().getUnit(), PhysicalUnit::none);
        EXPECT_EQ (module->getInputFullScale().getValue(), 1.0);
        // QEL-MB, QEL-T and QEL-B stop at 48000; every other row, the empty slot included, allows
        // 192000.
        EXPECT_EQ (module->getMaximumSampleRate(), c.maximumRate);

        // QEL-T is left out because it carries one TDM clock, checked in the next test; every
        // other kind has none.
        if (c.reportedType != 5)
        {
            EXPECT_TRUE (module->getClockSources().isEmpty());
        }
    }
}

// Codes without a class of their own are empty slots; the three QEL-T codes keep their code
// and add the TDM clock of their slot.
TEST (QELModule, EmptySlotCodesAndTdmVariants)
{
    for (int code : { 0, 8, 12, 13, 14, 15 })
    {
        // The actual type byte equals the code, yet both types read 0, so an empty slot overrides
        // the actual type.
        const auto module = QELModule::createModule (0, code, juce::uint8 (code), 0x3000, 0, 0);
        EXPECT_EQ (module->getModuleType(), 0) << code;
        EXPECT_EQ (module->getActualModuleType(), 0) << code;
        EXPECT_EQ (module->getNumInputs() + module->getNumOutputs(), 0) << code;
        // Index 0 is past the end of an empty module and gives noChannel rather than a channel
        // type.
        EXPECT_EQ (module->getInputChannelType (0), noChannel);
        EXPECT_EQ (module->getOutputChannelType (0), noChannel);
    }

    for (int code : { 5, 6, 11 })
        for (int slot : { 0, 1 })
        {
            // The TDM clock's identifier is 3 plus the slot, so 3 for slot 0 and 4 for slot 1,
            // which gives each slot's QEL-T its own source.
            const auto module = QELModule::createModule (slot, code, juce::uint8 (code), 0, 0, 0);
            EXPECT_EQ (module->getModuleType(), code);
            EXPECT_EQ (module->getName(), "QEL-T");
            EXPECT_EQ (module->getClockSources(), juce::Array<ClockSource> ({ ClockSource { 3 + slot, "TDM" } }));
        }
}

TEST (QELModule, ActualModuleTypeNames)
{
    // Actual names differ from reported ones: code 1 is QEL-Av2 and 3 is QEL-M, where the reported
    // codes give QEL-A and QEL-MB; 14, 15, -1 and 255 give an empty string.
    const std::pair<int, const char*> cases[] = {
        { 0, "No module" },
        { 1, "QEL-Av2 module" },
        { 2, "QEL-S module" },
        { 3, "QEL-M module" },
        { 4, "QEL-L module" },
        { 5, "QEL-T module" },
        { 6, "QEL-Tv2 module" },
        { 7, "QEL-C module" },
        { 8, "QEL-Av3 module" },
        { 9, "QEL-H module" },
        { 10, "QEL-B module" },
        { 11, "QEL-Tv3 module" },
        { 12, "QEL-Sv2 module" },
        { 13, "QEL-Lv2 module" },
        { 14, "" },
        { 15, "" },
        { -1, "" },
        { 255, "" },
    };

    for (const auto& [code, name] : cases)
        EXPECT_EQ (QELModule::getActualModuleTypeName (code), name) << code;
}
