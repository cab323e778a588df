#pragma once

#include <juce_core/juce_core.h>

/** Replaces a file only after a complete, checked write: the bytes go to a temporary file,
    created exclusively in the folder of the file that is replaced, which is then renamed over it.
    A symbolic link as target is followed, so the file it points to is replaced and the link stays;
    the replaced file keeps its permissions. Temporaries left by killed writers of the same target
    are removed. On failure the old file stays as it was.
    Only a regular file, or a missing one, is ever replaced. Any other file (a pipe, a terminal, a
    device, a descriptor named as /dev/stdout or /dev/fd/N) is written where it is, never removed or
    renamed over; a folder is refused. Safe to call from any thread. */
class TextFileReplacer
{
public:
    /** What a write into a named pipe (or a terminal or device) waits for. */
    enum class PipeReader
    {
        /** A pipe that no program reads fails at once ("no program is reading from this
            pipe"), and one whose reader takes none of the data for 2 s fails then: for a
            caller that must not wait, such as a window's message thread. A descriptor named
            by path (/dev/stdout, /dev/fd/N) is written as it stands. */
        mustBeReading,
        /** Waits until a program opens the pipe and has taken all the data, as a shell's
            redirection does: for a command-line program. */
        mayBeWaitedFor
    };

    /** Writes text as UTF-8 without byte-order mark, with CR LF line ends. */
    static juce::Result replaceWithText (const juce::File& target,
                                         const juce::String& text,
                                         PipeReader pipeReader = PipeReader::mustBeReading);

    /** Writes the bytes as they are. */
    static juce::Result replaceWithData (const juce::File& target,
                                         const void* data,
                                         size_t numBytes,
                                         PipeReader pipeReader = PipeReader::mustBeReading);

    /** Every line feed not already preceded by a carriage return becomes CR LF. */
    static juce::String withCrLfLineEnds (const juce::String& text);
};
