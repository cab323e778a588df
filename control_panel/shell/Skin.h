#pragma once

#include <juce_graphics/juce_graphics.h>
#include <juce_data_structures/juce_data_structures.h>

/** The one built-in skin: a tree of type "Skin" whose children group the colours and sizes of
    the control panel's panels by part of the user interface. Built on first use from any
    thread and never changed afterwards, so readers may cache what they read. */
class Skin
{
public:
    /** The one skin, built by the first call from whichever thread makes it. */
    static const Skin& getInstance();

    /** The colour `colourId` of the child `childType`; transparent black when either is missing. */
    juce::Colour getColour (const juce::Identifier& childType, const juce::Identifier& colourId) const;

    /** The colour `colourId` of a child already looked up; transparent black when missing. */
    static juce::Colour getColour (const juce::ValueTree& tree, const juce::Identifier& colourId);

    /** MarginTop, MarginLeft, MarginBottom and MarginRight of `tree`, 0 where missing. */
    static juce::BorderSize<int> getMargins (const juce::ValueTree& tree);

    /** The child of that type (invalid when there is none): panels read sizes from it. */
    juce::ValueTree getChild (const juce::Identifier& childType) const;

    /** The whole skin tree (read it, never change it). */
    const juce::ValueTree& getTree() const noexcept { return tree; }

private:
    Skin();
    void loadDefaults();

    juce::ValueTree tree;

    JUCE_DECLARE_NON_COPYABLE (Skin)
};
