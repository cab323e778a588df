/*
 * Checks the meter arithmetic and the channel-group table through their public functions, with one
 * table of cases per test. Three full scales stand for the kinds of input. Each readout case picks
 * a unit option by its label through optionLabelled, turns raw peak or mean-square words into a
 * level, converts that level and formats the readout. Further tests cover the decibel floor, gain
 * compensation, the meter index range, scale tops, scale labels with their positions and boxes,
 * bar geometry, and what getChannelGroupSpecs returns for each module type code. Label widths come
 * from width7, a fixed 7 pixels per character, so every expected position and box can be worked
 * out by hand.
 */
#include "ChannelGroupSpec.h"
#include "MeterMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>

namespace
{
// The full scales of the three kinds of meter: a voltage, a current and a unitless digital one.
// getOptionsFor chooses the units it offers from each one's unit.
const PhysicalScalar<float> micFullScale (8.75f, PhysicalUnit::volts);
const PhysicalScalar<float> currentFullScale (8.75f, PhysicalUnit::amperes);
const PhysicalScalar<float> digitalFullScale (1.0f, PhysicalUnit::none);

// Returns the first option of the given full scale whose label matches. A missing label is
// recorded as a non-fatal failure and a default-constructed option is returned, so the remaining
// checks still run and fail on their own.
MeterUnitOption optionLabelled (const PhysicalScalar<float>& fullScale, const juce::String& label)
{
    for (const auto& option : MeterUnitOption::getOptionsFor (fullScale))
        if (option.label == label)
            return option;
    ADD_FAILURE() << "no option " << label;
    return {};
}

// Measures text at 7 pixels per character, so "-50" is 21 wide and "0" is 7, and label boxes have
// exact expected sizes.
float width7 (const juce::String& text) { return 7.0f * static_cast<float> (text.length()); }
} // namespace

// Each kind offers its labels in a fixed order, and the ids run on from a base for each kind
// (10000, 20000, 30000), so the order of a list shows in its ids as well.
TEST (MeterUnitOptions, EachKindOffersItsUnitsFirstOneDefault)
{
    struct Case
    {
        PhysicalScalar<float> fullScale;
        std::vector<const char*> labels;
        std::vector<int> ids;
    };
    const Case cases[] = {
        { micFullScale, { "V", "dBV", "dBu", "dBFS" }, { 10000, 10001, 10002, 10003 } },
        { currentFullScale, { "mA" }, { 20000 } },
        { digitalFullScale, { "dBFS", "%" }, { 30000, 30001 } },
    };

    for (const auto& c : cases)
    {
        const auto options = MeterUnitOption::getOptionsFor (c.fullScale);
        ASSERT_EQ (options.size(), c.labels.size());
        for (size_t i = 0; i < options.size(); ++i)
        {
            EXPECT_EQ (options[i].label, juce::String (c.labels[i]));
            EXPECT_EQ (options[i].id, c.ids[i]);
        }
    }

    const auto dBu = optionLabelled (micFullScale, "dBu");
    // The dBu option expresses full scale in units of the 0.775 V dBu reference: 8.75 / 0.775 ≈
    // 11.29, and 20·log10 of that is the 21.05 dBu that full scale reads in the next test.
    EXPECT_FLOAT_EQ (dBu.scale, 8.75f / 0.775f);
    // Milliamperes show three decimals and scale amperes by 1000, so 8.75 A becomes 8750 mA.
    EXPECT_EQ (optionLabelled (currentFullScale, "mA").decimals, 3);
    EXPECT_FLOAT_EQ (optionLabelled (currentFullScale, "mA").scale, 8750.0f);
}

// The expected readouts fit peak words read against 2^31 and mean squares read against 2^63. For
// example, 0x40000000 gives half of full scale, which reads 4.38 V or 50.0 %, and a mean square of
// 2^62 gives 1/√2 of it, 8.75 × 0.7071 = 6.19 V.
TEST (MeterMath, PeakAndMeanSquareWordsGiveTheReadoutInEveryUnit)
{
    struct Case
    {
        PhysicalScalar<float> fullScale;
        const char* label;
        juce::int32 peak;
        juce::int64 meanSquare; // -1: peak mode
        float gainCompensation;
        const char* readout;
    };
    // A mean square of 2^62 is 1/√2 of full scale, -3.01 dB, which the dBFS option's +3 dB offset
    // turns into -0.01 dBFS. A quarter of it, 2^60, is √(1/8) of full scale: -9.03 + 3 = -6.03
    // dBFS.
    const juce::int64 twoTo62 = juce::int64 (1) << 62;
    // A full-scale peak of 0x7fffffff reads 8.75 V, 20·log10(8.75) = 18.84 dBV and 0 + 3 = 3.00
    // dBFS. Gain compensation scales the level first, so 8.75 × 0.1 = 0.875 shows as 0.88 V. Zero,
    // negative and sub-1e-5 levels show dashes; 21474 / 2^31 lies just under 1e-5 and 21475 / 2^31
    // just over it.
    const Case cases[] = {
        { micFullScale, "V", 0x7fffffff, -1, 1.0f, "8.75 V" },
        { micFullScale, "dBV", 0x7fffffff, -1, 1.0f, "18.84 dBV" },
        { micFullScale, "dBu", 0x7fffffff, -1, 1.0f, "21.05 dBu" },
        { micFullScale, "dBFS", 0x7fffffff, -1, 1.0f, "3.00 dBFS" },
        { micFullScale, "V", 0x40000000, -1, 1.0f, "4.38 V" },
        { micFullScale, "V", 0x7fffffff, -1, 0.1f, "0.88 V" },
        { micFullScale, "V", 0x7fffffff, -1, 0.01f, "0.09 V" },
        { micFullScale, "V", 0, -1, 1.0f, "--- V" },
        { micFullScale, "dBV", 0, -1, 1.0f, "--- dBV" },
        { micFullScale, "V", 21474, -1, 1.0f, "--- V" },  // just below 1e-5 of full scale
        { micFullScale, "V", 21475, -1, 1.0f, "0.00 V" }, // at 1e-5
        { micFullScale, "dBFS", 0, twoTo62, 1.0f, "-0.01 dBFS" },
        { micFullScale, "V", 0, twoTo62, 1.0f, "6.19 V" },
        { micFullScale, "V", 0, twoTo62, 0.1f, "0.62 V" },
        { currentFullScale, "mA", 0x7fffffff, -1, 1.0f, "8750.001 mA" },
        { digitalFullScale, "%", 0x40000000, -1, 1.0f, "50.0 %" },
        { digitalFullScale, "dBFS", 0x40000000, -1, 1.0f, "-3.02 dBFS" },
        { digitalFullScale, "dBFS", 0, twoTo62 / 4, 1.0f, "-6.03 dBFS" },
        { digitalFullScale, "%", 0, -5, 1.0f, "--- %" }, // a negative mean square reads 0
        { digitalFullScale, "%", 0, std::numeric_limits<juce::int64>::min(), 1.0f, "--- %" },
    };

    for (const auto& c : cases)
    {
        const auto option = optionLabelled (c.fullScale, c.label);
        // A mean square of exactly -1 selects the peak path. Every other value, other negative
        // ones included, goes through rmsLevel.
        const float level = c.meanSquare == -1 ? MeterMath::peakLevel (c.peak, c.gainCompensation)
                                               : MeterMath::rmsLevel (c.meanSquare, c.gainCompensation);
        // The readout passes through convert and then formatReadout, so each row checks the whole
        // path from raw words to text.
        EXPECT_EQ (MeterMath::formatReadout (option, MeterMath::convert (option, level)), juce::String (c.readout))
            << c.label << " peak " << c.peak << " ms " << c.meanSquare;
    }
}

// Decibel conversion clamps at -144 dB plus the option's offset. The dBFS option adds 3, so zero,
// negative and tiny levels (1e-10 would be -200 dB) all give -141, while dBV has no offset and
// stops at -144.
TEST (MeterMath, DecibelsOfSilenceStopAtMinus144PlusOffset)
{
    const auto dBFS = optionLabelled (digitalFullScale, "dBFS");
    EXPECT_FLOAT_EQ (MeterMath::convert (dBFS, 0.0f).display, -141.0f);
    EXPECT_FLOAT_EQ (MeterMath::convert (dBFS, -1.0f).display, -141.0f);
    EXPECT_FLOAT_EQ (MeterMath::convert (dBFS, 1e-10f).display, -141.0f);
    EXPECT_FLOAT_EQ (MeterMath::convert (optionLabelled (micFullScale, "dBV"), 0.0f).display, -144.0f);
}

// gainCompensationFor gives 1/gain for a positive finite gain, so 10 gives 0.1 and 100 gives 0.01.
// It gives 1 for zero, negative, NaN and infinite gains, so none of these yields a zero or
// non-finite factor.
TEST (MeterMath, GainCompensationNeverDividesByZero)
{
    struct Case
    {
        double gain;
        float compensation;
    };
    const Case cases[] = { { 1, 1.0f }, { 10, 0.1f }, { 100, 0.01f }, { 0, 1.0f }, { -10, 1.0f }, { std::numeric_limits<double>::quiet_NaN(), 1.0f }, { std::numeric_limits<double>::infinity(), 1.0f } };
    for (const auto& c : cases)
        EXPECT_FLOAT_EQ (MeterMath::gainCompensationFor (c.gain), c.compensation) << c.gain;

    // sanitiseGainCompensation maps a zero or infinite compensation back to 1.
    EXPECT_FLOAT_EQ (MeterMath::sanitiseGainCompensation (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (MeterMath::sanitiseGainCompensation (std::numeric_limits<float>::infinity()), 1.0f);
}

TEST (MeterMath, MeterIndexStaysInsideTheBuffers)
{
    // Indices 0 through 63 are accepted; 64 and -1 are not.
    EXPECT_TRUE (MeterMath::isMeterIndex (0));
    EXPECT_TRUE (MeterMath::isMeterIndex (63));
    EXPECT_FALSE (MeterMath::isMeterIndex (64));
    EXPECT_FALSE (MeterMath::isMeterIndex (-1));
}

// scaleTop takes meterMax with the full scale and gain compensation into the option's unit and
// rounds up to a multiple of step. For dBV, 20·log10(9) = 19.08 rounds up to 20; mic dBFS gives
// 20·log10(9 / 8.75) + 3 = 3.24, which rounds up to 4. A compensation of 0.1 gives 0.9 V, which
// rounds to 1, and 1e-9 would give about -161 dBV, so the -90 floor is returned.
TEST (MeterMath, ScaleTops)
{
    struct Case
    {
        PhysicalScalar<float> fullScale;
        float meterMax;
        const char* label;
        float gainCompensation, step, top;
    };
    const Case cases[] = {
        { micFullScale, 9.0f, "V", 1.0f, 1.0f, 10.0f }, // 9 / 8.75 x 8.75 comes out above 9
        { micFullScale, 9.0f, "V", 0.1f, 1.0f, 1.0f },
        { micFullScale, 9.0f, "V", 0.01f, 0.1f, 0.1f },
        { micFullScale, 9.0f, "dBV", 1.0f, 1.0f, 20.0f },
        { micFullScale, 9.0f, "dBFS", 1.0f, 2.0f, 4.0f },
        { digitalFullScale, 1.0f, "dBFS", 1.0f, 2.0f, 4.0f },
        { digitalFullScale, 1.0f, "%", 1.0f, 2.0f, 100.0f },
        { currentFullScale, 2.0f, "mA", 1.0f, 2.0f, 2000.0f },
        { micFullScale, 9.0f, "dBV", 1e-9f, 1.0f, -90.0f }, // never below the floor
    };

    for (const auto& c : cases)
    {
        const auto option = optionLabelled (c.fullScale, c.label);
        EXPECT_FLOAT_EQ (MeterMath::scaleTop (option, c.meterMax, c.fullScale.getDisplayValue(), c.gainCompensation, c.step),
                         c.top)
            << c.label << " gc " << c.gainCompensation;
    }
}

TEST (MeterMath, ScaleLabelsAndTheirPositions)
{
    struct Case
    {
        int width;
        float bottom, top;
        std::vector<const char*> texts;
        std::vector<float> positions;
    };
    // A value below bottom gets a negative position: at 130 px, -100 lies at -10 × 1.383 = -13.83.
    // A 64-pixel bar gets no labels, and neither does a zero span such as 5..5.
    const Case cases[] = {
        { 650, 0.0f, 10.0f, { "0", "1", "2", "3", "4", "5", "6", "7", "8", "9", "10" }, { 0, 65, 130, 195, 260, 325, 390, 455, 520, 585, 650 } },
        { 260, 0.0f, 10.0f, { "0", "2.5", "5", "7.5", "10" }, { 0, 65, 130, 195, 260 } },
        // -90 with a step of 20 starts at -80 (halves to even); the top's label takes the
        // position reached after the last step, beyond the bar, where painting skips it.
        { 325, -90.0f, 4.0f, { "-80", "-60", "-40", "-20", "0", "4" }, { 34.5745f, 103.723f, 172.872f, 242.021f, 311.17f, 380.319f } },
        { 130, -90.0f, 4.0f, { "-100", "-50", "0", "4" }, { -13.8298f, 55.3191f, 124.468f, 193.617f } },
        // 0.1 in single precision lies above the stepped 0.1, so both show.
        { 300, 0.0f, 0.1f, { "0", "0.025", "0.05", "0.075", "0.1", "0.1" }, { 0, 75, 150, 225, 300, 375 } },
        { 64, 0.0f, 10.0f, {}, {} },
        { 650, 5.0f, 5.0f, {}, {} },
    };

    for (const auto& c : cases)
    {
        const auto labels = MeterMath::buildScaleLabels (c.width, c.bottom, c.top, width7);
        ASSERT_EQ (labels.size(), c.texts.size()) << c.width << " " << c.bottom << ".." << c.top;
        for (size_t i = 0; i < labels.size(); ++i)
        {
            EXPECT_EQ (labels[i].text, juce::String (c.texts[i]));
            EXPECT_NEAR (labels[i].position, c.positions[i], 0.01f) << labels[i].text;
            // Each label carries its measured width, which scaleLabelBox uses to centre the text.
            EXPECT_FLOAT_EQ (labels[i].width, width7 (labels[i].text));
        }
    }
}

// A label is drawn only where the whole text fits inside the meter: the "-100" that a dBFS scale
// starts with lies mostly left of it and would show as a stray "00".
TEST (MeterMath, ScaleLabelBoxesFitInsideTheMeter)
{
    // barBounds keeps 18 px clear on each side, so a 166-pixel meter has a 130-pixel bar. With 94
    // units across it, the labels step by 50, as in the 130-pixel case of the previous test.
    const int width = 166, height = 18;
    const auto bar = MeterMath::barBounds (width, height, true); // x 18 .. 148
    const auto labels = MeterMath::buildScaleLabels (bar.getWidth(), -90.0f, 4.0f, width7);
    ASSERT_EQ (labels.size(), 4u);
    EXPECT_EQ (labels[0].text, "-100");
    EXPECT_TRUE (MeterMath::scaleLabelBox (labels[0], bar, width, height).isEmpty());
    // The "-50" label is centred near 18 + 55.32 = 73.3 px, and its box takes the meter's height
    // less one pixel above and below.
    EXPECT_EQ (MeterMath::scaleLabelBox (labels[1], bar, width, height), juce::Rectangle<int> (63, 1, 22, 16)); // "-50"
    EXPECT_EQ (MeterMath::scaleLabelBox (labels[2], bar, width, height), juce::Rectangle<int> (139, 1, 8, 16)); // "0"
    // "4" is centred at 18 + 193.6 = 211.6, past the bar's right end at 148.
    EXPECT_TRUE (MeterMath::scaleLabelBox (labels[3], bar, width, height).isEmpty());                           // centre right of the bar

    struct Case
    {
        float position, textWidth;
        bool drawn;
    };
    // Positions are relative to the bar's left edge at 18, so -18 puts the centre on the meter's
    // left edge. With the centre at 8, a 16-wide text starts exactly at 0 and a 17-wide one at
    // -0.5. At 130 the centre is the bar's end, 148, and a 36-wide text then reaches exactly to
    // the meter's right edge at 166.
    const Case cases[] = {
        { -18.0f, 0.0f, true },   // at the meter's left edge
        { -10.0f, 16.0f, true },  // touches the left edge
        { -10.0f, 17.0f, false }, // one pixel over it
        { 130.0f, 36.0f, true },  // centred on the bar's end, touches the right edge
        { 130.0f, 37.0f, false }, // over the right edge
        { 130.5f, 2.0f, false },  // centre right of the bar's end
    };
    for (const auto& c : cases)
    {
        const MeterMath::ScaleLabel label { "x", 0.0f, c.position, c.textWidth };
        const auto box = MeterMath::scaleLabelBox (label, bar, width, height);
        EXPECT_EQ (! box.isEmpty(), c.drawn) << c.position << " " << c.textWidth;
        if (! box.isEmpty())
        {
            EXPECT_GE (box.getX(), 0);
            EXPECT_LE (box.getRight(), width);
        }
    }
}

TEST (MeterMath, BarGeometry)
{
    // Both kinds keep 18 px on each side. A height of 18 with a scale gives a 10-pixel bar at y 4,
    // and a height of 10 without one gives 4 pixels at y 3. A 36 × 4 meter collapses to an empty
    // bar rather than a negative size.
    EXPECT_EQ (MeterMath::barBounds (200, 18, true), juce::Rectangle<int> (18, 4, 164, 10));
    EXPECT_EQ (MeterMath::barBounds (200, 10, false), juce::Rectangle<int> (18, 3, 164, 4));
    EXPECT_EQ (MeterMath::barBounds (36, 4, true), juce::Rectangle<int> (18, 4, 0, 0));
    // barLength multiplies the distance above bottom by the pixels per unit: (3 - (-90)) × 2 =
    // 186. A value below bottom gives 0, not a negative length.
    EXPECT_FLOAT_EQ (MeterMath::barLength (3.0f, -90.0f, 2.0f), 186.0f);
    EXPECT_FLOAT_EQ (MeterMath::barLength (-100.0f, -90.0f, 2.0f), 0.0f);
}

// The pair holds output groups first and input groups second. countChannels adds up their
// channels, and the number of input runs is the number of input groups. Codes 0 and 7 give no
// groups at all.
TEST (ChannelGroupSpecs, TableByModuleTypeCode)
{
    struct Case
    {
        int code;
        int outputs, inputs;
        size_t inputRuns;
    };
    const Case cases[] = { { 0, 0, 0, 0 }, { 7, 0, 0, 0 }, { 1, 2, 4, 1 }, { 8, 2, 4, 1 }, { 2, 2, 4, 3 }, { 12, 2, 4, 3 }, { 3, 10, 10, 1 }, { 4, 2, 4, 1 }, { 13, 2, 4, 1 }, { 5, 10, 10, 1 }, { 11, 10, 10, 1 }, { 9, 2, 4, 3 }, { 10, 2, 2, 1 }, { 15, 2, 4, 1 } };
    for (const auto& c : cases)
    {
        const auto specs = getChannelGroupSpecs (c.code);
        EXPECT_EQ (countChannels (specs.first), c.outputs) << c.code;
        EXPECT_EQ (countChannels (specs.second), c.inputs) << c.code;
        EXPECT_EQ (specs.second.size(), c.inputRuns) << c.code;
    }

    // Here the second input group holds one channel with a full scale of 3·√2 ≈ 4.2426, and the
    // third carries a current range with a meter maximum of 0.18.
    const auto h = getChannelGroupSpecs (9);
    EXPECT_EQ (h.second[1].channelCount, 1);
    EXPECT_FLOAT_EQ (h.second[1].range->fullScale, 4.2426405f);
    EXPECT_EQ (h.second[2].range->unit, PhysicalUnit::amperes);
    EXPECT_FLOAT_EQ (h.second[2].range->meterMax, 0.18f);
    EXPECT_EQ (getChannelGroupSpecs (2).second[2].range->unit, PhysicalUnit::amperes);
    EXPECT_FLOAT_EQ (getChannelGroupSpecs (4).first[0].range->fullScale, 16.0f * std::sqrt (2.0f));
}
