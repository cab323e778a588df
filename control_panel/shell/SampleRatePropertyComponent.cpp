/*
 * Shows the session's sample rate as kHz text and repaints whenever the shared value changes.
 */
#include "SampleRatePropertyComponent.h"

#include <cmath>

SampleRatePropertyComponent::SampleRatePropertyComponent (const juce::String& name, const juce::Value& sampleRate)
    : juce::PropertyComponent (name, 25)
{
    // referTo shares the session's value source, so the session's changes reach valueChanged.
    rate.referTo (sampleRate);
    rate.addListener (this);
}

SampleRatePropertyComponent::~SampleRatePropertyComponent()
{
    rate.removeListener (this);
}

juce::String SampleRatePropertyComponent::formatSignificant (double x)
{
    if (x == 0.0)
        return "0.00";

    // d is the number of decimals that leaves three significant digits: 44.1 gives d = 1 and
    // "44.1", 0.5 gives d = 3 and "0.500", and 1234 gives d = -1, which rounds to 1230 with no
    // decimals.
    const int d = 3 - static_cast<int> (std::ceil (std::log10 (std::abs (x))));
    const double scale = std::pow (10.0, d);
    const double rounded = std::round (x * scale) / scale; // halves away from zero
    return juce::String (rounded, juce::jmax (d, 0));
}

juce::String SampleRatePropertyComponent::formatRate (double hertz)
{
    auto text = formatSignificant (hertz * 0.001);
    // Trims only after a dot, so 48000 goes from "48.0" to "48", while a text such as "100" keeps
    // its zeros.
    if (text.containsChar ('.'))
    {
        text = text.trimCharactersAtEnd ("0");
        text = text.trimCharactersAtEnd (".");
    }
    return text;
}

void SampleRatePropertyComponent::paint (juce::Graphics& g)
{
    auto& lf = getLookAndFeel();
    lf.drawPropertyComponentBackground (g, getWidth(), getHeight(), *this);
    lf.drawPropertyComponentLabel (g, getWidth(), getHeight(), *this);

    const auto area = lf.getPropertyComponentContentPosition (*this);
    g.setColour (findColour (juce::PropertyComponent::labelTextColourId));
    g.setFont (15.0f);
    // Dashes while the unit's rate is still being read.
    const auto value = rate.getValue();
    const auto text = value.isVoid() ? juce::String ("----") : formatRate (static_cast<double> (value)) + " kHz";
    g.drawText (text, area, juce::Justification::centredLeft, false);
}
