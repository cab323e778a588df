// The checksum of a firmware image file: the CRC-32 of zip and PNG (reflected polynomial
// 0xEDB88320, initial value and final XOR all ones) over the whole image, with the four bytes
// of the checksum field itself taken as zero. Shared by the control panel's image check and the
// program that makes the carried images; plain C++ with no framework, any thread.
#pragma once

#include <cstddef>
#include <cstdint>

namespace ImageChecksum
{
/** Where the checksum sits in an image's header: bytes 12 to 15, little-endian. */
constexpr std::size_t fieldOffset = 12;
constexpr std::size_t fieldBytes = 4;

/** The CRC-32 of `size` bytes, the checksum field counted as zero (when the bytes reach it). */
inline std::uint32_t of (const std::uint8_t* bytes, std::size_t size)
{
    std::uint32_t crc = 0xFFFFFFFFu;
    for (std::size_t i = 0; i < size; ++i)
    {
        const std::uint8_t b = (i >= fieldOffset && i < fieldOffset + fieldBytes) ? 0 : bytes[i];
        crc ^= b;
        for (int bit = 0; bit < 8; ++bit)
            crc = (crc >> 1) ^ (0xEDB88320u & (0u - (crc & 1u)));
    }
    return crc ^ 0xFFFFFFFFu;
}

/** The checksum stored in an image's header (the bytes must reach past the field). */
inline std::uint32_t storedIn (const std::uint8_t* bytes)
{
    return static_cast<std::uint32_t> (bytes[fieldOffset]) | static_cast<std::uint32_t> (bytes[fieldOffset + 1]) << 8
           | static_cast<std::uint32_t> (bytes[fieldOffset + 2]) << 16 | static_cast<std::uint32_t> (bytes[fieldOffset + 3]) << 24;
}

/** Stores the checksum of the whole image into its header field. */
inline void seal (std::uint8_t* bytes, std::size_t size)
{
    if (size < fieldOffset + fieldBytes)
        return;
    const auto crc = of (bytes, size);
    for (std::size_t i = 0; i < fieldBytes; ++i)
        bytes[fieldOffset + i] = static_cast<std::uint8_t> (crc >> (8 * i));
}
} // namespace ImageChecksum
