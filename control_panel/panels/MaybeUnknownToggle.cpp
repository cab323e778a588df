#include "MaybeUnknownToggle.h"

void MaybeUnknownToggle::setUnknown (bool shouldShowUnknown)
{
    if (unknown == shouldShowUnknown)
        return;
    unknown = shouldShowUnknown;
    repaint();
}

void MaybeUnknownToggle::paintButton (juce::Graphics& g, bool highlighted, bool down)
{
    if (! unknown)
        return juce::ToggleButton::paintButton (g, highlighted, down);

    g.setColour (findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    g.setFont (juce::jmin (15.0f, (float) getHeight() * 0.75f));
    g.drawText (unknownText, getLocalBounds().withTrimmedLeft (4), juce::Justification::centredLeft, false);
}
