/*
 * Gives little-endian word access to the unit's 32-byte calibration block, keeps its word-7
 * checksum and stores the custom name. setName does not touch the checksum, so updateChecksum must
 * follow it before the block is written back. hasValidChecksum compares a freshly computed
 * checksum with the stored one.
 */
#include "CalibrationBlock.h"

juce::uint32 calculateCRC (const juce::uint32* words, int count)
{
    juce::uint32 crc = 0xFFFFFFFFu;

    for (int i = 0; i < count; ++i)
    {
        auto word = words[i];

        for (int bit = 0; bit < 32; ++bit)
        {
            const auto carry = crc & 1u;
            // Each round shifts one input bit in at the top, the word's lowest bit first, and
            // applies the constant only after the shift, when the bit pushed out was 1.
            crc = (crc >> 1) | ((word & 1u) << 31);
            word >>= 1;

            if (carry != 0)
                crc ^= 0xEDB88320u;
        }
    }

    return crc;
}

juce::uint32 CalibrationBlock::getWord (int index) const
{
    jassert (index >= 0 && index < numBytes / 4);
    return juce::ByteOrder::littleEndianInt (bytes + index * 4);
}

void CalibrationBlock::setWord (int index, juce::uint32 value)
{
    jassert (index >= 0 && index < numBytes / 4);
    for (int i = 0; i < 4; ++i)
        bytes[index * 4 + i] = (juce::uint8) (value >> (8 * i));
}

juce::uint32 CalibrationBlock::calculateChecksum() const
{
    juce::uint32 words[7];
    for (int i = 0; i < 7; ++i)
        words[i] = getWord (i);

    return calculateCRC (words, 7);
}

bool CalibrationBlock::hasValidChecksum() const
{
    return calculateChecksum() == getWord (7);
}

void CalibrationBlock::updateChecksum()
{
    setWord (7, calculateChecksum());
}

std::optional<juce::String> CalibrationBlock::getName() const
{
    int length = 0;
    // The loop stops at the first zero or after all 16 bytes, so a name filling all 16 bytes with
    // no terminator is still read.
    while (length < nameBytes && bytes[nameOffset + length] != 0)
    {
        if (bytes[nameOffset + length] >= 128)
            return std::nullopt;
        ++length;
    }

    return juce::String::fromUTF8 (reinterpret_cast<const char*> (bytes + nameOffset), length);
}

juce::Result CalibrationBlock::setName (const juce::String& name)
{
    // The reader drops names with bytes of 128 or more, so only ASCII is stored.
    for (auto p = name.getCharPointer(); ! p.isEmpty(); ++p)
        if (*p >= 128)
            return juce::Result::fail ("The custom name may contain only ASCII characters");

    std::fill (bytes + nameOffset, bytes + nameOffset + nameBytes, (juce::uint8) 0);

    const auto* utf8 = name.toRawUTF8();
    // The name is ASCII here, so each character is one byte and cutting at 15 never splits a
    // character; byte 19 stays zero from the fill above.
    const auto length = juce::jmin ((int) std::strlen (utf8), maxNameLength);
    std::memcpy (bytes + nameOffset, utf8, (size_t) length);

    return juce::Result::ok();
}
