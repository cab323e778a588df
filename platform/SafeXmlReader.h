#pragma once

#include <juce_core/juce_core.h>

#include <memory>

/** The one way the system reads an XML document that a user can be handed (session files, the
    settings file): a regular file of bounded size, read whole and checked before the framework's
    parser sees it, so no other file can be reached and no document can hang or exhaust the program.
    Stateless; safe to call from any thread. */
class SafeXmlReader
{
public:
    /** The largest file read, far above any real session or settings file. */
    static constexpr juce::int64 maxFileBytes = 4 * 1024 * 1024;

    /** The deepest nesting of elements accepted (the outermost element is level 1). */
    static constexpr int maxDepth = 32;

    /** Reads and parses a file. Returns null and puts the reason into failure when the file is not
        a regular file, is larger than maxFileBytes, cannot be read, or its text is refused. */
    static std::unique_ptr<juce::XmlElement> readFile (const juce::File& file, juce::String& failure);

    /** Parses a document held in memory. Returns null and puts the reason into failure when it
        declares a document type or entities, holds a processing instruction other than the XML
        declaration, nests deeper than maxDepth, or is not well-formed up to its last closing tag. */
    static std::unique_ptr<juce::XmlElement> parseText (const juce::String& text, juce::String& failure);
};
