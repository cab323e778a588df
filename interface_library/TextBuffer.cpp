/*
 * Copies a String's UTF-8 bytes into a caller's buffer, cut back to a whole character and
 * zero-terminated, and gives the size the whole text needs.
 */
#include "TextBuffer.h"

#include <cstring>

size_t TextBuffer::copy (const juce::String& text, char* buffer, std::uint64_t size)
{
    if (buffer == nullptr || size == 0)
        return 0;

    const auto* bytes = reinterpret_cast<const unsigned char*> (text.toRawUTF8());
    // One byte is kept for the zero: "aé" (61 C3 A9) with size 3 gives 2, and since byte 2 (A9)
    // continues a character, the loop below backs to 1 and copies only "a".
    const auto available = (size_t) std::min<std::uint64_t> (size - 1, text.getNumBytesAsUTF8());
    auto length = available;

    // Step back over continuation bytes so that a cut never splits a character.
    if (length < text.getNumBytesAsUTF8())
        while (length > 0 && (bytes[length] & 0xC0) == 0x80)
            --length;

    std::memcpy (buffer, bytes, length);
    buffer[length] = 0;
    return length;
}

std::uint64_t TextBuffer::requiredSize (const juce::String& text)
{
    return (std::uint64_t) text.getNumBytesAsUTF8() + 1;
}
