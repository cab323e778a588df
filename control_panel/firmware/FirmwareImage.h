#pragma once

#include <juce_core/juce_core.h>

#include <optional>

/** A firmware image in memory: read-only bytes that live for the whole run, their count and the
    16-bit version they carry. Passed and copied by value; the four images the control panel
    carries are reached through the static accessors. Any thread. */
struct FirmwareImage
{
    const juce::uint8* data = nullptr;
    juce::uint64 size = 0;
    juce::uint16 version = 0;

    /** The interface module's image, version 0x4837, 65536 bytes. */
    static FirmwareImage interfaceModule();
    /** The QEL-C module's image, version 0x00C1, 13200 bytes. */
    static FirmwareImage comboModule();
    /** The QEL-B module's image, version 0x00B3, 10524 bytes. */
    static FirmwareImage bluetoothModule();
    /** The QEL-T module's image, version 0x0228, 20740 bytes. */
    static FirmwareImage tdmModule();

    /** The version as shown to the user: lower-case hexadecimal without leading zeros. */
    juce::String getVersionText() const;

    /** What an image's header says: the kind of target ('I' the interface module, 'C' QEL-C,
        'B' QEL-B, 'T' QEL-T, or another letter), the version, the image's whole length and the
        checksum of the whole image. */
    struct Header
    {
        char kind = 0;
        juce::uint16 version = 0;
        juce::uint32 length = 0;
        juce::uint32 checksum = 0;
    };

    /** The header's bytes: ASCII "ZQEL", the version little-endian, the kind letter, a zero byte,
        the length as 32 bits little-endian, the image's CRC-32 as 32 bits little-endian
        (ImageChecksum.h). */
    static constexpr juce::uint64 headerBytes = 16;

    /** The header at the start of `bytes`; none when they do not begin with one. */
    static std::optional<Header> readHeader (const juce::uint8* bytes, juce::uint64 size);

    /** The kind letter of an image's header; 0 when the bytes do not begin with one. */
    static char kindOf (const juce::uint8* bytes, juce::uint64 size);

    /** Empty when `bytes` are a whole image for a target of `kind`: they begin with a header of
        that kind, its length is their size (nothing cut off, nothing added) and its checksum is
        the checksum of their content (nothing changed). Else the reason to refuse them, which
        names `targetName` ("the QEL-C module in the Center slot") and says that nothing was
        written. */
    static juce::String checkWholeImage (const juce::uint8* bytes, juce::uint64 size, char kind,
                                         const juce::String& targetName);

    /** "the QEL interface", "a QEL-C module" ... for an image's kind letter; "another kind of
        target" for an unknown letter. */
    static juce::String describeKind (char kind);
};
