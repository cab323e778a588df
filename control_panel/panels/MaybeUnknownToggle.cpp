/*
 * Draws a toggle as unknown when its flag is set: paintButton then draws dashes and the button
 * text in place of the framework's tick box. setUnknown only repaints, because the toggle state is
 * left untouched and the flag alone decides what is drawn.
 */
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

    // The dashes take the tick box's place; the setting's name stays beside them.
    const auto fontSize = juce::jmin (15.0f, (float) getHeight() * 0.75f);
    const auto tickWidth = fontSize * 1.1f;
    g.setColour (findColour (juce::ToggleButton::textColourId).withMultipliedAlpha (isEnabled() ? 1.0f : 0.5f));
    g.setFont (fontSize);
    const auto dashes = getLocalBounds().toFloat().withTrimmedLeft (4.0f).withWidth (tickWidth + 6.0f);
    g.drawFittedText ("--", dashes.toNearestInt(), juce::Justification::centred, 1, 1.0f);
    // The text starts 10 pixels right of the tick width; for example, a height of 16 gives font 12
    // and tick width 13.2, so the dashes span about 4 to 23 and the name starts at 23.
    const int textX = juce::roundToInt (tickWidth) + 10;
    g.drawFittedText (getButtonText(), textX, 0, getWidth() - textX - 2, getHeight(), juce::Justification::centredLeft, 10);
}
