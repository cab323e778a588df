#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The chevron button at a channel group's top left that opens and closes the group: pointing
    right when closed, down when open. Message thread only. */
class ExpandButton : public juce::Button
{
public:
    ExpandButton();

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

private:
    float baseAngle = 0.0f;
    juce::String skinChild, skinProperty; // empty: the chevron is opaque white
};
