#pragma once

#include <juce_core/juce_core.h>

#include <cmath>
#include <limits>

// An 8-byte unit code, a plain value for any thread: bytes 0-3 the exponents of metre, kilogram, second and ampere,
// byte 4 how a value is shown (linear, percent, RMS or decibels), byte 5 the decibel reference index, bytes 6-7
// zero. As a 64-bit integer the code is little-endian (byte 0 lowest).
struct PhysicalUnit
{
    enum ScaleKind : juce::int8
    {
        linearScale = 0,
        percentScale = 1,
        rmsScale = 2,
        decibelScale = 3
    };

    enum DecibelReference : juce::int8
    {
        unityReference = 0,
        voltRmsReference = 1,       // 1 V RMS as a peak amplitude (dBV)
        dBuReference = 2,           // 0.7746 V RMS as a peak amplitude (dBu)
        soundPressureReference = 3, // 20 micropascal
        fullScaleReference = 4      // digital full scale (dBFS)
    };

    juce::int8 metre = 0;
    juce::int8 kilogram = 0;
    juce::int8 second = 0;
    juce::int8 ampere = 0;
    juce::int8 scaleKind = linearScale;
    juce::int8 reference = unityReference;
    juce::uint8 unused[2] = { 0, 0 };

    static constexpr PhysicalUnit fromCode (juce::uint64 code) noexcept
    {
        PhysicalUnit u;
        u.metre = static_cast<juce::int8> (static_cast<juce::uint8> (code));
        u.kilogram = static_cast<juce::int8> (static_cast<juce::uint8> (code >> 8));
        u.second = static_cast<juce::int8> (static_cast<juce::uint8> (code >> 16));
        u.ampere = static_cast<juce::int8> (static_cast<juce::uint8> (code >> 24));
        u.scaleKind = static_cast<juce::int8> (static_cast<juce::uint8> (code >> 32));
        u.reference = static_cast<juce::int8> (static_cast<juce::uint8> (code >> 40));
        u.unused[0] = static_cast<juce::uint8> (code >> 48);
        u.unused[1] = static_cast<juce::uint8> (code >> 56);
        return u;
    }

    constexpr juce::uint64 getCode() const noexcept
    {
        return static_cast<juce::uint64> (static_cast<juce::uint8> (metre))
               | static_cast<juce::uint64> (static_cast<juce::uint8> (kilogram)) << 8
               | static_cast<juce::uint64> (static_cast<juce::uint8> (second)) << 16
               | static_cast<juce::uint64> (static_cast<juce::uint8> (ampere)) << 24
               | static_cast<juce::uint64> (static_cast<juce::uint8> (scaleKind)) << 32
               | static_cast<juce::uint64> (static_cast<juce::uint8> (reference)) << 40
               | static_cast<juce::uint64> (unused[0]) << 48
               | static_cast<juce::uint64> (unused[1]) << 56;
    }

    // The same dimension, linear: the scale kind and the decibel reference cleared.
    constexpr PhysicalUnit withoutScale() const noexcept
    {
        PhysicalUnit u = *this;
        u.scaleKind = linearScale;
        u.reference = unityReference;
        return u;
    }

    constexpr bool isDecibel() const noexcept { return scaleKind == decibelScale; }

    constexpr bool operator== (const PhysicalUnit& other) const noexcept { return getCode() == other.getCode(); }
    constexpr bool operator!= (const PhysicalUnit& other) const noexcept { return getCode() != other.getCode(); }

    // The linear value that 0 dB stands for. Only indexes 0 to 4 exist; any other is a
    // programmer error, asserted and treated as unity.
    static double getDecibelReference (int index) noexcept
    {
        switch (index)
        {
            case unityReference: return 1.0;
            case voltRmsReference: return 1.4142135623730951;
            case dBuReference: return 1.0954451150103321;
            case soundPressureReference: return 0.00002;
            case fullScaleReference: return 1.0;
            default: jassertfalse; return 1.0;
        }
    }

    static const PhysicalUnit none;
    static const PhysicalUnit volts;
    static const PhysicalUnit amperes;
    static const PhysicalUnit percent;
    static const PhysicalUnit dBV;
    static const PhysicalUnit dBu;
    static const PhysicalUnit dBFS;
};

static_assert (sizeof (PhysicalUnit) == 8, "a unit code is 8 bytes");

inline constexpr PhysicalUnit PhysicalUnit::none = PhysicalUnit::fromCode (0x0000000000000000ull);
inline constexpr PhysicalUnit PhysicalUnit::volts = PhysicalUnit::fromCode (0x00000000FFFD0102ull);
inline constexpr PhysicalUnit PhysicalUnit::amperes = PhysicalUnit::fromCode (0x0000000001000000ull);
inline constexpr PhysicalUnit PhysicalUnit::percent = PhysicalUnit::fromCode (0x0000000100000000ull);
inline constexpr PhysicalUnit PhysicalUnit::dBV = PhysicalUnit::fromCode (0x00000103FFFD0102ull);
inline constexpr PhysicalUnit PhysicalUnit::dBu = PhysicalUnit::fromCode (0x00000203FFFD0102ull);
inline constexpr PhysicalUnit PhysicalUnit::dBFS = PhysicalUnit::fromCode (0x0000040300000000ull);

// A physical quantity, a plain value for any thread: a unit code and the value in linear base units (for voltages
// the peak amplitude). Built from the value as shown in its unit; double precision in the device layer, single
// precision in the meters.
template <typename ValueType>
class PhysicalScalar
{
public:
    PhysicalScalar() = default;

    PhysicalScalar (ValueType valueAsShown, PhysicalUnit unitCode) noexcept
        : unit (unitCode), value (toLinear (valueAsShown, unitCode))
    {
    }

    // The same quantity in another number type.
    template <typename OtherType>
    explicit PhysicalScalar (const PhysicalScalar<OtherType>& other) noexcept
        : unit (other.getUnit()), value (static_cast<ValueType> (other.getValue()))
    {
    }

    PhysicalUnit getUnit() const noexcept { return unit; }

    // The value in linear base units.
    ValueType getValue() const noexcept { return value; }

    // The value as shown in the unit: the inverse of the conversion made at construction.
    // A decibel value of zero or less gives minus infinity.
    ValueType getDisplayValue() const noexcept
    {
        switch (unit.scaleKind)
        {
            case PhysicalUnit::percentScale:
                return static_cast<ValueType> (static_cast<double> (value) / 0.01);
            case PhysicalUnit::rmsScale:
                return static_cast<ValueType> (static_cast<double> (value) / std::sqrt (2.0));
            case PhysicalUnit::decibelScale:
                if (! (value > ValueType (0)))
                    return -std::numeric_limits<ValueType>::infinity();
                return static_cast<ValueType> (20.0 * std::log10 (static_cast<double> (value) / PhysicalUnit::getDecibelReference (unit.reference)));
            default:
                return value;
        }
    }

    bool operator== (const PhysicalScalar& other) const noexcept { return unit == other.unit && value == other.value; }
    bool operator!= (const PhysicalScalar& other) const noexcept { return ! operator== (other); }

    // Converts a value as shown in the unit into linear base units.
    static ValueType toLinear (ValueType valueAsShown, PhysicalUnit unitCode) noexcept
    {
        const auto v = static_cast<double> (valueAsShown);

        switch (unitCode.scaleKind)
        {
            case PhysicalUnit::percentScale: return static_cast<ValueType> (v * 0.01);
            case PhysicalUnit::rmsScale: return static_cast<ValueType> (v * std::sqrt (2.0));
            case PhysicalUnit::decibelScale:
                return static_cast<ValueType> (std::pow (10.0, v * 0.05)
                                               * PhysicalUnit::getDecibelReference (unitCode.reference));
            default: return valueAsShown;
        }
    }

private:
    PhysicalUnit unit;
    ValueType value {};
};
