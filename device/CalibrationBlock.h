#pragma once

#include <juce_core/juce_core.h>
#include <optional>

// The checksum over 32-bit words: start 0xFFFFFFFF; per word, 32 times shift the
// checksum right with the word's lowest bit entering at bit 31, and exclusive-or
// 0xEDB88320 when the bit shifted out was 1. No final inversion.
juce::uint32 calculateCRC (const juce::uint32* words, int count);

// The unit's 32-byte calibration block: eight little-endian 32-bit words, the custom
// name in bytes 4 to 19 (UTF-8, zero-terminated, zero-padded) and in word 7 the
// checksum of words 0 to 6. Other calibration data pass through unchanged. Plain value.
class CalibrationBlock
{
public:
    static constexpr int numBytes = 32;
    static constexpr int nameOffset = 4;
    static constexpr int nameBytes = 16;
    static constexpr int maxNameLength = 15;

    juce::uint8 bytes[numBytes] = {};

    juce::uint32 getWord (int index) const;
    void setWord (int index, juce::uint32 value);

    juce::uint32 calculateChecksum() const; // over words 0 to 6
    bool hasValidChecksum() const;          // word 7 holds the checksum
    void updateChecksum();

    // The stored name when it is valid (bytes 1 to 127 up to the first zero, at most 16).
    std::optional<juce::String> getName() const;

    // Clears the name bytes and writes at most 15 bytes of the name and a terminating
    // zero; fails, changing nothing, for a name with characters outside 1 to 127.
    juce::Result setName (const juce::String& name);
};
