#include "PanelSlider.h"

PanelSlider::PanelSlider (SliderStyle style, TextEntryBoxPosition textBoxPosition) : juce::Slider (style, textBoxPosition)
{
}

int PanelSlider::getTrackLength()
{
    // The framework's layout leaves out the text box and half a knob at each end.
    const auto track = getLookAndFeel().getSliderLayout (*this).sliderBounds;
    return juce::jmax (1, isVertical() ? track.getHeight() : track.getWidth());
}

double PanelSlider::getDraggedValue (double valueAtPress, double moved)
{
    if (getMaximum() <= getMinimum())
        return getMinimum();
    const auto proportion = valueToProportionOfLength (juce::jlimit (getMinimum(), getMaximum(), valueAtPress)) + moved / getTrackLength();
    return proportionOfLengthToValue (juce::jlimit (0.0, 1.0, proportion));
}

void PanelSlider::mouseDown (const juce::MouseEvent& e)
{
    press.reset();
    if (! isHorizontal() && ! isVertical())
    {
        juce::Slider::mouseDown (e);
        return;
    }
    // Only remembered: the framework's slider would set the value at the pointer (or the value
    // as it was, rounded to the interval) at once.
    if (isEnabled() && ! e.mods.isPopupMenu() && getMaximum() > getMinimum())
        press = Press { getValue(), e.getEventRelativeTo (this).position, false };
}

void PanelSlider::mouseDrag (const juce::MouseEvent& e)
{
    if (! isHorizontal() && ! isVertical())
    {
        juce::Slider::mouseDrag (e);
        return;
    }
    if (! press || ! isEnabled())
        return;
    // A hand that shakes a little while clicking does not drag.
    if (! press->dragging && ! e.source.hasMovedSignificantlySincePressed())
        return;
    press->dragging = true;

    const auto at = e.getEventRelativeTo (this).position;
    const double moved = isVertical() ? press->at.y - at.y : at.x - press->at.x;
    setValue (getDraggedValue (press->value, moved), juce::sendNotificationSync);
}

void PanelSlider::mouseUp (const juce::MouseEvent& e)
{
    if (! isHorizontal() && ! isVertical())
        juce::Slider::mouseUp (e);
    press.reset();
}
