#pragma once

#include <juce_core/juce_core.h>

/** Writes a text file safely: UTF-8 without byte-order mark, CR LF line ends, into a
    hidden temporary file in the target's folder that replaces the target only after a
    complete, flushed and checked write. On failure the old target stays as it was. */
class TextFileReplacer
{
public:
    static juce::Result replaceWithText (const juce::File& target, const juce::String& text);

    /** Every line feed not already preceded by a carriage return becomes CR LF. */
    static juce::String withCrLfLineEnds (const juce::String& text);
};
