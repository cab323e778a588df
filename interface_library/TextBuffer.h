#pragma once

#include <juce_core/juce_core.h>

#include <cstdint>

/** Copies texts into buffers that callers of the C interface own: UTF-8, at most size - 1
    bytes and never part of a character, then a zero byte; nothing for a null buffer or
    size 0. Runs on the calling thread. */
class TextBuffer
{
public:
    /** Writes text into buffer; returns the number of text bytes written (without the zero). */
    static size_t copy (const juce::String& text, char* buffer, std::uint64_t size);

    /** The size a buffer needs for the whole text: its UTF-8 bytes plus the zero byte. */
    static std::uint64_t requiredSize (const juce::String& text);

private:
    TextBuffer() = delete;
};
