/*
 * Gives the four firmware images built into the control panel as FirmwareImage values with their
 * versions, and reads and checks the 16-byte header at the start of an image. readHeader is the
 * single parser, and kindOf and checkWholeImage build on it. checkWholeImage turns each way an
 * image can fall short into a sentence that names the target and ends with the nothing-written
 * text that FirmwareTask::describeFailure looks for.
 */
#include "FirmwareImage.h"

#include "FirmwareImages.h"
#include "ImageChecksum.h"
#include "UpdateTarget.h"

#include <cstring>

namespace
{
FirmwareImage makeImage (const char* data, int size, juce::uint16 version)
{
    // The embedded arrays' int sizes become the 64-bit size; only a pointer is taken, so each
    // image refers to data that lives for the whole run.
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

std::optional<FirmwareImage::Header> FirmwareImage::readHeader (const juce::uint8* bytes, juce::uint64 size)
{
    // A header needs all 16 bytes, the four magic letters, a non-zero kind letter at byte 6 and a
    // zero at byte 7; anything else counts as no header.
    if (bytes == nullptr || size < headerBytes || std::memcmp (bytes, "ZQEL", 4) != 0 || bytes[6] == 0 || bytes[7] != 0)
        return std::nullopt;
    // The version comes from bytes 4 and 5 and the length from bytes 8 to 11, both little-endian.
    return Header { (char) bytes[6], juce::ByteOrder::littleEndianShort (bytes + 4), juce::ByteOrder::littleEndianInt (bytes + 8),
                    ImageChecksum::storedIn (bytes) };
}

char FirmwareImage::kindOf (const juce::uint8* bytes, juce::uint64 size)
{
    const auto header = readHeader (bytes, size);
    return header ? header->kind : 0;
}

juce::String FirmwareImage::describeKind (char kind)
{
    const auto name = UpdateTarget::kindName (kind);
    // The interface kind reads "the ..." and module kinds read "a ... module"; a letter that
    // kindName gives no name for falls back to a general phrase.
    if (kind == UpdateTarget::interfaceKind)
        return "the " + name;
    return name.isNotEmpty() ? "a " + name + " module" : juce::String ("another kind of target");
}

juce::String FirmwareImage::checkWholeImage (const juce::uint8* bytes, juce::uint64 size, char kind,
                                             const juce::String& targetName)
{
    const juce::String nothingWritten (" Nothing was written.");
    const auto header = readHeader (bytes, size);
    if (! header)
        return "This file is not a firmware image for " + targetName + ": it does not begin with a firmware header." + nothingWritten;
    if (header->kind != kind)
        return "This firmware image is for " + describeKind (header->kind) + ", not for " + targetName + "." + nothingWritten;
    // The size must equal the header's length before the checksum is computed over all the bytes:
    // a 65000-byte file whose header gives 65536 stops here.
    if (header->length != size)
        return "This firmware image for " + targetName + " is not whole: its header gives " + juce::String (header->length)
               + " bytes, the file holds " + juce::String (size) + "." + nothingWritten;
    if (const auto actual = ImageChecksum::of (bytes, (size_t) size); actual != header->checksum)
        return "This firmware image for " + targetName + " is damaged: its content does not match the checksum in its header."
               + nothingWritten;
    return {};
}
