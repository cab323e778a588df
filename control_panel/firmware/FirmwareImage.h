#pragma once

#include <juce_core/juce_core.h>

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

    /** The kind of target that an image's header names: 'I' the interface module, 'C' QEL-C,
        'B' QEL-B, 'T' QEL-T (or another letter); 0 when the bytes do not begin with an image
        header (ASCII "ZQEL", the version little-endian, the kind letter, a zero byte). */
    static char kindOf (const juce::uint8* bytes, juce::uint64 size);
};
