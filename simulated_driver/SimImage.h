// The simulator's rule for what a firmware image carries: a 16-byte header at its start, ASCII
// "ZQEL", the version as a 16-bit little-endian number, a kind byte ('I' interface, 'C' QEL-C,
// 'B' QEL-B, 'T' QEL-T), a 0 byte, the image's whole length as 32 bits little-endian and the
// CRC-32 of the whole image (zip's, with the four checksum bytes taken as zero) as 32 bits
// little-endian. A unit or module runs an image only when all of it holds. Header-only; any
// thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qelsim
{
struct SimImage
{
    static constexpr size_t headerSize = 16;
    static constexpr size_t checksumOffset = 12;
    static constexpr char interfaceKind = 'I', comboKind = 'C', bluetoothKind = 'B', tdmKind = 'T';

    // The CRC-32 of `size` bytes, the checksum field counted as zero.
    static uint32_t checksumOf (const uint8_t* bytes, size_t size)
    {
        uint32_t crc = 0xFFFFFFFFu;
        for (size_t i = 0; i < size; ++i)
        {
            crc ^= (i >= checksumOffset && i < checksumOffset + 4) ? 0u : bytes[i];
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
        }
        return crc ^ 0xFFFFFFFFu;
    }

    // Stores the checksum of the whole image into its header (for tests that make images).
    static void seal (uint8_t* bytes, size_t size)
    {
        if (size < headerSize)
            return;
        const uint32_t crc = checksumOf (bytes, size);
        for (int i = 0; i < 4; ++i)
            bytes[checksumOffset + i] = static_cast<uint8_t> (crc >> (8 * i));
    }

    // The length a header of the given kind gives, or nothing when the bytes do not begin with
    // such a header.
    static std::optional<uint32_t> lengthOf (const uint8_t* header, size_t size, char kind)
    {
        if (header == nullptr || size < headerSize || header[0] != 'Z' || header[1] != 'Q' || header[2] != 'E'
            || header[3] != 'L' || header[6] != static_cast<uint8_t> (kind) || header[7] != 0)
            return std::nullopt;
        return read32 (header + 8);
    }

    // The version of a whole image of the given kind: its header says that kind and its size,
    // and its checksum holds. Nothing otherwise.
    static std::optional<uint16_t> versionOf (const uint8_t* bytes, size_t size, char kind)
    {
        const auto length = lengthOf (bytes, size, kind);
        if (! length || *length != size || checksumOf (bytes, size) != read32 (bytes + checksumOffset))
            return std::nullopt;
        return static_cast<uint16_t> (bytes[4] | bytes[5] << 8);
    }

private:
    static uint32_t read32 (const uint8_t* p)
    {
        return p[0] | p[1] << 8 | p[2] << 16 | static_cast<uint32_t> (p[3]) << 24;
    }
};
} // namespace qelsim
