/*
 * Checks the process-wide skin against a table written out by hand. The comparison covers the
 * root, each child's type, the order of its properties, every value, and whether each value is
 * stored as an int or a double. Other cases look up colours, including ones the skin does not set,
 * and read margins in the order top, left, bottom, right. The last case starts the skin from eight
 * threads at once and checks that all of them get the same complete instance. The expected table
 * is built once in a function-local static and is only read after that.
 */
#include "Identifiers.h"
#include "Skin.h"

#include <gtest/gtest.h>

#include <thread>
#include <vector>

namespace
{
// One expected property, matched by its name and by its position within its child.
struct Entry
{
    const char* name;
    juce::var value;
};

// One expected child of the skin root. Its properties are listed in stored order because the test
// compares getPropertyName by index.
struct ChildCase
{
    const char* type;
    std::vector<Entry> properties; // in the order in which the skin sets them
};

// Colours are held in a var as a signed int, so the cast keeps the bit pattern. For example,
// 0xff000000 is stored as -16777216, the value the colour test reads back directly.
juce::var colour (juce::uint32 argb) { return juce::var ((int) argb); }

// The built-in skin as the product defines it, written out independently of the code.
const std::vector<ChildCase>& expectedSkin()
{
    // The table has eight children, and both their order and each child's property order are
    // compared exactly. Only ReadoutFontScale is written as a double, so it alone takes the double
    // branch of the comparison below.
    static const std::vector<ChildCase> skin {
        { "MainWindow",
          { { "MarginColor", colour (0xff000000) }, { "MarginTop", 0 }, { "MarginLeft", 0 }, { "MarginBottom", 0 }, { "MarginRight", 0 }, { "ButtonBaseColor", colour (0xff202020) }, { "ButtonTextColor", colour (0xffffffff) }, { "ButtonOnColor", colour (0xff6eecfc) }, { "ButtonOnTextColor", colour (0xff111111) }, { "EditorBackgroundColor", colour (0xff202020) }, { "EditorTextColor", colour (0xffffffff) }, { "OutlineColor", colour (0xffffffff) }, { "TabColor", colour (0xff111111) }, { "TabFrontTextColor", colour (0xffffffff) }, { "TabTextColor", colour (0xffeeeeee) }, { "MenuTextColor", colour (0xffffffff) }, { "MenuHeaderTextColor", colour (0xffe0e0e0) }, { "MenuBackgroundColor", colour (0xff111111) } } },
        { "ChannelsTab",
          { { "BackgroundColor", colour (0xff000000) }, { "GroupBackgroundColor", colour (0xff111111) }, { "TextColor", colour (0xffffffff) }, { "MarginTop", 8 }, { "MarginLeft", 5 }, { "MarginBottom", 8 }, { "MarginRight", 5 }, { "ChannelHeight", 26 }, { "ChannelGap", 6 }, { "GroupHeaderHeight", 25 }, { "GroupGap", 10 }, { "OutputInputGap", 10 }, { "MinSideBySideWidth", 800 } } },
        { "Channel",
          { { "BackgroundColor", colour (0xff222222) }, { "HighlightColor", colour (0xff333333) }, { "MarginTop", 6 }, { "MarginLeft", 4 }, { "MarginBottom", 6 }, { "MarginRight", 4 }, { "MeterBottom", 4 }, { "MeterHeight", 18 }, { "ReadoutWidth", 100 }, { "ReadoutHeight", 24 }, { "ReadoutFontScale", 0.8 }, { "DigitalMeterOutlineColor", colour (0xff606060) }, { "AnalogMeterOutlineColor", colour (0xff606060) }, { "AnalogOutMeterStartColor", colour (0xf0376a73) }, { "AnalogOutMeterEndColor", colour (0xb86eecfc) }, { "AnalogOutLabelColor", colour (0xffc8f4ff) }, { "AnalogInMeterStartColor", colour (0xf0d98445) }, { "AnalogInMeterEndColor", colour (0xb8d98545) }, { "AnalogInLabelColor", colour (0xffffb480) }, { "DigitalOutMeterStartColor", colour (0xf0483562) }, { "DigitalOutMeterEndColor", colour (0xb8b58eec) }, { "DigitalOutLabelColor", colour (0xffffe5fd) }, { "DigitalInMeterStartColor", colour (0xf08c8911) }, { "DigitalInMeterEndColor", colour (0xb88c8a11) }, { "DigitalInLabelColor", colour (0xffffeea2) }, { "LabelX", 12 }, { "ControlY", 6 }, { "ControlHeight", 20 } } },
        { "AlertWindow",
          { { "BackgroundColor", colour (0xff323232) }, { "TextColor", colour (0xffffffff) }, { "OutlineColor", colour (0xffffffff) }, { "IconColor", colour (0xff505050) } } },
        { "ListBox",
          { { "BackgroundColor", colour (0xff111111) }, { "TextColor", colour (0xffffffff) }, { "RowHeight", 60 }, { "MarginTop", 4 }, { "MarginLeft", 4 }, { "MarginBottom", 4 }, { "MarginRight", 4 }, { "RowBackgroundColor", colour (0xff323232) } } },
        { "TDM",
          { { "OutlineColor", colour (0xffeeeeee) }, { "LabelTextColor", colour (0xffffffff) }, { "FirstBitColor", colour (0x804682b4) }, { "InputColor", colour (0xfffffd93) }, { "OutputColor", colour (0xffb58eec) } } },
        { "ComboModule",
          { { "LabelTextColor", colour (0xffffffff) }, { "LabelBackgroundColor", colour (0xff222222) }, { "WarningColor", colour (0xfff0e71c) } } },
        { "TEDS",
          { { "BackgroundColor", colour (0xff000000) }, { "GroupBackgroundColor", colour (0xff111111) }, { "HighlightColor", colour (0xff333333) }, { "TextColor", colour (0xffd0d0d0) }, { "ButtonBaseColor", colour (0xff909090) }, { "ButtonHighlightColor", colour (0xffdddddd) }, { "ButtonLowlightColor", colour (0xffbbbbbb) }, { "ButtonOutlineColor", colour (0xff666666) }, { "ButtonOverColor", colour (0xff454545) }, { "ButtonDownColor", colour (0xff383838) }, { "EditorBackgroundColor", colour (0x60e036d1) }, { "EditorTextColor", colour (0xffffffff) } } },
    };
    return skin;
}
} // namespace

// Every child, property, value and type of the built-in skin, in order, and nothing more.
TEST (Skin, HoldsEveryValueInOrder)
{
    const auto& tree = Skin::getInstance().getTree();
    EXPECT_EQ (tree.getType().toString(), "Skin");
    // ASSERT stops the test if the root gains properties, so the check by position that follows
    // cannot pass by chance.
    ASSERT_EQ (tree.getNumProperties(), 1);
    EXPECT_EQ (tree.getPropertyName (0).toString(), "SkinDirectory");
    EXPECT_TRUE (tree["SkinDirectory"].isString());
    EXPECT_EQ (tree["SkinDirectory"].toString(), "");

    const auto& expected = expectedSkin();
    // A missing or extra child fails here, before the loop, which indexes both sides with the same
    // c.
    ASSERT_EQ (tree.getNumChildren(), (int) expected.size());
    for (int c = 0; c < (int) expected.size(); ++c)
    {
        const auto child = tree.getChild (c);
        SCOPED_TRACE (expected[(size_t) c].type);
        EXPECT_EQ (child.getType().toString(), expected[(size_t) c].type);
        // The skin is two levels deep, so every child must have no children of its own.
        EXPECT_EQ (child.getNumChildren(), 0);
        const auto& properties = expected[(size_t) c].properties;
        ASSERT_EQ (child.getNumProperties(), (int) properties.size());
        for (int p = 0; p < (int) properties.size(); ++p)
        {
            const auto& entry = properties[(size_t) p];
            SCOPED_TRACE (entry.name);
            EXPECT_EQ (child.getPropertyName (p).toString(), entry.name);
            const auto& actual = child[entry.name];
            // The kind of the expected var decides the check. A double must stay a double.
            // Everything else, colours included, must be an int with the same value.
            if (entry.value.isDouble())
            {
                EXPECT_TRUE (actual.isDouble());
                EXPECT_DOUBLE_EQ ((double) actual, (double) entry.value);
            }
            else
            {
                EXPECT_TRUE (actual.isInt());
                EXPECT_EQ ((int) actual, (int) entry.value);
            }
        }
    }
}

TEST (Skin, ColoursAreArgbAndMissingOnesTransparentBlack)
{
    const auto& id = Identifiers::get();
    const auto& skin = Skin::getInstance();
    struct Case
    {
        juce::Identifier child, property;
        juce::uint32 argb;
    } cases[] = {
        { id.MainWindow, id.MarginColor, 0xff000000 }, // stored as -16777216
        { id.Channel, id.AnalogOutMeterEndColor, 0xb86eecfc },
        { id.TDM, id.FirstBitColor, 0x804682b4 },
        { id.Channel, id.TabColor, 0x00000000 },            // asked under the wrong child
        { id.Toolbar, id.BackgroundColor, 0x00000000 },     // a child the skin does not have
        { id.ChannelsTab, id.SelectedRowColor, 0x00000000 } // a skin name no child sets
    };
    // Each lookup returns transparent black, ARGB 0, when the child or the property is absent.
    // This holds whether the name belongs to another child, is set by no child, or names a child
    // the skin lacks.
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.child.toString() + "/" + c.property.toString());
        EXPECT_EQ (skin.getColour (c.child, c.property).getARGB(), c.argb);
    }
    EXPECT_EQ ((int) skin.getChild (id.MainWindow)[id.MarginColor], -16777216);
    // The static form accepts any tree, and an invalid tree also yields 0 instead of failing.
    EXPECT_EQ (Skin::getColour (juce::ValueTree(), id.TextColor).getARGB(), 0u);
}

TEST (Skin, MarginsReadTopLeftBottomRight)
{
    const auto& id = Identifiers::get();
    const auto& skin = Skin::getInstance();
    EXPECT_EQ (Skin::getMargins (skin.getChild (id.MainWindow)), juce::BorderSize<int> (0, 0, 0, 0));
    // The margins come from MarginTop, MarginLeft, MarginBottom and MarginRight, so ChannelsTab's
    // 8, 5, 8, 5 map straight to the border's top, left, bottom and right.
    EXPECT_EQ (Skin::getMargins (skin.getChild (id.ChannelsTab)), juce::BorderSize<int> (8, 5, 8, 5));
    EXPECT_EQ (Skin::getMargins (skin.getChild (id.Channel)), juce::BorderSize<int> (6, 4, 6, 4));
    // TDM sets no margin properties, and all four sides come back as 0.
    EXPECT_EQ (Skin::getMargins (skin.getChild (id.TDM)), juce::BorderSize<int> (0, 0, 0, 0));
}

// Concurrent first users all get the one skin, complete.
TEST (Skin, FirstUseFromManyThreadsBuildsOneSkin)
{
    // There are eight slots, one per thread, and each slot is written only by its own thread. The
    // joins below make those writes visible before the loop reads them.
    std::vector<const Skin*> seen (8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &Skin::getInstance(); });
    for (auto& t : threads)
        t.join();
    for (auto* s : seen)
    {
        EXPECT_EQ (s, &Skin::getInstance());
        // Eight is the child count of the expected table, so every thread saw the skin fully
        // built.
        EXPECT_EQ (s->getTree().getNumChildren(), 8);
    }
}
