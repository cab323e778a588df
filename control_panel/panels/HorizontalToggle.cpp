/*
 * Paints the two-sided switch centred in the button: a rounded track trackLength px long, a knob
 * on one end, and the two texts in the space left beside it, bold, with only the active side
 * white.
 */
#include "HorizontalToggle.h"

HorizontalToggle::HorizontalToggle (juce::String left, juce::String right)
    : leftText (std::move (left)), rightText (std::move (right))
{
}

void HorizontalToggle::paintButton (juce::Graphics& g, bool, bool)
{
    const int w = getWidth(), h = getHeight();
    // With w = 100, the track runs from 37.5 to 62.5; the knob's centre is on one of these ends.
    const float trackLeft = static_cast<float> (w - trackLength) / 2.0f;
    const float trackRight = static_cast<float> (w + trackLength) / 2.0f;
    const float centreY = static_cast<float> (h) / 2.0f;

    juce::Path track;
    track.startNewSubPath (trackLeft, centreY);
    track.lineTo (trackRight, centreY);
    g.setColour (findColour (juce::Slider::trackColourId));
    // The track is a quarter of the height thick, for example 5 px in a 20 px high button.
    g.strokePath (track, juce::PathStrokeType (static_cast<float> (h) / 4.0f, juce::PathStrokeType::curved,
                                               juce::PathStrokeType::rounded));

    const bool on = getToggleState();
    // The knob is half the height but no more than 12 px across: 10 px at h = 20, 12 px from h =
    // 24.
    const float knob = static_cast<float> (juce::jmin (h / 2, 12));
    g.setColour (findColour (juce::Slider::thumbColourId));
    if (! unknown)
        g.fillEllipse ((on ? trackRight : trackLeft) - knob / 2.0f, centreY - knob / 2.0f, knob, knob);

    const juce::Colour active (juce::Colours::white), inactive (juce::Colour::fromRGB (153, 153, 153));
    // Each text gets the space beside the track less a 10 px gap: with w = 100, (100 - 25) / 2 -
    // 10 = 27 px.
    const int sideWidth = (w - trackLength) / 2 - 10;
    g.setFont (g.getCurrentFont().boldened());
    // Left is active only when off and known, right only when on and known; unknown greys both
    // sides.
    g.setColour (on || unknown ? inactive : active);
    g.drawText (leftText, 0, 0, sideWidth, h, juce::Justification::centredRight, true);
    g.setColour (on && ! unknown ? active : inactive);
    g.drawText (rightText, (w + trackLength) / 2 + 10, 0, sideWidth, h, juce::Justification::centredLeft, true);
}

void HorizontalToggle::setUnknown (bool shouldShowUnknown)
{
    // An unchanged state skips the repaint.
    if (unknown == shouldShowUnknown)
        return;
    unknown = shouldShowUnknown;
    repaint();
}
