// Small text helpers of the simulated driver: UTF-8 to UTF-16, bytes as hex, and the
// message of a failed system call.
#pragma once

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <string>

namespace qelsim
{
// UTF-8 to UTF-16; a malformed sequence becomes U+FFFD.
inline std::u16string utf8ToUtf16 (const std::string& text)
{
    std::u16string result;
    for (size_t i = 0; i < text.size();)
    {
        const auto byte = static_cast<uint8_t> (text[i]);
        uint32_t code = 0xFFFD;
        size_t extra = 0;
        if (byte < 0x80)
            code = byte;
        else if ((byte & 0xE0) == 0xC0)
            code = byte & 0x1F, extra = 1;
        else if ((byte & 0xF0) == 0xE0)
            code = byte & 0x0F, extra = 2;
        else if ((byte & 0xF8) == 0xF0)
            code = byte & 0x07, extra = 3;
        bool valid = byte < 0x80 || extra > 0;
        for (size_t k = 1; valid && k <= extra; ++k)
        {
            if (i + k >= text.size() || (static_cast<uint8_t> (text[i + k]) & 0xC0) != 0x80)
                valid = false;
            else
                code = (code << 6) | (static_cast<uint8_t> (text[i + k]) & 0x3F);
        }
        if (! valid || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
        {
            code = 0xFFFD;
            extra = 0;
        }
        i += 1 + extra;
        if (code >= 0x10000)
        {
            code -= 0x10000;
            result += static_cast<char16_t> (0xD800 + (code >> 10));
            result += static_cast<char16_t> (0xDC00 + (code & 0x3FF));
        }
        else
        {
            result += static_cast<char16_t> (code);
        }
    }
    return result;
}

// Lowercase hex of the bytes, no separators.
inline std::string toHex (const uint8_t* data, size_t length)
{
    static const char digits[] = "0123456789abcdef";
    std::string text;
    text.reserve (length * 2);
    for (size_t i = 0; i < length; ++i)
    {
        text += digits[data[i] >> 4];
        text += digits[data[i] & 0x0F];
    }
    return text;
}

// Lowercase hex of a value's bytes as they lie in memory (numbers little-endian).
template <typename T>
std::string hexOf (const T& value)
{
    return toHex (reinterpret_cast<const uint8_t*> (&value), sizeof (value));
}

// "<what> <path>: <the system's text for errno>", right after a failed call on the path.
inline std::string systemError (const std::string& what, const std::string& path)
{
    return what + " " + path + ": " + std::strerror (errno);
}
} // namespace qelsim
