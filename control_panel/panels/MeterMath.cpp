/*
 * Holds the meter arithmetic as stateless functions. Peak and mean-square words become normalised
 * levels scaled by a gain compensation, convert turns them into an option's display value, and the
 * rest derive readouts, scale ends, scale labels and pixel geometry from those values.
 * MeterComponent calls convert on each reading, scaleTop and buildScaleLabels when the scale
 * changes, and barBounds and barLength for drawing.
 */
#include "MeterMath.h"

#include <cmath>
#include <cstdio>

float MeterMath::gainCompensationFor (double gain) noexcept
{
    if (! std::isfinite (gain) || gain <= 0.0)
        return 1.0f;

    // For example, a gain of 100 gives a compensation of 0.01.
    return sanitiseGainCompensation (static_cast<float> (1.0 / gain));
}

float MeterMath::sanitiseGainCompensation (float gainCompensation) noexcept
{
    return std::isfinite (gainCompensation) && gainCompensation > 0.0f ? gainCompensation : 1.0f;
}

float MeterMath::peakLevel (juce::int32 word, float gainCompensation) noexcept
{
    // The scale sits just above 2^-31, so the largest int32 word at compensation 1 gives about
    // 1.0.
    return (static_cast<float> (word) * gainCompensation) * peakWordScale;
}

float MeterMath::rmsLevel (juce::int64 word, float gainCompensation) noexcept
{
    if (word <= 0)
        return 0.0f;

    // The word is a mean square in units of 2^-63, and its square root is the normalised RMS; for
    // example, a word of 2^61 gives sqrt(0.25) = 0.5 before compensation.
    return static_cast<float> (std::sqrt (static_cast<double> (word) * std::ldexp (1.0, -63))) * gainCompensation;
}

MeterMath::Level MeterMath::convert (const MeterUnitOption& option, float normalised) noexcept
{
    float display = normalised * option.scale;

    if (option.isDecibel())
    {
        // For example, a level of 0.1 with scale 1 and offset 0 gives -20 dB; a level of 0 or
        // below gives -144 plus the offset.
        if (display > 0.0f)
            display = juce::jmax (20.0f * std::log10 (display), -144.0f) + option.offset;
        else
            display = -144.0f + option.offset;
    }

    return { normalised, display };
}

juce::String MeterMath::formatReadout (const MeterUnitOption& option, const Level& level)
{
    // Tested on the normalised level, not the display value, so silence reads "---" in every unit.
    const auto value = static_cast<double> (level.normalised) < 0.00001
                           ? juce::String ("---")
                           : juce::String (static_cast<double> (level.display), option.decimals);
    return value + " " + option.label;
}

float MeterMath::scaleTop (const MeterUnitOption& option, float meterMaximum, float fullScale,
                           float gainCompensation, float step) noexcept
{
    // For example, in decibels with scale 1 and offset 0, a maximum equal to full scale at
    // compensation 0.01 gives -40, already a whole step of 1.
    const float maxLevel = fullScale > 0.0f ? meterMaximum / fullScale * gainCompensation : 0.0f;
    const float maxDisplay = convert (option, maxLevel).display;
    const float top = step > 0.0f ? std::ceil (maxDisplay / step) * step : maxDisplay;
    // The top is never below the floor, so the scale's range is never negative.
    return juce::jmax (top, option.floor);
}

std::vector<MeterMath::ScaleLabel> MeterMath::buildScaleLabels (int barWidth, float bottom, float top,
                                                                const std::function<float (const juce::String&)>& measure)
{
    std::vector<ScaleLabel> labels;
    const int n = barWidth / 65;
    const double range = static_cast<double> (top) - static_cast<double> (bottom);

    if (n < 1 || ! (range > 0.0))
        return labels;

    // With x labels per unit, its leading digit d picks a step of 1, 0.5, 0.25, 0.2 or 0.1 times a
    // power of ten; for example, 300 pixels over -60 to 0 gives n 4, x 0.067, d 6 and a step of
    // 10.
    static constexpr double table[] = { 1, 1, 2, 4, 4, 5, 10, 10, 10, 10, 10 };
    const double x = n / range;
    const double e = std::floor (std::log10 (x));
    const auto d = juce::jlimit (0, 10, static_cast<int> (std::floor (x / std::pow (10.0, e))));
    const double step = 1.0 / (std::pow (10.0, e) * table[d]);

    // The first label is the step multiple nearest the bottom, so it can sit slightly left of the
    // bar's edge.
    double v = step * std::nearbyint (bottom / step);
    double position = (v - bottom) / range * barWidth;
    const double advance = barWidth * step / range;

    // A step too fine for the bar would make thousands of labels: the bar has at most n of them.
    for (int guard = 0; v < top && guard < 4 * n + 4; ++guard)
    {
        const auto text = formatLabelValue (static_cast<float> (v));
        labels.push_back ({ text, static_cast<float> (v), static_cast<float> (position), measure (text) });
        v += step;
        position += advance;
    }

    // The top always ends the list at the position after the last step: in the example -60 to -10
    // fall at 0 to 250 pixels, then 0 at 300.
    const auto text = formatLabelValue (top);
    labels.push_back ({ text, top, static_cast<float> (position), measure (text) });
    return labels;
}

juce::String MeterMath::formatLabelValue (float value)
{
    char buffer[32];
    std::snprintf (buffer, sizeof (buffer), "%g", static_cast<double> (value));
    juce::String text (buffer);
    // %g prints negative zero as "-0", which is shown as "0".
    return text == "-0" ? juce::String ("0") : text;
}

juce::Rectangle<int> MeterMath::scaleLabelBox (const ScaleLabel& label, juce::Rectangle<int> bar, int meterWidth,
                                               int meterHeight) noexcept
{
    const float centre = static_cast<float> (bar.getX()) + label.position;
    const float left = centre - label.width * 0.5f;
    if (centre > static_cast<float> (bar.getRight()) || left < 0.0f || left + label.width > static_cast<float> (meterWidth))
        return {};

    // The band is 90 % of the meter's height, centred vertically.
    const int bandHeight = juce::roundToInt (static_cast<float> (meterHeight) * 0.9f);
    const int x = juce::roundToInt (left);
    // One extra pixel for the rounded-up width, clamped at the meter's right edge.
    const int w = juce::jmin (juce::roundToInt (std::ceil (label.width)) + 1, meterWidth - x);
    return { x, (meterHeight - bandHeight) / 2, w, bandHeight };
}

juce::Rectangle<int> MeterMath::barBounds (int width, int height, bool expanded) noexcept
{
    // A collapsed meter uses 3-pixel margins top and bottom instead of 4.
    const int y = expanded ? 4 : 3;
    const int w = width > 36 ? width - 36 : 0;
    const int h = juce::jmax (0, height - (expanded ? 8 : 6));
    return { 18, y, w, h };
}

float MeterMath::barLength (float display, float bottom, float pixelsPerUnit) noexcept
{
    // A NaN display fails this test too and gives 0.
    if (! (display >= bottom))
        return 0.0f;

    return juce::jmax (0.0f, (display - bottom) * pixelsPerUnit);
}
