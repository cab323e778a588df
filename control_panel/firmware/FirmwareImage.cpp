#include "FirmwareImage.h"

#include "FirmwareImages.h"

#include <cstring>

namespace
{
FirmwareImage makeImage (const char* data, int size, juce::uint16 version)
{
    return { reinterpret_cast<const juce::uint8*> (data), (juce::uint64) size, version };
}
} // namespace

FirmwareImage FirmwareImage::interfaceModule()
{
    return makeImage (FirmwareImages::interface_bin, FirmwareImages::interface_binSize, 0x4837);
}

FirmwareImage FirmwareImage::comboModule()
{
    return makeImage (FirmwareImages::qel_c_bin, FirmwareImages::qel_c_binSize, 0x00C1);
}

FirmwareImage FirmwareImage::bluetoothModule()
{
    return makeImage (FirmwareImages::qel_b_bin, FirmwareImages::qel_b_binSize, 0x00B3);
}

FirmwareImage FirmwareImage::tdmModule()
{
    return makeImage (FirmwareImages::qel_t_bin, FirmwareImages::qel_t_binSize, 0x0228);
}

juce::String FirmwareImage::getVersionText() const
{
    return juce::String::toHexString ((int) version);
}

char FirmwareImage::kindOf (const juce::uint8* bytes, juce::uint64 size)
{
    constexpr juce::uint64 headerBytes = 8;
    if (bytes == nullptr || size < headerBytes || std::memcmp (bytes, "ZQEL", 4) != 0 || bytes[6] == 0 || bytes[7] != 0)
        return 0;
    return (char) bytes[6];
}
