/*
 * Converts text to CR LF line ends and writes it as UTF-8 into a hidden temporary file beside the
 * target, which is checked and then renamed over the target.
 */
#include "TextFileReplacer.h"

juce::String TextFileReplacer::withCrLfLineEnds (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 64);

    juce::juce_wchar previous = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        // A lone LF gains a CR; an existing CR LF and a lone CR stay, so a, LF, b, CR LF, c
        // becomes a, CR LF, b, CR LF, c.
        if (c == '\n' && previous != '\r')
            result << '\r';
        result << juce::String::charToString (c);
        previous = c;
    }

    return result;
}

juce::Result TextFileReplacer::replaceWithText (const juce::File& target, const juce::String& text)
{
    const auto failure = juce::Result::fail ("Unable to write " + target.getFullPathName());

    if (target.isDirectory())
        return failure;

    // TemporaryFile deletes its file when it goes out of scope unless it was moved into place, so
    // every early return leaves the target alone.
    juce::TemporaryFile temporary (target, juce::TemporaryFile::useHiddenFile);
    const auto converted = withCrLfLineEnds (text);

    const auto numBytes = converted.getNumBytesAsUTF8();

    {
        juce::FileOutputStream out (temporary.getFile(), 16384);

        if (! out.openedOk())
            return failure;

        if (! out.write (converted.toRawUTF8(), numBytes))
            return failure;

        out.flush();

        if (out.getStatus().failed())
            return failure;
    }

    // A short write leaves the stream's status untouched, so the size is checked too.
    if (temporary.getFile().getSize() != (juce::int64) numBytes)
        return failure;

    // The temporary file is complete and synced: one rename puts it in place.
    if (! temporary.getFile().replaceFileIn (target))
        return failure;

    return juce::Result::ok();
}
