/*
 * Wraps a panel in a viewport and, on each resize, sizes it to fill the view less any scroll bars,
 * never below its minimum. The first constructor gives the panel to the viewport; the second
 * leaves it with its owner.
 */
#include "ScrollingPanel.h"

ScrollingPanel::ScrollingPanel (std::unique_ptr<juce::Component> panel, juce::Point<int> minimum)
    : minimumSize (minimum)
{
    setViewedComponent (panel.release(), true);
}

ScrollingPanel::ScrollingPanel (juce::Component& panel, juce::Point<int> minimum) : minimumSize (minimum)
{
    setViewedComponent (&panel, false);
}

juce::Point<int> ScrollingPanel::panelSize (juce::Point<int> view, juce::Point<int> minimum, int thickness)
{
    // A horizontal bar takes height from the view and may make a vertical one needed, which
    // takes width in turn.
    bool across = view.x < minimum.x;
    const bool down = view.y - (across ? thickness : 0) < minimum.y;
    // View 500 x 300, minimum 400 x 320, thickness 10: down is true since 300 < 320; across stays
    // false since 490 >= 400; the result is 490 x 320.
    across = view.x - (down ? thickness : 0) < minimum.x;
    const int width = view.x - (down ? thickness : 0);
    const int height = view.y - (across ? thickness : 0);
    // The panel never shrinks below its minimum; the scroll bars cover the excess.
    return { juce::jmax (width, minimum.x), juce::jmax (height, minimum.y) };
}

void ScrollingPanel::setMinimumSize (juce::Point<int> minimum)
{
    // An unchanged minimum skips the relayout.
    if (minimum == minimumSize)
        return;
    minimumSize = minimum;
    resized();
}

void ScrollingPanel::resized()
{
    if (auto* panel = getViewedComponent())
    {
        const auto size = panelSize ({ getWidth(), getHeight() }, minimumSize, getScrollBarThickness());
        panel->setSize (size.x, size.y);
    }
    // Runs after the panel is resized so the base viewport updates its scroll bars to the new
    // size.
    juce::Viewport::resized();
}
