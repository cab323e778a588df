#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// Reads fields from a TEDS memory image as one string of bits (bit k is bit k % 8 of byte k / 8) and decodes them
// by their definition trees. Bits past the end of the image read as 0; nothing outside it is ever read.
// Owned by one TEDSDecoder and used on one thread.
class TEDSBitReader
{
public:
    // Decoding rules, the value of a definition's "FieldType".
    enum FieldType
    {
        integerRule = 0,
        fiveBitTextRule = 1,
        sevenBitTextRule = 2,
        dateRule = 3,
        noValueRule = 4,
        linearRule = 5,
        constantRelativeResolutionRule = 6,
        enumerationRule = 7,
        switchRule = 8
    };

    explicit TEDSBitReader (const juce::MemoryBlock& bytes);

    int getTotalBits() const noexcept { return totalBits; }
    int getPosition() const noexcept { return position; }
    bool isAtEnd() const noexcept { return position >= totalBits; }
    bool hasEveryBitSet() const noexcept;

    // Starts again from the first bit.
    void rewind() noexcept { position = 0; }

    // The next count bits as an unsigned value (first bit least significant, at most
    // the first 32 of them); the position then moves on by the whole count. The label
    // names the read for a reader of the code only.
    juce::uint32 readBits (const juce::String& label, int count) noexcept;

    // Decodes a group ("TEDS" or "Fields" tree of definitions and select cases) and
    // appends one "FieldValue" tree per decoded field to target, in bit order.
    void decodeFields (const juce::ValueTree& group, juce::ValueTree& target);

    // Decodes one "Field" definition into a new "FieldValue" tree.
    juce::ValueTree decodeField (const juce::ValueTree& definition);

    // The text of a decoded number: six significant digits, fixed notation for decimal
    // exponents from -4 to 5, else scientific; no trailing zeros; a full stop as decimal
    // point whatever the locale (0.35, 989.211, 1e-05, 1.23457e+06).
    static juce::String numberText (double value);

    // The date the given number of days after 1 January 1998, as "2 Mar 2017". Pure
    // calendar arithmetic: the time zone and daylight saving play no part.
    static juce::String dateText (juce::int64 daysSince1998);

    // The character for a 5-bit code, from " ABCDEFGHIJKLMNOPQRSTUVWXYZ,./_@".
    static juce::juce_wchar fiveBitCharacter (int code) noexcept;

private:
    // The decoded value of the rules other than 5 and 6.
    juce::var friendlyValue (int rule, int rawValue, int bitLength, const juce::ValueTree& definition) const;

    juce::BigInteger bits;
    int totalBits = 0;
    int position = 0;

    JUCE_DECLARE_NON_COPYABLE (TEDSBitReader)
};
