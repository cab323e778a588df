#include <gtest/gtest.h>

#include "ModuleLayout.h"

namespace
{
juce::OwnedArray<QELModule> modulesFor (juce::uint8 reportedTypeByte, juce::uint16 generation = 0x4000,
                                        juce::Array<int> actualTypes = {})
{
    return QELModule::createModules (reportedTypeByte, actualTypes, generation);
}

juce::StringArray namesOf (const juce::Array<ClockSource>& sources)
{
    juce::StringArray names;

    for (const auto& s : sources)
        names.add (juce::String (s.identifier) + " " + s.name);

    return names;
}
}

// Slot 0 comes from the low nibble, slot 1 from the high one; channel numbers run on across
// the slots, and the product name follows the kinds' last letters.
TEST (ModuleLayout, SlotsChannelRangesAndProductName)
{
    struct Case
    {
        int typeByte;
        int slot0Type, slot1Type;
        int firstInput1, firstOutput1; // slot 1's first channels
        int inputs, outputs;           // unit totals
        const char* productName;
    };

    const Case cases[] = {
        { 0x91, 1, 9, 4, 2, 8, 4, "QEL-AH" },
        { 0x30, 0, 3, 0, 0, 10, 10, "QEL-B1" },
        { 0x55, 5, 5, 10, 10, 20, 20, "QEL-T2" },
        { 0x65, 5, 6, 10, 10, 20, 20, "QEL-TT" },
        { 0x81, 1, 0, 4, 2, 4, 2, "QEL-A1" },
        { 0xA7, 7, 10, 4, 2, 6, 4, "QEL-CB" },
        { 0x00, 0, 0, 0, 0, 0, 0, "QEL" },
        { 0xF8, 0, 0, 0, 0, 0, 0, "QEL" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.typeByte));
        const auto modules = modulesFor (juce::uint8 (c.typeByte));

        ASSERT_EQ (modules.size(), 2);
        EXPECT_EQ (modules[0]->getSlot(), 0);
        EXPECT_EQ (modules[1]->getSlot(), 1);
        EXPECT_EQ (modules[0]->getModuleType(), c.slot0Type);
        EXPECT_EQ (modules[1]->getModuleType(), c.slot1Type);
        EXPECT_EQ (modules[0]->getFirstInput(), 0);
        EXPECT_EQ (modules[0]->getFirstOutput(), 0);
        EXPECT_EQ (modules[1]->getFirstInput(), c.firstInput1);
        EXPECT_EQ (modules[1]->getFirstOutput(), c.firstOutput1);
        EXPECT_EQ (ModuleLayout::getNumInputChannels (modules), c.inputs);
        EXPECT_EQ (ModuleLayout::getNumOutputChannels (modules), c.outputs);
        EXPECT_EQ (ModuleLayout::getProductName (modules), c.productName);
    }
}

// Global channel numbers map to the module and local index that hold them; -1 and the total
// belong to no module.
TEST (ModuleLayout, ChannelLookup)
{
    const auto modules = modulesFor (0x91); // QEL-A in slot 0, QEL-H in slot 1

    struct Case
    {
        bool input;
        int channel;
        int slot;
        int index;
        const char* name;
        int type;
    };
    const Case cases[] = {
        { true, 0, 0, 0, "MIC1", micInputChannel },
        { true, 3, 0, 3, "MIC4", micInputChannel },
        { true, 4, 1, 0, "MIC1", micInputChannel },
        { true, 6, 1, 2, "VMON", hVoltageMonitorChannel },
        { true, 7, 1, 3, "IMON", hCurrentMonitorChannel },
        { false, 1, 0, 1, "AMP2", amplifierOutputChannel },
        { false, 2, 1, 0, "LEFT", headphoneOutputChannel },
        { false, 3, 1, 1, "RIGHT", headphoneOutputChannel },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.input ? "input " : "output ") + juce::String (c.channel));
        const auto found = c.input ? ModuleLayout::getModuleForInputChannel (modules, c.channel)
                                   : ModuleLayout::getModuleForOutputChannel (modules, c.channel);
        ASSERT_NE (found.module, nullptr);
        EXPECT_EQ (found.module, modules[c.slot]);
        EXPECT_EQ (found.index, c.index);
        EXPECT_EQ (c.input ? found.module->getInputChannelName (found.index) : found.module->getOutputChannelName (found.index), c.name);
        EXPECT_EQ (c.input ? found.module->getInputChannelType (found.index) : found.module->getOutputChannelType (found.index), c.type);
    }

    for (int channel : { -1, 8, 100 })
    {
        const auto found = ModuleLayout::getModuleForInputChannel (modules, channel);
        EXPECT_EQ (found.module, nullptr) << channel;
        EXPECT_EQ (found.index, 0) << channel;
    }

    for (int channel : { -1, 4 })
    {
        const auto found = ModuleLayout::getModuleForOutputChannel (modules, channel);
        EXPECT_EQ (found.module, nullptr) << channel;
        EXPECT_EQ (found.index, 0) << channel;
    }

    // An empty slot 0 holds no channel: everything belongs to slot 1.
    const auto outerOnly = modulesFor (0x30);
    EXPECT_EQ (ModuleLayout::getModuleForInputChannel (outerOnly, 0).module, outerOnly[1]);
    EXPECT_EQ (ModuleLayout::getModuleForInputChannel (outerOnly, 9).index, 9);
    EXPECT_EQ (ModuleLayout::getModuleForInputChannel (outerOnly, 10).module, nullptr);

    // No modules at all (a failed type read): nothing is a channel.
    const auto none = modulesFor (0x00);
    EXPECT_EQ (ModuleLayout::getModuleForInputChannel (none, 0).module, nullptr);
    EXPECT_EQ (ModuleLayout::getModuleForOutputChannel (none, 0).module, nullptr);
}

// The actual types come from the list per slot, 0 past its end, the reported codes when the
// list is empty, and 0 for an empty slot.
TEST (ModuleLayout, ActualModuleTypes)
{
    struct Case
    {
        int typeByte;
        juce::Array<int> actual;
        int slot0, slot1;
    };
    const Case cases[] = {
        { 0x91, {}, 1, 9 },       // failed read: the reported codes
        { 0x91, { 8, 9 }, 8, 9 }, // a QEL-Av3 reports as type 1
        { 0x24, { 13 }, 13, 0 },  // short list
        { 0x81, { 1, 8 }, 1, 0 }, // slot 1 empty whatever the list says
        { 0x00, {}, 0, 0 },
        { 0x65, { 5, 6 }, 5, 6 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String::toHexString (c.typeByte));
        const auto modules = modulesFor (juce::uint8 (c.typeByte), 0x4000, c.actual);
        EXPECT_EQ (modules[0]->getActualModuleType(), c.slot0);
        EXPECT_EQ (modules[1]->getActualModuleType(), c.slot1);
    }

    // The list as the unit reads it (bytes) gives the same objects.
    const auto fromBytes = QELModule::createModules (0x91, juce::Array<juce::uint8> { 8, 9 }, 0x4000);
    EXPECT_EQ (fromBytes[0]->getActualModuleType(), 8);
    EXPECT_EQ (fromBytes[1]->getInterfaceGeneration(), 0x4000);
}

TEST (ModuleLayout, ClockSources)
{
    struct Case
    {
        int typeByte;
        juce::uint16 generation;
        juce::StringArray expected;
    };
    const Case cases[] = {
        { 0x55, 0x3000, { "1 Internal", "2 USB", "3 TDM", "4 TDM" } },
        { 0x55, 0x2000, { "1 Internal", "3 TDM", "4 TDM" } },
        { 0x15, 0x4000, { "1 Internal", "2 USB", "3 TDM" } },
        { 0xB1, 0x4000, { "1 Internal", "2 USB", "4 TDM" } },
        { 0x00, 0x4000, { "1 Internal", "2 USB" } },
        { 0x00, 0, { "1 Internal" } },
    };

    for (const auto& c : cases)
    {
        const auto modules = modulesFor (juce::uint8 (c.typeByte), c.generation);
        EXPECT_EQ (namesOf (ModuleLayout::getClockSources (modules, c.generation)), c.expected)
            << juce::String::toHexString (c.typeByte) << " generation " << c.generation;
    }
}
