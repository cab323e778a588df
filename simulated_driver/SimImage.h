// The simulator's rule for what a firmware image carries: a header at its start, ASCII "ZQEL",
// the version as a 16-bit little-endian number, a kind byte ('I' interface, 'C' QEL-C,
// 'B' QEL-B, 'T' QEL-T) and a 0 byte; the image's length follows, which the simulated unit does
// not read. Header-only; any thread.
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

namespace qelsim
{
struct SimImage
{
    static constexpr size_t headerSize = 8;
    static constexpr char interfaceKind = 'I', comboKind = 'C', bluetoothKind = 'B', tdmKind = 'T';

    // The version of an image of the given kind, or nothing when the bytes do not begin
    // with such a header.
    static std::optional<uint16_t> versionOf (const uint8_t* bytes, size_t size, char kind)
    {
        if (bytes == nullptr || size < headerSize || bytes[0] != 'Z' || bytes[1] != 'Q' || bytes[2] != 'E'
            || bytes[3] != 'L' || bytes[6] != static_cast<uint8_t> (kind) || bytes[7] != 0)
            return std::nullopt;
        return static_cast<uint16_t> (bytes[4] | bytes[5] << 8);
    }
};
} // namespace qelsim
