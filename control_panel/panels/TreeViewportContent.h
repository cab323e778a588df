#pragma once

#include "TEDSTreeItem.h"

/** The scrolled content of the TEDS viewer: holds every row as a direct child component and
    swallows the plain arrow, Home and End keys, so they neither scroll nor move anything.
    Message thread only. */
class TreeViewportContent : public juce::Component
{
public:
    /** `teds` is copied; `showInverse` outlives the content. */
    TreeViewportContent (const juce::ValueTree& teds, juce::Value* showInverse);

    /** Makes the rows of the parent's child nodes, and theirs below them, sizing each group of
        siblings' columns to its widest description and widest value. */
    void addItems (TEDSTreeItem& parent, int depth);

    /** The font whose text widths set the columns. */
    static juce::Font getMeasuringFont() { return juce::Font (14.0f); }

    bool keyPressed (const juce::KeyPress& key) override;
    /** The list around shows a ring while the content holds the keyboard. */
    void focusGained (FocusChangeType) override { repaintList(); }
    void focusLost (FocusChangeType) override { repaintList(); }

private:
    void repaintList();

    juce::ValueTree teds;
    juce::Value* showInverse;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TreeViewportContent)
};
