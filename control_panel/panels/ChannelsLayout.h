#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_data_structures/juce_data_structures.h>

#include <vector>

/** The geometry of the channels tab, apart from any component so tests can check it: strips
    inside a group, and groups in one column (narrow) or two (outputs left, inputs right).
    Sizes come from the skin's `ChannelsTab` and `Channel` children. Pure functions. */
class ChannelsLayout
{
public:
    struct Metrics
    {
        juce::BorderSize<int> outerMargins; // ChannelsTab margins
        int columnGap = 10;                 // OutputInputGap
        int minSideBySideWidth = 800;
        juce::BorderSize<int> groupMargins; // Channel margins
        int headerHeight = 25;
        int groupGap = 10;
        int channelHeight = 26;
        int channelGap = 6;

        /** The built-in skin's values. */
        static Metrics fromSkin();
    };

    /** A group's strips: their rectangles inside the group (for a group `width` wide) and the
        group's height. `doubleHeight` has one entry per visible strip. */
    struct GroupLayout
    {
        std::vector<juce::Rectangle<int>> strips;
        int height = 0;
    };

    static GroupLayout layoutGroup (const Metrics&, int width, const std::vector<bool>& doubleHeight, bool expanded);

    /** Where the groups go for a content `width` wide, given their heights, and the content's
        required height. */
    struct ContentLayout
    {
        std::vector<juce::Rectangle<int>> outputs, inputs;
        bool twoColumns = false;
        int requiredHeight = 0;
    };

    static ContentLayout layoutContent (const Metrics&, int width, const std::vector<int>& outputHeights,
                                        const std::vector<int>& inputHeights);
};
