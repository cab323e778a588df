#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <utility>

/** A view that scrolls by the mouse wheel as every page of the unit panel does: up and down,
    and with Shift held (or by a sideways wheel) left and right, wherever the pointer is. The
    controls in it never take the wheel, so turning it over a slider or a choice moves the page
    and changes no value. A wheel that cannot move the view that way goes on to the view around
    it, so a view that scrolls only sideways inside a page that scrolls down never takes the
    page's wheel.

    The keyboard too belongs to the page unless a control visibly holds it: a click on the
    page's background, a heading or a meter gives the keyboard to the view, whose arrow keys,
    Page Up/Down, Home and End scroll it (those a view cannot use go on to the view around it);
    a control that holds the keyboard (clicked, or reached by Tab) shows the look and feel's
    focus ring, and so does the view while it holds it. Message thread only. */
class WheelViewport : public juce::Viewport,
                      private juce::FocusChangeListener
{
public:
    WheelViewport();
    ~WheelViewport() override;

    void mouseWheelMove (const juce::MouseEvent&, const juce::MouseWheelDetails&) override;

    /** Up, Down, Page Up, Page Down, Home and End move the view up and down, Left and Right
        sideways, each only where the view scrolls that way; in a view that scrolls only
        sideways Page Up, Page Down, Home and End move it sideways. False otherwise, so the key
        goes on to the view around it. */
    bool keyPressed (const juce::KeyPress&) override;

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
        /** After the framework has given the keyboard for a click in the view: unless the
            control clicked (or one around it) holds it, the view takes it. The framework keeps it
            where it was for a click on something that takes no keys, or hands it to a control
            nearby that was not clicked (a slider's text box). */
        void mouseDown (const juce::MouseEvent&) override;

    private:
        WheelViewport& view;
    };

    /** Marks a control in the view that takes the keyboard for the focus ring. */
    void globalFocusChanged (juce::Component* focused) override;

    using Turn = std::pair<int, juce::Time>;
    static Turn turnOf (const juce::MouseEvent&);

    ControlWheelGuard guard { *this };
    // The component last clicked in the view, until the next change of the keyboard focus.
    juce::Component::SafePointer<juce::Component> lastClicked;
    // The last wheel turn that reached the view: a control that hears its own text box passes
    // one turn on twice (from the box, and as the box's listener), which moves the view once.
    Turn lastTurn { -1, {} };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (WheelViewport)
};
