/*
 * Checks the geometry of ChannelsLayout without components: layoutGroup stacks a group's strips at
 * a width, and layoutContent places the groups' heights in one column, or from minSideBySideWidth
 * on in rows of an output beside an input. The expected rectangles follow from the skin's metrics.
 */
#include "ChannelsLayout.h"

#include <gtest/gtest.h>

namespace
{
using R = juce::Rectangle<int>;

// A QEL-A in slot 0 and a QEL-M in slot 1, every group expanded.
std::vector<int> heights (const ChannelsLayout::Metrics& m, std::vector<std::vector<bool>> groups, bool expanded = true)
{
    // Keeps only each group's height at width 300, since layoutContent takes heights alone.
    std::vector<int> result;
    for (const auto& g : groups)
        result.push_back (ChannelsLayout::layoutGroup (m, 300, g, expanded).height);
    return result;
}
} // namespace

TEST (ChannelsLayout, StripsOfAGroupExpandedAndCollapsed)
{
    const auto m = ChannelsLayout::Metrics::fromSkin();
    const auto open = ChannelsLayout::layoutGroup (m, 300, { true, true, false }, true);
    ASSERT_EQ (open.strips.size(), 3u);
    EXPECT_EQ (open.strips[0], R (4, 31, 292, 52)); // top margin 6 + header 25, doubled height
    // Strips are 4 in from each side (300 - 8 = 292) and 6 apart: 31 + 52 + 6 = 89.
    EXPECT_EQ (open.strips[1], R (4, 89, 292, 52));
    EXPECT_EQ (open.strips[2], R (4, 147, 292, 26));
    // The last strip ends at 147 + 26 = 173, and a bottom margin of 6 gives 179.
    EXPECT_EQ (open.height, 179);

    const auto closed = ChannelsLayout::layoutGroup (m, 300, { true, true, false }, false);
    // Collapsed, every strip is 10 high with no gap between strips: 31 + 10 = 41.
    EXPECT_EQ (closed.strips[1], R (4, 41, 292, 10));
    EXPECT_EQ (closed.height, 6 + 25 + 30 + 6);
}

TEST (ChannelsLayout, OneColumnBelowTheSideBySideWidthTwoAtIt)
{
    const auto m = ChannelsLayout::Metrics::fromSkin();
    ASSERT_EQ (m.minSideBySideWidth, 800);
    const auto outputs = heights (m, { { false, false }, std::vector<bool> (10, false) });
    const auto inputs = heights (m, { std::vector<bool> (4, true), std::vector<bool> (10, false) });

    // One below the side-by-side width gives a single column 5 in from each side (799 - 10 = 789),
    // 8 from the top, groups 10 apart, outputs first.
    const auto narrow = ChannelsLayout::layoutContent (m, 799, outputs, inputs);
    EXPECT_FALSE (narrow.twoColumns);
    EXPECT_EQ (narrow.outputs[0], R (5, 8, 789, outputs[0]));
    EXPECT_EQ (narrow.outputs[1].getY(), 8 + outputs[0] + 10);
    EXPECT_EQ (narrow.inputs[0].getY(), narrow.outputs[1].getBottom() + 10);
    EXPECT_EQ (narrow.requiredHeight, narrow.inputs[1].getBottom() + 10 + 8);

    const auto wide = ChannelsLayout::layoutContent (m, 800, outputs, inputs);
    EXPECT_TRUE (wide.twoColumns);
    // Two columns of 390 with 10 between them: 5 + 390 + 10 = 405.
    EXPECT_EQ (wide.outputs[0], R (5, 8, 390, outputs[0]));
    EXPECT_EQ (wide.inputs[0], R (405, 8, 390, inputs[0]));
    // Each row starts below the taller group of the row before.
    EXPECT_EQ (wide.outputs[1].getY(), wide.inputs[0].getBottom() + 10);
    EXPECT_EQ (wide.inputs[1].getY(), wide.inputs[0].getBottom() + 10);
    EXPECT_EQ (wide.requiredHeight, juce::jmax (wide.inputs[1].getBottom(), wide.outputs[1].getBottom()) + 10 + 8);
}

TEST (ChannelsLayout, ATallOutputAboveACollapsedInputIsNotOverlapped)
{
    const auto m = ChannelsLayout::Metrics::fromSkin();
    const auto outputs = heights (m, { std::vector<bool> (10, false), { false, false } });
    const auto inputs = heights (m, { std::vector<bool> (10, false), std::vector<bool> (4, true) }, false);

    // The first output is taller than the collapsed first input, so the second row must start
    // below the output.
    const auto wide = ChannelsLayout::layoutContent (m, 1000, outputs, inputs);
    EXPECT_GE (wide.outputs[1].getY(), wide.outputs[0].getBottom());
    EXPECT_GE (wide.inputs[1].getY(), wide.outputs[0].getBottom());
}

TEST (ChannelsLayout, OnlyOneSlotWithGroups)
{
    const auto m = ChannelsLayout::Metrics::fromSkin();
    const auto wide = ChannelsLayout::layoutContent (m, 1000, { 100 }, { 200 });
    ASSERT_EQ (wide.outputs.size(), 1u);
    // One row is 8 above, the taller group's 200, then 10 and 8 below (226); with no groups only 8
    // + 8 remain.
    EXPECT_EQ (wide.requiredHeight, 8 + 200 + 10 + 8);
    EXPECT_EQ (ChannelsLayout::layoutContent (m, 1000, {}, {}).requiredHeight, 16);
}
