/*
 * Draws the open/close button as a chevron at most 8 by 5 px, centred in the button and stroked 2
 * px wide with mitred corners. Its toggle state alone picks the direction: on points down, off
 * points right.
 */
#include "ExpandButton.h"

#include "Skin.h"

ExpandButton::ExpandButton() : juce::Button ("ExpandButton")
{
    // Each click flips the toggle state, which paintButton reads on every repaint, so the owner
    // only has to read getToggleState.
    setClickingTogglesState (true);
}

void ExpandButton::paintButton (juce::Graphics& g, bool isMouseOver, bool)
{
    auto colour = juce::Colours::white;
    // The skin's colour is used only when both names are set; if either is empty the chevron stays
    // white.
    if (skinChild.isNotEmpty() && skinProperty.isNotEmpty())
        colour = Skin::getInstance().getColour (juce::Identifier (skinChild), juce::Identifier (skinProperty));

    const auto bounds = getLocalBounds().toFloat();
    // Clamping to the bounds keeps the chevron inside a button smaller than 8 by 5 px.
    const float w = juce::jmin (8.0f, bounds.getWidth()), h = juce::jmin (5.0f, bounds.getHeight());
    const auto centre = bounds.getCentre();

    juce::Path chevron;
    chevron.startNewSubPath (centre.x - w * 0.5f, centre.y - h * 0.5f);
    chevron.lineTo (centre.x, centre.y + h * 0.5f);
    chevron.lineTo (centre.x + w * 0.5f, centre.y - h * 0.5f);

    // Drawn pointing down at angle pi; a quarter turn less points it right.
    const float angle = baseAngle + (getToggleState() ? 0.0f : -juce::MathConstants<float>::halfPi);
    chevron.applyTransform (juce::AffineTransform::rotation (angle, centre.x, centre.y));

    g.setColour (colour);
    g.strokePath (chevron, juce::PathStrokeType (2.0f, juce::PathStrokeType::mitered));

    // Hovering adds a 1 px outline around the whole button.
    if (isMouseOver)
        g.drawRect (getLocalBounds(), 1);
}
