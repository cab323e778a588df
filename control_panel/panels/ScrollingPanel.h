#pragma once

#include "WheelViewport.h"

#include <memory>

/** A tab's panel in a view that scrolls: the panel fills the view, but never gets smaller than
    its minimum size, so a window smaller than the panel shows scroll bars instead of cutting it.
    Message thread only. */
class ScrollingPanel : public WheelViewport
{
public:
    /** Owns the panel. */
    ScrollingPanel (std::unique_ptr<juce::Component> panel, juce::Point<int> minimumSize);

    /** Shows a panel that someone else owns and that outlives this view. */
    ScrollingPanel (juce::Component& panel, juce::Point<int> minimumSize);

    juce::Component* getPanel() const { return getViewedComponent(); }

    /** For a panel whose minimum changes (e.g. as rows are added); lays the panel out again. */
    void setMinimumSize (juce::Point<int> minimumSize);

    void resized() override;

    /** The panel's size in a view of that size: the view's, less a scroll bar's thickness where
        the other direction scrolls, and at least the minimum. */
    static juce::Point<int> panelSize (juce::Point<int> viewSize, juce::Point<int> minimumSize, int scrollBarThickness);

private:
    juce::Point<int> minimumSize;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ScrollingPanel)
};
