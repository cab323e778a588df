#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A view that scrolls by the mouse wheel as every page of the unit panel does: up and down,
    and with Shift held (or by a sideways wheel) left and right. A wheel that cannot move the
    view that way goes on to the view around it, so a view that scrolls only sideways inside a
    page that scrolls down never takes the page's wheel. Message thread only. */
class WheelViewport : public juce::Viewport
{
public:
    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** Moves the view for a wheel event; false when it could not move (so the wheel goes on). */
    bool scrollByWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&);
};
