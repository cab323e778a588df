#pragma once

#include <juce_core/juce_core.h>

/** A shared library loaded by absolute path, and the one search for such a library: beside the
    file that holds this code, then under program folders; never the working directory.
    One owner, not thread-safe. */
class SharedLibrary
{
public:
    SharedLibrary() = default;
    ~SharedLibrary();

    /** The file name of a library on this platform: the base name with ".so" or ".dll". */
    static juce::String getPlatformFileName (const juce::String& baseName);

    /** The system's folder of installed programs ("/opt" on Linux). */
    static juce::File getProgramFilesFolder();

    /** The folder of the file that holds this code: the program's for a program, the shared
        library's for a shared library. Never the working directory; an invalid File when it
        cannot be determined. */
    static juce::File getOwnFolder();

    /** The files to try, in search order: the file of that name in ownFolder (when valid),
        then every file of that name under each program folder, each folder walked in sorted
        order. The file in ownFolder is listed whether or not it exists; open() skips it then. */
    static juce::Array<juce::File> findCandidates (const juce::String& fileName, const juce::File& ownFolder,
                                                   const juce::Array<juce::File>& programFolders);

    /** Loads the regular file at this absolute path, freeing any library loaded before.
        False (and nothing held) when the path is not an absolute regular file or the
        system refuses to load it. */
    bool open (const juce::File& file);
    void close();

    bool isOpen() const noexcept { return handle != nullptr; }
    juce::File getFile() const { return file; }

    /** The address of an exported function, or null. */
    void* getFunction (const char* name) const;

private:
    void* handle = nullptr;
    juce::File file;

    JUCE_DECLARE_NON_COPYABLE (SharedLibrary)
};
