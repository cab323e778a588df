// Writes the four stand-in firmware images that the control panel carries, into the folder given
// as the only argument: interface.bin, qel-c.bin, qel-b.bin and qel-t.bin. They are the project's
// own data, not firmware of any device: a 16-byte header (ASCII "ZQEL", the 16-bit version
// little-endian, a kind letter, a zero byte, the image's whole length in bytes as 32 bits
// little-endian, the CRC-32 of the whole image as 32 bits little-endian, see ImageChecksum.h),
// then filler from a fixed pseudo-random sequence so that a read-back that went wrong anywhere
// shows. The simulated driver reads the version from the header and runs only an image whose
// checksum holds (simulated_driver/scenarios/README.md). Same output on every run.
#include "../ImageChecksum.h"

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <string>
#include <vector>

namespace
{
struct ImageSpec
{
    const char* fileName;
    std::size_t size;
    std::uint16_t version;
    char kind;
};

constexpr ImageSpec images[] = {
    { "interface.bin", 65536, 0x4837, 'I' },
    { "qel-c.bin", 13200, 0x00C1, 'C' },
    { "qel-b.bin", 10524, 0x00B3, 'B' },
    { "qel-t.bin", 20740, 0x0228, 'T' },
};

std::vector<std::uint8_t> makeImage (const ImageSpec& spec)
{
    std::vector<std::uint8_t> bytes (spec.size);
    std::uint32_t state = 0x9E3779B9u ^ (static_cast<std::uint32_t> (spec.kind) << 16) ^ spec.version;

    for (auto& b : bytes)
    {
        state ^= state << 13;
        state ^= state >> 17;
        state ^= state << 5;
        b = static_cast<std::uint8_t> (state >> 24);
    }

    const auto length = static_cast<std::uint32_t> (spec.size);
    const std::uint8_t header[12] = { 'Z', 'Q', 'E', 'L',
                                      static_cast<std::uint8_t> (spec.version & 0xFF),
                                      static_cast<std::uint8_t> (spec.version >> 8),
                                      static_cast<std::uint8_t> (spec.kind), 0,
                                      static_cast<std::uint8_t> (length), static_cast<std::uint8_t> (length >> 8),
                                      static_cast<std::uint8_t> (length >> 16), static_cast<std::uint8_t> (length >> 24) };
    for (std::size_t i = 0; i < sizeof (header); ++i)
        bytes[i] = header[i];
    ImageChecksum::seal (bytes.data(), bytes.size());
    return bytes;
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::fprintf (stderr, "usage: %s <output folder>\n", argv[0]);
        return 2;
    }

    for (const auto& spec : images)
    {
        const std::string path = std::string (argv[1]) + "/" + spec.fileName;
        const auto bytes = makeImage (spec);
        std::ofstream out (path, std::ios::binary | std::ios::trunc);
        out.write (reinterpret_cast<const char*> (bytes.data()), static_cast<std::streamsize> (bytes.size()));
        if (! out)
        {
            std::fprintf (stderr, "cannot write %s\n", path.c_str());
            return 1;
        }
    }
    return 0;
}
