/*
 * Pins the exact strings that the sample rate row's two static formatters return for a fixed set
 * of inputs, printing the input whenever a case fails.
 */
#include "SampleRatePropertyComponent.h"

#include <gtest/gtest.h>

TEST (SampleRateRow, SignificantDigitsAndKilohertzText)
{
    struct Case
    {
        double x;
        const char* text;
    };
    const Case significant[] = { { 48.0, "48.0" }, { 1.0, "1.000" }, { 192.0, "192" }, { 0.5, "0.500" }, { 0.0, "0.00" }, { 44.1, "44.1" }, { 176.4, "176" }, { 100.0, "100.0" } };
    for (const auto& c : significant)
        EXPECT_EQ (SampleRatePropertyComponent::formatSignificant (c.x), juce::String (c.text)) << c.x;

    // Rates are given in hertz and come back as kilohertz text, so 44100 gives "44.1" and 176400
    // gives "176".
    const Case rates[] = { { 48000, "48" }, { 44100, "44.1" }, { 192000, "192" }, { 176400, "176" }, { 100000, "100" }, { 96000, "96" }, { 0, "0" } };
    for (const auto& c : rates)
        EXPECT_EQ (SampleRatePropertyComponent::formatRate (c.x), juce::String (c.text)) << c.x;
}
