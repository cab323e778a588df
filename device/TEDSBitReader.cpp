/*
 * Loads a TEDS image into a bit string and reads it from a moving position that every read
 * advances. decodeFields walks a definition tree in order and reads each field's bits; a one-bit
 * select picks which case's fields come next. decodeField turns a field's raw bits into a
 * FieldValue tree whose friendly text follows the field's rule. Because the position is shared by
 * all reads, a caller decodes again only after rewind.
 */
#include "TEDSBitReader.h"
#include "TEDSIdentifiers.h"

#include <charconv>
#include <cmath>
#include <limits>

namespace
{
// Longest image taken in: keeps every bit index well inside an int.
constexpr size_t maximumImageBytes = 1u << 24;

// Days from 1 January 1970 to the given civil date (proleptic Gregorian calendar).
juce::int64 daysFromCivil (juce::int64 year, int month, int day) noexcept
{
    // Counts years from March, so that February's leap day ends the year; January and February
    // then belong to the year before.
    year -= month <= 2 ? 1 : 0;
    // Floor division for negative years: year -1 gives era (-1 - 399) / 400 = -1, not 0.
    const juce::int64 era = (year >= 0 ? year : year - 399) / 400;
    const juce::int64 yearOfEra = year - era * 400;
    // Day of the March-based year: month 3 gives 0 + day - 1, month 12 gives 275, and month 1 (1 +
    // 9 = 10) gives 306.
    const juce::int64 dayOfYear = (153 * (month + (month > 2 ? -3 : 9)) + 2) / 5 + day - 1;
    const juce::int64 dayOfEra = yearOfEra * 365 + yearOfEra / 4 - yearOfEra / 100 + dayOfYear;
    // Subtracting 719468 makes 1 January 1970 day 0: (1970, 1, 1) gives era 4, yearOfEra 369 and
    // dayOfYear 306, so 584388 + 135080 - 719468 = 0.
    return era * 146097 + dayOfEra - 719468;
}
} // namespace

TEDSBitReader::TEDSBitReader (const juce::MemoryBlock& bytes)
{
    // With at most 2^24 bytes, totalBits stays at or below 2^27, so it fits in an int.
    const auto size = juce::jmin (bytes.getSize(), maximumImageBytes);

    // The image is copied into a shorter block only when it was cut.
    if (size == bytes.getSize())
        bits.loadFromMemoryBlock (bytes);
    else
        bits.loadFromMemoryBlock (juce::MemoryBlock (bytes.getData(), size));

    totalBits = (int) size * 8;
}

bool TEDSBitReader::hasEveryBitSet() const noexcept
{
    // An empty image also counts here, since 0 set bits equals 0 bits.
    return bits.countNumberOfSetBits() == totalBits;
}

juce::uint32 TEDSBitReader::readBits (const juce::String& label, int count) noexcept
{
    juce::ignoreUnused (label);

    // A zero or negative count reads nothing and leaves the position where it is.
    if (count <= 0)
        return 0;

    juce::uint32 value = 0;

    if (position < totalBits)
        value = bits.getBitRangeAsInt (position, juce::jmin (count, 32, totalBits - position));

    // The position still moves by the whole count, 1028 in that example; the clamp keeps repeated
    // reads past the end from overflowing.
    position = (int) juce::jmin ((juce::int64) position + count, (juce::int64) std::numeric_limits<int>::max());
    return value;
}

void TEDSBitReader::decodeFields (const juce::ValueTree& group, juce::ValueTree& target)
{
    const auto& ids = TEDSIdentifiers::get();

    for (const auto& child : group)
    {
        if (child.hasType (ids.Field))
        {
            target.appendChild (decodeField (child), nullptr);
        }
        else if (child.hasType (ids.SelectCase))
        {
            // The select bit is consumed even when the tree has no child at that index; the case's
            // fields are then skipped.
            const auto chosen = child.getChild ((int) readBits ("Case select", 1));

            if (! chosen.isValid())
                continue;

            juce::ValueTree values (ids.SelectedCaseValues);
            decodeFields (chosen, values);

            // The case's values become siblings of the other fields; copies are appended because
            // each value still has the temporary tree as its parent.
            for (const auto& value : values)
                target.appendChild (value.createCopy(), nullptr);
        }
    }
}

juce::ValueTree TEDSBitReader::decodeField (const juce::ValueTree& definition)
{
    const auto& ids = TEDSIdentifiers::get();

    juce::ValueTree result (ids.FieldValue);
    result.setProperty (ids.Property, definition[ids.Property], nullptr);
    result.setProperty (ids.Description, definition[ids.Description], nullptr);

    const int bitLength = definition[ids.BitLength];
    // A 32-bit field with its top bit set becomes negative here.
    const auto rawValue = (juce::int32) readBits (definition[ids.Description].toString(), bitLength);
    result.setProperty (ids.FieldValue, rawValue, nullptr);

    const int rule = definition.hasProperty (ids.FieldType) ? (int) definition[ids.FieldType] : integerRule;

    if (rule != linearRule && rule != constantRelativeResolutionRule)
    {
        result.setProperty (ids.FriendlyValue, friendlyValue (rule, rawValue, bitLength, definition), nullptr);
        return result;
    }

    const double startValue = definition[ids.StartValue];
    // Linear: step 0.1, start 0 and raw 35 give 3.5. Constant relative resolution: start 1,
    // tolerance 5 % and raw 2 give 1.1^2 = 1.21.
    const double value = rule == linearRule
                             ? rawValue * (double) definition[ids.Step] + startValue
                             : startValue * std::pow ((double) definition[ids.TolerancePercent] * 0.01 * 2.0 + 1.0, rawValue);

    result.setProperty (ids.FriendlyValue, numberText (value), nullptr);

    if (definition.hasProperty (ids.Units))
        result.setProperty (ids.Units, definition[ids.Units], nullptr);

    // A value that is not a number compares unequal to 0 and so gets its reciprocal too.
    if (definition.hasProperty (ids.InverseUnits) && value != 0.0)
    {
        result.setProperty (ids.InverseFriendlyValue, numberText (1.0 / value), nullptr);
        result.setProperty (ids.InverseUnits, definition[ids.InverseUnits], nullptr);
    }

    return result;
}

juce::var TEDSBitReader::friendlyValue (int rule, int rawValue, int bitLength, const juce::ValueTree& definition) const
{
    const auto& ids = TEDSIdentifiers::get();

    switch (rule)
    {
        case integerRule:
            return rawValue;

        case fiveBitTextRule:
        {
            juce::String text;
            // Takes bitLength / 5 characters, lowest five bits first: 10 bits holding 2 + (1 << 5)
            // read "BA".
            for (int i = bitLength / 5, n = rawValue; i > 0; --i, n >>= 5)
                text += fiveBitCharacter (n & 31);
            return text;
        }

        case sevenBitTextRule:
        {
            juce::String text;
            for (int i = bitLength / 7, n = rawValue; i > 0; --i, n >>= 7)
                if ((n & 127) != 0)
                    text += (juce::juce_wchar) (n & 127);
            return text;
        }

        case dateRule:
            return dateText (rawValue);

        case enumerationRule:
        {
            if (const auto* entries = definition[ids.Enumeration].getArray())
                if (rawValue >= 0 && rawValue < entries->size() && (*entries)[rawValue].toString().isNotEmpty())
                    return (*entries)[rawValue].toString();

            return juce::String (rawValue);
        }

        case switchRule:
            return juce::String (rawValue != 0 ? "On" : "Off");

        default: // no value, and rule numbers this decoder does not know
            return {};
    }
}

juce::String TEDSBitReader::numberText (double value)
{
    char text[64];
    // Uses to_chars with precision 6, which ignores the locale; 64 bytes hold any double in this
    // format.
    const auto end = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, 6);
    return juce::String (text, (size_t) (end.ptr - text));
}

juce::String TEDSBitReader::dateText (juce::int64 daysSince1998)
{
    static const char* const monthNames[] = { "Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                              "Jul", "Aug", "Sep", "Oct", "Nov", "Dec" };

    // Civil date from a day count since 1970, over 400-year eras of 146097 days.
    const juce::int64 days = daysFromCivil (1998, 1, 1) + daysSince1998 + 719468;
    const juce::int64 era = (days >= 0 ? days : days - 146096) / 146097;
    const juce::int64 dayOfEra = days - era * 146097;
    // Removes the leap days of years 4, 100 and 400 before dividing by 365, so the last day of
    // each cycle stays in its year.
    const juce::int64 yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const juce::int64 dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const juce::int64 shiftedMonth = (5 * dayOfYear + 2) / 153;
    const int day = (int) (dayOfYear - (153 * shiftedMonth + 2) / 5 + 1);
    // Turns the March-based month (0 to 11) back into 1 to 12.
    const int month = (int) (shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9);
    const juce::int64 year = yearOfEra + era * 400 + (month <= 2 ? 1 : 0);

    return juce::String (day) + " " + monthNames[month - 1] + " " + juce::String (year);
}

juce::juce_wchar TEDSBitReader::fiveBitCharacter (int code) noexcept
{
    // Holds 32 characters, so every code & 31 indexes a character.
    static const char alphabet[] = " ABCDEFGHIJKLMNOPQRSTUVWXYZ,./_@";
    return (juce::juce_wchar) alphabet[code & 31];
}
