#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A two-sided switch drawn as a short track with a knob, its two texts beside it; off means the
    left side is active, on the right side. Message thread only. */
class HorizontalToggle : public juce::ToggleButton
{
public:
    HorizontalToggle (juce::String leftText, juce::String rightText);

    const juce::String& getLeftText() const noexcept { return leftText; }
    const juce::String& getRightText() const noexcept { return rightText; }

    /** The track's length in pixels; the knob sits on its left end when off, its right end when on. */
    static constexpr int trackLength = 25;

    /** A position that is not known shows no knob and neither side active. */
    void setUnknown (bool shouldShowUnknown);
    bool isUnknown() const noexcept { return unknown; }

    void paintButton (juce::Graphics&, bool isMouseOver, bool isButtonDown) override;

private:
    juce::String leftText, rightText;
    bool unknown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (HorizontalToggle)
};
