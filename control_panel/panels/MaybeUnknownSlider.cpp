/*
 * Shows a setting as unknown by swapping both the text box and the drawing on one flag:
 * getTextFromValue gives the unknown text, and paint draws the bare track, so setUnknown refreshes
 * both.
 */
#include "MaybeUnknownSlider.h"

#include "MaybeUnknownToggle.h"

void MaybeUnknownSlider::setUnknown (bool shouldShowUnknown)
{
    if (unknown == shouldShowUnknown)
        return;
    unknown = shouldShowUnknown;
    // updateText calls getTextFromValue again, so the box turns to "----" or back to the value
    // without the value changing.
    updateText();
    repaint();
}

juce::String MaybeUnknownSlider::getTextFromValue (double value)
{
    return unknown ? juce::String (MaybeUnknownToggle::unknownText) : getKnownText (value);
}

void MaybeUnknownSlider::paint (juce::Graphics& g)
{
    if (! unknown)
        return juce::Slider::paint (g);

    // The track alone: a thumb anywhere on it would show a value.
    const auto track = getLookAndFeel().getSliderLayout (*this).sliderBounds.toFloat();
    const float thickness = 4.0f;
    g.setColour (findColour (juce::Slider::backgroundColourId));
    g.fillRoundedRectangle (track.withSizeKeepingCentre (track.getWidth(), thickness), thickness / 2.0f);
}
