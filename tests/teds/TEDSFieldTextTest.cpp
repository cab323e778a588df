// The TEDS viewer's wording of decoded fields: digits that the field's resolution holds and no
// more, the calibration period's unit, and tidy descriptions; the decoded tree keeps its texts.
#include "TEDSDecoder.h"
#include "TEDSFieldText.h"
#include "TEDSIdentifiers.h"
#include "TEDSScenarioMicrophones.h"

#include <gtest/gtest.h>

namespace
{
// Decodes the image into a new TEDS tree and returns the first transducer. A failed decode is
// recorded without stopping the test.
juce::ValueTree decodedFields (const TEDSImageWriter& image)
{
    juce::ValueTree teds (TEDSIdentifiers::get().TEDS);
    EXPECT_TRUE (TEDSDecoder (image.block()).decode (teds).wasOk());
    return teds.getChildWithName (TEDSIdentifiers::get().Transducers).getChild (0);
}

// Linear search by Description; the first match wins. When nothing matches, the test is marked
// failed and an empty tree is returned, so later reads give empty values instead of stopping the
// test.
juce::ValueTree fieldNamed (const juce::ValueTree& transducer, const juce::String& description)
{
    for (const auto& field : transducer)
        if (field[TEDSIdentifiers::get().Description].toString() == description)
            return field;
    ADD_FAILURE() << "no field " << description;
    return {};
}
} // namespace

TEST (TEDSFieldTextTest, ValuesCarryTheDigitsOfTheirResolutionAndTheirUnit)
{
    const auto& ids = TEDSIdentifiers::get();
    const auto halfInch = decodedFields (ScenarioMicrophones::freeFieldHalfInch());
    const auto quarterInch = decodedFields (ScenarioMicrophones::pressureQuarterInch());

    struct Case
    {
        // Refers to the local trees above, which outlive the table.
        const juce::ValueTree& record;
        const char* description;
        const char* shown;
        const char* inverseShown;
    };
    // An empty shown text skips the value() check; an empty inverse text expects no reciprocal
    // text.
    const Case cases[] = {
        // 0.02 % steps: three to five digits; 3.5 % steps of the reference frequency: one or two.
        { halfInch, "Sensitivity @ reference condition", "0.0453 V/Pa", "22.073 Pa/V" },
        { halfInch, "Reference frequency", "250 Hz", "" },
        { halfInch, "Calibration period", "365 days", "" },
        { halfInch, "Equivalent microphone volume", "1e-08 m^3", "" },
        { halfInch, "Microphone size", "1/2\"", "" },
        { quarterInch, "Low sensitivity @ reference condition", "0.004 V/Pa", "250 Pa/V" },
        { quarterInch, "Reference frequency", "1000 Hz", "" },
        { quarterInch, "Test gain", "6.02 dB", "" },
        { quarterInch, "Quality factor at resonance frequency", "", "" },
    };
    for (const auto& c : cases)
    {
        const auto field = fieldNamed (c.record, c.description);
        if (juce::String (c.shown).isNotEmpty())
        {
            EXPECT_EQ (TEDSFieldText::value (field), c.shown) << c.description << ", decoded " << field[ids.FriendlyValue].toString();
        }
        // Always checked, so fields without a reciprocal must give "".
        EXPECT_EQ (TEDSFieldText::inverseValue (field), c.inverseShown) << c.description;
    }

    // The decoded tree keeps the six-digit number text and no unit for the period.
    EXPECT_EQ (fieldNamed (halfInch, "Reference frequency")[ids.FriendlyValue].toString(), "249.847");
    // The tree has no unit for the period, so the " days" in "365 days" above comes from
    // TEDSFieldText.
    EXPECT_FALSE (fieldNamed (halfInch, "Calibration period").hasProperty (ids.Units));

    // A value shown never lies outside what its raw value stands for, for every raw value of
    // every resolution field of both microphones.
    for (const auto* record : { &halfInch, &quarterInch })
        for (const auto& field : *record)
            if (field.hasProperty (ids.Units) && field[ids.FriendlyValue].toString().containsOnly ("0123456789.e-+"))
            {
                // Only fields with units and a plain numeric friendly value are checked, and the
                // shown number is the text before the first space.
                const double decoded = field[ids.FriendlyValue].toString().getDoubleValue();
                const double shown = TEDSFieldText::value (field).upToFirstOccurrenceOf (" ", false, false).getDoubleValue();
                // The 6 % band is wider than the 3.5 % steps of the reference frequency, so a
                // shown value may be rounded to one or two digits.
                EXPECT_NEAR (shown, decoded, decoded * 0.06) << field[ids.Description].toString();
            }
}

// shortestWithin must give the number with the fewest digits that lies in [low, high]. For
// example, 249.847 in [245.6, 254.2] becomes "250" and 0.0453037 in its narrow band becomes
// "0.0453".
TEST (TEDSFieldTextTest, TheShortestNumberWithinTheResolution)
{
    struct Case
    {
        double value, low, high;
        const char* text;
    };
    const Case cases[] = {
        { 249.847, 245.6, 254.2, "250" },
        { 989.211, 972.3, 1006.4, "1000" },
        { 0.0453037, 0.0452992, 0.0453082, "0.0453" },
        { 2.53, 2.525, 2.535, "2.53" },
        { 1e-7, 9.95e-8, 1.005e-7, "1e-07" },
        { 123456.7, 123456.6, 123456.8, "123457" },
        { 1234567.0, 1234566.0, 1234568.0, "1.23457e+06" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (TEDSFieldText::shortestWithin (c.value, c.low, c.high), c.text) << c.value;
}

// " - " becomes "-", an opening bracket gets a space before it, and a spaced "/" or an already
// tidy description stays as it is.
TEST (TEDSFieldTextTest, DescriptionsHaveTidyHyphensAndASpaceBeforeABracket)
{
    const auto& ids = TEDSIdentifiers::get();
    const std::pair<const char*, const char*> cases[] = {
        { "Lowest high - pass cutoff frequency", "Lowest high-pass cutoff frequency" },
        { "High-pass cutoff frequency", "High-pass cutoff frequency" },
        { "F low lift(low - pass cutoff frequency)", "F low lift (low-pass cutoff frequency)" },
        { "Actuator / Corrected response", "Actuator / Corrected response" },
    };
    for (const auto& [description, shown] : cases)
    {
        // A bare field node that carries only a Description is enough for description().
        juce::ValueTree field (ids.FieldValue);
        field.setProperty (ids.Description, description, nullptr);
        EXPECT_EQ (TEDSFieldText::description (field), shown);
    }
}
