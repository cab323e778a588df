/*
 * Builds microphone images with TEDSImageWriter and MicrophoneRecord, decodes them with
 * TEDSDecoder and checks the template-27 fields that come out: which fields each case bit brings
 * in, and each field's description, friendly value and value type, units and reciprocal. Every
 * image holds the same record twice after one Basic TEDS, and both decoded transducers must be
 * equal. If one record reads a bit too many or too few, the second one starts at the wrong place
 * and the two no longer match.
 */
#include "TEDSImageWriter.h"

#include "TEDSDecoder.h"
#include "TEDSTestIdentifiers.h"

#include <gtest/gtest.h>

namespace
{
// Returns the first of the two decoded transducers after checking that there are exactly two and
// that they are equivalent. A failed decode or a wrong count is recorded as a test failure, but
// the caller still gets a tree.
juce::ValueTree decodeRecord (const MicrophoneRecord& record)
{
    TEDSImageWriter writer;
    // Fixed Basic TEDS values. Only its 64 bits matter here, so that the record header starts at
    // bit 64.
    writer.basicTEDS (43, 1234, 1, 1, 1);
    record.writeTo (writer);
    record.writeTo (writer); // a second record right after shows that the first ended where it should

    TEDSDecoder decoder (writer.block());
    juce::ValueTree teds (ids.TEDS);
    EXPECT_TRUE (decoder.decode (teds).wasOk());
    const auto transducers = teds.getChildWithName (ids.Transducers);
    EXPECT_EQ (transducers.getNumChildren(), 2);
    EXPECT_TRUE (transducers.getChild (0).isEquivalentTo (transducers.getChild (1)));
    return transducers.getChild (0);
}

// Keeps duplicates and order, so the comparison checks the count and sequence of fields as well as
// the set of keys, for example the repeated "%TF_HP_S".
juce::StringArray keysOf (const juce::ValueTree& record)
{
    juce::StringArray keys;
    for (const auto& field : record)
        keys.add (field[ids.Property].toString());
    return keys;
}

// Turns on all three case bits and leaves every raw value at zero.
MicrophoneRecord withEveryCase()
{
    MicrophoneRecord record;
    record.sensitivityCase = record.testGainCase = record.responseCase = true;
    return record;
}
} // namespace

TEST (TEDSMicrophoneTemplate, CaseBitsChooseTheFields)
{
    // With every case bit 0 there are 11 fields. Turning them all on replaces the single
    // sensitivity with four fields, adds one for test gain and nine for the response: 11 - 1 + 4 +
    // 1 + 9 = 24.
    EXPECT_EQ (keysOf (decodeRecord ({})),
               juce::StringArray ({ "%Sens@Ref", "%Reffreq", "%Refpol", "%MicType", "%MicSize", "%Equi_Vol", "%Sign",
                                    "%CalDate", "%CalInitials", "%CalPeriod", "%MeasID" }));

    EXPECT_EQ (keysOf (decodeRecord (withEveryCase())),
               juce::StringArray ({ "%DefaultFR", "%Passive", "% Sens@Ref[\"01\"]", "% Sens@Ref[\"10\"]", "%Reffreq",
                                    "%Refpol", "%TestGain", "%MicType", "%MicSize", "%Equi_Vol", "%Resp_Type",
                                    "%TF_HP_S", "%TF_HP_S", "%TF_SP", "%TF_SZm", "%TF_KPr", "%TF_KPq", "%TF_KPr",
                                    "%TF_KPq", "%Sign", "%CalDate", "%CalInitials", "%CalPeriod", "%MeasID" }));

    // One case at a time: each select case consumes only its own bit and fields.
    MicrophoneRecord onlyTestGain;
    // Test gain follows "%Sens@Ref", "%Reffreq" and "%Refpol", so it is child 3 among 12 fields.
    onlyTestGain.testGainCase = true;
    onlyTestGain.testGain = 250;
    // 2047 is the largest 11-bit value. Reading it back as the last field shows that all 11 bits
    // were read from the right offset after the extra 10 test-gain bits.
    onlyTestGain.measurementId = 2047;
    const auto record = decodeRecord (onlyTestGain);
    ASSERT_EQ (record.getNumChildren(), 12);
    EXPECT_EQ (record.getChild (3)[ids.FriendlyValue], juce::var ("2.5"));
    EXPECT_EQ (record.getChild (11)[ids.FriendlyValue], juce::var (2047));
}

// Compares every decoded field, in order, with a table for two records: one with every case bit 0
// and one with every case bit 1.
TEST (TEDSMicrophoneTemplate, FieldValues)
{
    struct Case
    {
        const char* description;
        juce::var value;
        const char* units;   // nullptr: no "Units"
        const char* inverse; // nullptr: no reciprocal
    };

    MicrophoneRecord plain;
    // A raw sensitivity of 0 is expected as "1e-05" V/Pa, and its reciprocal 1 / 1e-05 gives the
    // "100000" Pa/V inverse.
    plain.sensitivity = 0;
    plain.referenceFrequency = 231;
    plain.polarization = 3;
    plain.micType = 3;
    plain.micSize = 1;
    plain.equivalentVolume = 100;
    plain.polarity = 1;
    plain.calibrationDate = 7000;
    // initials() packs A = 1, B = 2 and C = 3 into 5-bit slots, first letter lowest, so this raw
    // value decodes to "ABC".
    plain.calibrationInitials = 1 + 2 * 32 + 3 * 1024;
    plain.calibrationPeriod = 365;
    plain.measurementId = 12;

    const Case plainCases[] = {
        { "Sensitivity @ reference condition", "1e-05", "V/Pa", "100000" },
        { "Reference frequency", "989.211", "Hz", nullptr },
        { "Polarization voltage", "3", nullptr, nullptr },
        { "Microphone type", "Other", nullptr, nullptr },
        { "Microphone size", "1/2\"", nullptr, nullptr },
        { "Equivalent microphone volume", "1e-07", "m^3", nullptr },
        { "Polarity", "Negative", nullptr, nullptr },
        { "Calibration date", "2 Mar 2017", nullptr, nullptr },
        { "Calibration initials", "ABC", nullptr, nullptr },
        { "Calibration period", 365, nullptr, nullptr },
        { "Measurement location ID", 12, nullptr, nullptr },
    };

    // Fields left at zero show how each one reads its lowest raw value: date 0 is "1 Jan 1998",
    // initials 0 are three spaces because code 0 is the space, and micSize 0 is 1".
    auto full = withEveryCase();
    full.defaultSensitivity = 3;
    full.multiplexer = 1;
    full.lowSensitivity = 42590;
    full.highSensitivity = 0;
    full.referenceFrequency = 255;
    full.polarization = 1;
    full.testGain = 250;
    full.micSize = 0;
    // Only the first response row is set, choosing "Corrected". The other rows stay 0 and give
    // each field's base value, such as 0.005 Hz.
    const std::uint32_t response[9] = { 1, 0, 0, 0, 0, 0, 0, 0, 0 };
    std::copy (std::begin (response), std::end (response), full.response);

    // Descriptions are expected as decoded, with " - " and "lift(" spacing. TEDSFieldText tidies
    // them only for display.
    const Case fullCases[] = {
        { "Default sensitivity", "3", nullptr, nullptr },
        { "Supports multiplexer mode", "On", nullptr, nullptr },
        { "Low sensitivity @ reference condition", "0.0499978", "V/Pa", "20.0009" },
        { "High sensitivity @ reference condition", "1e-05", "V/Pa", "100000" },
        { "Reference frequency", "2258.69", "Hz", nullptr },
        { "Polarization voltage", "28 V", nullptr, nullptr },
        { "Test gain", "2.5", "dB", nullptr },
        { "Microphone type", "Free", nullptr, nullptr },
        { "Microphone size", "1\"", nullptr, nullptr },
        { "Equivalent microphone volume", "0", "m^3", nullptr },
        { "Actuator / Corrected response", "Corrected", nullptr, nullptr },
        { "Lowest high - pass cutoff frequency", "0.005", "Hz", nullptr },
        { "High-pass cutoff frequency", "0.05", "Hz", nullptr },
        { "F low lift(low - pass cutoff frequency)", "5", "Hz", nullptr },
        { "F high/F low lift", "1", "Hz", nullptr },
        { "Resonance frequency", "2000", "Hz", nullptr },
        { "Quality factor at resonance frequency", "0.2", "", nullptr },
        { "Second resonance frequency", "10000", "Hz", nullptr },
        { "Quality factor at 2nd resonance frequency", "0.2", "", nullptr },
        { "Polarity", "Positive", nullptr, nullptr },
        { "Calibration date", "1 Jan 1998", nullptr, nullptr },
        { "Calibration initials", "   ", nullptr, nullptr },
        { "Calibration period", 0, nullptr, nullptr },
        { "Measurement location ID", 0, nullptr, nullptr },
    };

    const std::pair<const MicrophoneRecord*, juce::Array<Case>> records[] = {
        { &plain, juce::Array<Case> (plainCases, juce::numElementsInArray (plainCases)) },
        { &full, juce::Array<Case> (fullCases, juce::numElementsInArray (fullCases)) },
    };

    for (const auto& [record, cases] : records)
    {
        const auto decoded = decodeRecord (*record);
        // Stops this record before the loop indexes children that are not there.
        ASSERT_EQ (decoded.getNumChildren(), cases.size());

        for (int i = 0; i < cases.size(); ++i)
        {
            const auto& c = cases.getReference (i);
            const auto field = decoded.getChild (i);
            SCOPED_TRACE (c.description);
            EXPECT_EQ (field[ids.Description].toString(), c.description);
            EXPECT_EQ (field[ids.FriendlyValue], c.value);
            // The var type is checked apart from the value, so a count decoded as text fails even
            // when it compares equal.
            EXPECT_EQ (field[ids.FriendlyValue].isInt(), c.value.isInt());
            EXPECT_EQ (field.hasProperty (ids.Units), c.units != nullptr);
            if (c.units != nullptr)
            {
                EXPECT_EQ (field[ids.Units].toString(), c.units);
            }
            // The inverse value and inverse units appear together, and the units are always
            // "Pa/V".
            EXPECT_EQ (field.hasProperty (ids.InverseFriendlyValue), c.inverse != nullptr);
            EXPECT_EQ (field.hasProperty (ids.InverseUnits), c.inverse != nullptr);
            if (c.inverse != nullptr)
            {
                EXPECT_EQ (field[ids.InverseFriendlyValue].toString(), c.inverse);
                EXPECT_EQ (field[ids.InverseUnits].toString(), "Pa/V");
            }
        }
    }
}
