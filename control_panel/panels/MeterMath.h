#pragma once

#include "MeterUnitOption.h"

#include <juce_graphics/juce_graphics.h>

#include <functional>
#include <vector>

/** The arithmetic of the level meters, apart from any drawing so tests can check it as tables:
    meter words to normalised levels, levels to display values, readout texts, scale ends, scale
    labels and bar geometry. Pure functions, callable from any thread. */
class MeterMath
{
public:
    /** A normalised level (1.0 = full scale) and the value shown for it in an option's unit. */
    struct Level
    {
        float normalised = 0.0f;
        float display = 0.0f;
    };

    /** One scale label: its text, value, position (pixels from the bar's left edge) and width. */
    struct ScaleLabel
    {
        juce::String text;
        float value = 0.0f;
        float position = 0.0f;
        float width = 0.0f;
    };

    /** The channel count of the unit's meter buffers on each side. */
    static constexpr int maxChannels = 64;

    /** One unit in the last place above 2^-31: what a peak word is scaled by. */
    static constexpr float peakWordScale = 4.6566134e-10f;

    /** The gain compensation of a microphone gain (1 / gain). A gain of 0 or less, or one that is
        not finite (from the unit or from a file), counts as 1, so nothing ever divides by zero. */
    static float gainCompensationFor (double gain) noexcept;

    /** A gain compensation that is not a positive finite number counts as 1. */
    static float sanitiseGainCompensation (float gainCompensation) noexcept;

    /** The normalised level of a peak word. */
    static float peakLevel (juce::int32 word, float gainCompensation) noexcept;

    /** The normalised level of a mean-square word; a negative word reads as 0. */
    static float rmsLevel (juce::int64 word, float gainCompensation) noexcept;

    /** Whether a channel number indexes the 64-entry meter buffers. */
    static bool isMeterIndex (int channel) noexcept { return channel >= 0 && channel < maxChannels; }

    /** The display value of a normalised level in an option's unit. */
    static Level convert (const MeterUnitOption& option, float normalised) noexcept;

    /** The readout: "---" below 1e-5, else the display value with the option's decimals, then a
        blank and the option's label. */
    static juce::String formatReadout (const MeterUnitOption& option, const Level& level);

    /** The scale's top for a channel's meter maximum and full scale (linear values). */
    static float scaleTop (const MeterUnitOption& option, float meterMaximum, float fullScale,
                           float gainCompensation, float step) noexcept;

    /** The scale labels across a bar `barWidth` pixels wide from `bottom` to `top`; empty for a bar
        narrower than 65 pixels or an empty range. `measure` gives a text's width in pixels. */
    static std::vector<ScaleLabel> buildScaleLabels (int barWidth, float bottom, float top,
                                                     const std::function<float (const juce::String&)>& measure);

    /** A label value in the shortest general form (six significant digits, no trailing zeros). */
    static juce::String formatLabelValue (float value);

    /** Where a scale label is drawn in a meter `meterWidth` x `meterHeight` pixels with its bar at
        `bar`: centred on its position, as wide as measured, in a band 90 % of the meter's height.
        Empty when it is not drawn: its centre lies right of the bar's end, or the text would not
        fit between the meter's left and right edges (a label cut there reads as another number). */
    static juce::Rectangle<int> scaleLabelBox (const ScaleLabel& label, juce::Rectangle<int> bar, int meterWidth,
                                               int meterHeight) noexcept;

    /** The bar rectangle inside a meter of the given size. */
    static juce::Rectangle<int> barBounds (int width, int height, bool expanded) noexcept;

    /** The bar's length in pixels for a display value, 0 when below the scale's bottom. */
    static float barLength (float display, float bottom, float pixelsPerUnit) noexcept;
};
