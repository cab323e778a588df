#pragma once

#include "TreeViewportContent.h"

/** The scrolling list of the TEDS viewer: every node of the TEDS tree as one 20 px row, fully
    expanded, indented 20 px per level, with a vertical scroll bar when needed. Message thread only. */
class TreeViewport : public juce::Viewport
{
public:
    static constexpr int rowHeight = 20;
    static constexpr int topMargin = 8;
    static constexpr int indent = 20;

    /** Rows for every node below the root of `teds`; `showInverse` outlives the viewport. */
    TreeViewport (const juce::ValueTree& teds, juce::Value* showInverse);
    ~TreeViewport() override;

    TEDSTreeItem& getRoot() noexcept { return *root; }
    TreeViewportContent& getContent() noexcept { return content; }

    /** The width at which every row shows its description and value whole, scroll bar included. */
    int getNeededWidth() const;

    void resized() override;

private:
    /** The widest of `row` at indent x and its descendants further in. */
    static int neededWidth (const TEDSTreeItem& row, int x);
    /** Places `row` at (x, y) across the rest of width `w`, then its descendants further in;
        returns the y below the last row placed. */
    int layoutRows (TEDSTreeItem& row, int x, int y, int w, int& rowIndex);

    TreeViewportContent content;
    std::unique_ptr<TEDSTreeItem> root;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TreeViewport)
};
