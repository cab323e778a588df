/*
 * Checks PhysicalUnit, a unit made of signed exponents of metre, kilogram, second and ampere plus
 * a scale kind and a reference. It also checks PhysicalScalar, which stores a value in linear base
 * units while taking and giving it in the unit's display scale. The first tests pin the 64-bit
 * code, its in-memory layout and the scale mask; the others trace shown values through the
 * conversion in double and float.
 */
#include <gtest/gtest.h>

#include "PhysicalUnit.h"

#include <cmath>
#include <cstring>
#include <limits>

namespace
{
// Volts with the RMS scale kind; below, a shown 1 is stored as sqrt(2).
PhysicalUnit rmsVolts()
{
    auto unit = PhysicalUnit::volts;
    unit.scaleKind = PhysicalUnit::rmsScale;
    return unit;
}
}

// The named codes carry the documented bytes and survive a round trip through the 64-bit form.
TEST (PhysicalUnit, NamedCodesAndTheirBytes)
{
    struct Case
    {
        const char* name;
        PhysicalUnit unit;
        juce::uint64 code;
        int metre, kilogram, second, ampere, scale, reference;
    };
    // The code holds one field per byte, lowest first: volts reads 02, 01, FD, FF, which as signed
    // bytes are metre 2, kilogram 1, second -3 and ampere -1; dBV adds 03 for the scale and 01 for
    // the reference above them.
    const Case cases[] = {
        { "none", PhysicalUnit::none, 0x0000000000000000ull, 0, 0, 0, 0, 0, 0 },
        { "volts", PhysicalUnit::volts, 0x00000000FFFD0102ull, 2, 1, -3, -1, 0, 0 },
        { "amperes", PhysicalUnit::amperes, 0x0000000001000000ull, 0, 0, 0, 1, 0, 0 },
        { "percent", PhysicalUnit::percent, 0x0000000100000000ull, 0, 0, 0, 0, 1, 0 },
        { "dBV", PhysicalUnit::dBV, 0x00000103FFFD0102ull, 2, 1, -3, -1, 3, 1 },
        { "dBu", PhysicalUnit::dBu, 0x00000203FFFD0102ull, 2, 1, -3, -1, 3, 2 },
        { "dBFS", PhysicalUnit::dBFS, 0x0000040300000000ull, 0, 0, 0, 0, 3, 4 },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        EXPECT_EQ (c.unit.getCode(), c.code);
        EXPECT_EQ (PhysicalUnit::fromCode (c.code), c.unit);
        EXPECT_EQ (c.unit.metre, c.metre);
        EXPECT_EQ (c.unit.kilogram, c.kilogram);
        EXPECT_EQ (c.unit.second, c.second);
        EXPECT_EQ (c.unit.ampere, c.ampere);
        EXPECT_EQ (c.unit.scaleKind, c.scale);
        EXPECT_EQ (c.unit.reference, c.reference);

        // The in-memory layout is the little-endian code.
        juce::uint8 bytes[8];
        // Copies the object's first eight bytes; the comparison holds only if the fields sit in
        // code order with no padding between them.
        std::memcpy (bytes, &c.unit, sizeof (bytes));
        EXPECT_EQ (juce::ByteOrder::littleEndianInt64 (bytes), (juce::int64) c.code);
    }
}

// Masking the scale leaves the dimension, which is how callers tell volts from amperes.
TEST (PhysicalUnit, WithoutScaleKeepsTheDimension)
{
    EXPECT_EQ (PhysicalUnit::dBV.withoutScale(), PhysicalUnit::volts);
    EXPECT_EQ (PhysicalUnit::dBu.withoutScale(), PhysicalUnit::volts);
    // dBFS and percent carry only scale and reference bytes, so masking them leaves none.
    EXPECT_EQ (PhysicalUnit::dBFS.withoutScale(), PhysicalUnit::none);
    EXPECT_EQ (PhysicalUnit::percent.withoutScale(), PhysicalUnit::none);
    EXPECT_NE (PhysicalUnit::amperes.withoutScale(), PhysicalUnit::volts);
}

// A value as shown is stored in linear base units, and the display value gives it back.
TEST (PhysicalScalar, ConvertsShownValuesToLinearAndBack)
{
    struct Case
    {
        double shown;
        PhysicalUnit unit;
        double linear;
    };
    // Worked values: 0 dBV is sqrt(2) and +20 dBV ten times that, so decibels scale an amplitude
    // by 10^(dB/20); -20 dBFS is 0.1 and 50 percent is 0.5.
    const Case cases[] = {
        { 13.5, PhysicalUnit::volts, 13.5 },
        { 0.0, PhysicalUnit::dBV, std::sqrt (2.0) },
        { 20.0, PhysicalUnit::dBV, 10.0 * std::sqrt (2.0) },
        { 0.0, PhysicalUnit::dBu, std::sqrt (1.2) },
        { 50.0, PhysicalUnit::percent, 0.5 },
        { -20.0, PhysicalUnit::dBFS, 0.1 },
        { 1.0, rmsVolts(), std::sqrt (2.0) },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.shown) + " " + juce::String::toHexString ((juce::int64) c.unit.getCode()));
        const PhysicalScalar<double> scalar (c.shown, c.unit);
        EXPECT_EQ (scalar.getUnit(), c.unit);
        EXPECT_NEAR (scalar.getValue(), c.linear, 1e-12);
        // The round trip is checked as well, so both directions of the conversion must agree for
        // each scale.
        EXPECT_NEAR (scalar.getDisplayValue(), c.shown, 1e-9);
    }

    // Sound pressure level: 94 dB against 20 micropascal is about one pascal.
    PhysicalUnit spl;
    spl.scaleKind = PhysicalUnit::decibelScale;
    spl.reference = PhysicalUnit::soundPressureReference;
    // 20e-6 times 10^(94/20), about 50119, gives about 1.0024, with no sqrt(2) factor for this
    // reference.
    EXPECT_NEAR (PhysicalScalar<double> (94.0, spl).getValue(), 1.0024, 1e-4);
}

TEST (PhysicalScalar, SinglePrecisionAndEdgeValues)
{
    const PhysicalScalar<float> fullScale (8.75f, PhysicalUnit::volts);
    // 8.75 is exact in float, so equality rather than a tolerance is expected.
    EXPECT_EQ (fullScale.getValue(), 8.75f);
    EXPECT_EQ (fullScale.getDisplayValue(), 8.75f);

    // Building from a double scalar keeps the unit; 13.5 is exact in both types.
    const PhysicalScalar<float> narrowed (PhysicalScalar<double> (13.5, PhysicalUnit::volts));
    EXPECT_EQ (narrowed.getValue(), 13.5f);
    EXPECT_EQ (narrowed.getUnit(), PhysicalUnit::volts);

    // Silence has no finite decibel value.
    const PhysicalScalar<double> silenceInDecibels (-std::numeric_limits<double>::infinity(), PhysicalUnit::dBV);
    // Minus infinity decibels maps to a linear 0, and that 0 maps back to minus infinity.
    EXPECT_EQ (silenceInDecibels.getValue(), 0.0);
    EXPECT_TRUE (std::isinf (silenceInDecibels.getDisplayValue()) && silenceInDecibels.getDisplayValue() < 0);
}
