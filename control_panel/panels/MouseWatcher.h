#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** Tells whether the mouse is over a component or any of its children, for hover highlights;
    a 100 ms timer clears the flag when an exit event never comes. Message thread only. */
class MouseWatcher : private juce::MouseListener, private juce::Timer
{
public:
    explicit MouseWatcher (juce::Component& watched);
    ~MouseWatcher() override;

    bool isHovering() const noexcept { return hovering; }

private:
    void mouseEnter (const juce::MouseEvent&) override;
    void mouseExit (const juce::MouseEvent&) override;
    void timerCallback() override;
    void setHovering (bool shouldHover);

    juce::Component::SafePointer<juce::Component> component;
    bool hovering = false;
};
