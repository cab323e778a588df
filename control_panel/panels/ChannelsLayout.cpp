/*
 * Pure channels-tab geometry. Metrics::fromSkin reads the sizes from the skin's ChannelsTab and
 * Channel children. layoutGroup stacks strips under a group's header and returns the group's
 * height. Those heights are the input to layoutContent, which places the groups in one column or
 * in two.
 */
#include "ChannelsLayout.h"

#include "Identifiers.h"
#include "Skin.h"

ChannelsLayout::Metrics ChannelsLayout::Metrics::fromSkin()
{
    const auto& ids = Identifiers::get();
    const auto& skin = Skin::getInstance();
    const auto tab = skin.getChild (ids.ChannelsTab);
    const auto channel = skin.getChild (ids.Channel);

    Metrics m;
    m.outerMargins = Skin::getMargins (tab);
    m.columnGap = tab[ids.OutputInputGap];
    m.minSideBySideWidth = tab[ids.MinSideBySideWidth];
    m.groupMargins = Skin::getMargins (channel);
    m.headerHeight = tab[ids.GroupHeaderHeight];
    m.groupGap = tab[ids.GroupGap];
    m.channelHeight = tab[ids.ChannelHeight];
    m.channelGap = tab[ids.ChannelGap];
    return m;
}

ChannelsLayout::GroupLayout ChannelsLayout::layoutGroup (const Metrics& m, int width, const std::vector<bool>& doubleHeight,
                                                         bool expanded)
{
    GroupLayout layout;
    // The first strip sits below the group's top margin and its header.
    int y = m.groupMargins.getTop() + m.headerHeight;
    const int stripWidth = width - m.groupMargins.getLeft() - m.groupMargins.getRight();

    for (size_t i = 0; i < doubleHeight.size(); ++i)
    {
        // Expanded strips are channelHeight tall, or twice that when doubled. Collapsed strips are
        // 10 px with no gaps. With the defaults and zero margins, three expanded strips with the
        // middle one doubled end at 25 + 26 + 6 + 52 + 6 + 26 = 141.
        const int h = expanded ? m.channelHeight * (doubleHeight[i] ? 2 : 1) : 10;
        layout.strips.push_back ({ m.groupMargins.getLeft(), y, stripWidth, h });
        y += h;

        // The gap goes between strips only; the last strip is followed by the bottom margin.
        if (i + 1 < doubleHeight.size())
            y += expanded ? m.channelGap : 0;
    }

    layout.height = y + m.groupMargins.getBottom();
    return layout;
}

ChannelsLayout::ContentLayout ChannelsLayout::layoutContent (const Metrics& m, int width, const std::vector<int>& outputHeights,
                                                             const std::vector<int>& inputHeights)
{
    ContentLayout layout;
    const auto& outer = m.outerMargins;

    // Narrower than minSideBySideWidth, everything goes in one column: all outputs, then all
    // inputs. groupGap follows every group, including the last, so it is counted in
    // requiredHeight.
    if (width < m.minSideBySideWidth)
    {
        const int x = outer.getLeft();
        const int w = width - outer.getRight() - outer.getLeft();
        int y = outer.getTop();

        for (auto h : outputHeights)
        {
            layout.outputs.push_back ({ x, y, w, h });
            y += h + m.groupGap;
        }
        for (auto h : inputHeights)
        {
            layout.inputs.push_back ({ x, y, w, h });
            y += h + m.groupGap;
        }

        layout.requiredHeight = y + outer.getBottom();
        return layout;
    }

    layout.twoColumns = true;
    // For example, width 1000 with a column gap of 10 gives half 495, so the left column ends at
    // 495 and the right column starts at 505.
    const int half = width / 2 - m.columnGap / 2;
    const int leftX = outer.getLeft(), leftW = half - outer.getLeft();
    const int rightX = half + m.columnGap, rightW = width - outer.getRight() - rightX;
    int leftY = outer.getTop(), rightY = outer.getTop();
    const size_t rows = juce::jmax (outputHeights.size(), inputHeights.size());

    for (size_t i = 0; i < rows; ++i)
    {
        // A row starts below both groups of the row before, so a tall output group above a
        // short (say, collapsed) input group is never overlapped by the next row.
        leftY = rightY = juce::jmax (leftY, rightY);

        // Row i pairs output group i with input group i. When one list is shorter, that column is
        // simply left empty in the later rows.
        if (i < inputHeights.size())
        {
            layout.inputs.push_back ({ rightX, rightY, rightW, inputHeights[i] });
            rightY += inputHeights[i] + m.groupGap;
        }
        if (i < outputHeights.size())
        {
            layout.outputs.push_back ({ leftX, leftY, leftW, outputHeights[i] });
            leftY += outputHeights[i] + m.groupGap;
        }
    }

    // The required height comes from the taller column, including its trailing groupGap, plus the
    // bottom margin.
    layout.requiredHeight = juce::jmax (leftY, rightY) + outer.getBottom();
    return layout;
}
