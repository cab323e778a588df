#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

/** A view that scrolls by the mouse wheel as every page of the unit panel does: up and down,
    and with Shift held (or by a sideways wheel) left and right, wherever the pointer is. The
    controls in it never take the wheel, so turning it over a slider or a choice moves the page
    and changes no value. A wheel that cannot move the view that way goes on to the view around
    it, so a view that scrolls only sideways inside a page that scrolls down never takes the
    page's wheel. Message thread only. */
class WheelViewport : public juce::Viewport
{
public:
    WheelViewport();
    ~WheelViewport() override;

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** Moves the view for a wheel event; false when it could not move (so the wheel goes on). */
    bool scrollByWheel (const juce::MouseEvent&, const juce::MouseWheelDetails&);

private:
    /** Keeps the wheel for the view over every control in it: turns off the wheel of each
        control that the pointer enters (a slider would change its value, a combo box its
        choice), and moves the view by a turn that went into a control and never came out to
        the view (a slider's text box keeps it). */
    class ControlWheelGuard : public juce::MouseListener
    {
    public:
        explicit ControlWheelGuard (WheelViewport& view) : view (view) {}
        void mouseEnter (const juce::MouseEvent&) override;
        void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    private:
        WheelViewport& view;
    };

    using Turn = std::pair<int, juce::Time>;
    static Turn turnOf (const juce::MouseEvent&);

    ControlWheelGuard guard { *this };
    // The last wheel turn that reached the view: a control that hears its own text box passes
    // one turn on twice (from the box, and as the box's listener), which moves the view once.
    Turn lastTurn { -1, {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WheelViewport)
};
