#pragma once

// Builds TEDS memory images bit by bit for the tests and the scenario data, without
// the decoder's reader: bit k of the image is bit k % 8 of byte k / 8, values are
// written least significant bit first.

#include <juce_core/juce_core.h>

#include <cstdint>
#include <string>
#include <vector>

class TEDSImageWriter
{
public:
    explicit TEDSImageWriter (size_t sizeInBytes = 128) : bytes (sizeInBytes, 0) {}

    TEDSImageWriter& put (std::uint32_t value, int width)
    {
        for (int i = 0; i < width; ++i, ++position)
            if (((value >> i) & 1u) != 0 && position / 8 < bytes.size())
                bytes[position / 8] |= (std::uint8_t) (1u << (position % 8));
        return *this;
    }

    TEDSImageWriter& basicTEDS (std::uint32_t manufacturer, std::uint32_t model, std::uint32_t versionLetter,
                                std::uint32_t versionNumber, std::uint32_t serial)
    {
        return put (manufacturer, 14).put (model, 15).put (versionLetter, 5).put (versionNumber, 6).put (serial, 24);
    }

    TEDSImageWriter& recordHeader (std::uint32_t selector = 0, std::uint32_t templateId = 27)
    {
        return put (selector, 2).put (templateId, 8);
    }

    size_t bitPosition() const { return position; }
    std::vector<std::uint8_t>& data() { return bytes; }
    juce::MemoryBlock block() const { return { bytes.data(), bytes.size() }; }

    // The 8-bit checksum kept in the last byte: the bytes after the Basic TEDS, the
    // checksum included, add up to 0 modulo 256.
    void sealWithChecksum()
    {
        std::uint8_t sum = 0;
        for (size_t i = 8; i + 1 < bytes.size(); ++i)
            sum = (std::uint8_t) (sum + bytes[i]);
        bytes.back() = (std::uint8_t) (0x100 - sum);
    }

    static bool checksumIsValid (const std::vector<std::uint8_t>& image)
    {
        std::uint8_t sum = 0;
        for (size_t i = 8; i < image.size(); ++i)
            sum = (std::uint8_t) (sum + image[i]);
        return image.size() > 8 && sum == 0;
    }

    std::string hex() const
    {
        static const char digits[] = "0123456789abcdef";
        std::string text;
        for (auto byte : bytes)
            text += { digits[byte >> 4], digits[byte & 15] };
        return text;
    }

private:
    std::vector<std::uint8_t> bytes;
    size_t position = 0;
};

// The raw values of one template-27 record, in the order of their bits.
struct MicrophoneRecord
{
    bool sensitivityCase = false; // case 1 of the first select case
    std::uint32_t sensitivity = 0;
    std::uint32_t defaultSensitivity = 0, multiplexer = 0, lowSensitivity = 0, highSensitivity = 0;
    std::uint32_t referenceFrequency = 0, polarization = 0;
    bool testGainCase = false;
    std::uint32_t testGain = 0;
    std::uint32_t micType = 0, micSize = 0, equivalentVolume = 0;
    bool responseCase = false;
    std::uint32_t response[9] = {}; // rows of the response case, widths 1 7 8 7 8 8 8 6 8
    std::uint32_t polarity = 0, calibrationDate = 0, calibrationInitials = 0, calibrationPeriod = 0;
    std::uint32_t measurementId = 0;

    void writeTo (TEDSImageWriter& writer) const
    {
        static const int responseWidths[9] = { 1, 7, 8, 7, 8, 8, 8, 6, 8 };

        writer.recordHeader();
        writer.put (sensitivityCase ? 1 : 0, 1);
        if (sensitivityCase)
            writer.put (defaultSensitivity, 2).put (multiplexer, 1).put (lowSensitivity, 16).put (highSensitivity, 16);
        else
            writer.put (sensitivity, 16);

        writer.put (referenceFrequency, 8).put (polarization, 2).put (testGainCase ? 1 : 0, 1);
        if (testGainCase)
            writer.put (testGain, 10);

        writer.put (micType, 2).put (micSize, 2).put (equivalentVolume, 8).put (responseCase ? 1 : 0, 1);
        if (responseCase)
            for (int i = 0; i < 9; ++i)
                writer.put (response[i], responseWidths[i]);

        writer.put (polarity, 1).put (calibrationDate, 16).put (calibrationInitials, 15);
        writer.put (calibrationPeriod, 12).put (measurementId, 11);
    }
};

// Three 5-bit characters from " ABCDEFGHIJKLMNOPQRSTUVWXYZ,./_@", first in the lowest bits.
inline std::uint32_t initials (const char* text)
{
    auto code = [] (char c) -> std::uint32_t { return c == ' ' ? 0u : (std::uint32_t) (c - 'A' + 1); };
    return code (text[0]) | code (text[1]) << 5 | code (text[2]) << 10;
}
