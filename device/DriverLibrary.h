// The platform's side of loading the USB audio driver's API library: its file name,
// the folders it is looked for in, and opening a file by absolute path. Everything
// that differs between Linux and Windows in the driver binding lives here.
// Not thread-safe; owned by one DriverApi.
#pragma once

#include <juce_core/juce_core.h>

class DriverLibrary
{
public:
    DriverLibrary() = default;
    ~DriverLibrary();

    // "zelkqelapi_x64.so" on Linux, "zelkqelapi_x64.dll" on Windows.
    static juce::String getFileName();

    // The folder of the file that holds this code: the program's for a program, the
    // shared library's for a shared library. Never the working directory; an invalid
    // File when it cannot be determined.
    static juce::File getOwnFolder();

    // The program-files folders of the product and of its driver, in search order.
    static juce::Array<juce::File> getProgramFolders();

    // Loads the regular file at this absolute path, freeing any library loaded before.
    // Returns false (and holds nothing) when the path is not an absolute regular file
    // or the system refuses to load it.
    bool open (const juce::File& file);
    void close();

    bool isOpen() const noexcept { return handle != nullptr; }
    juce::File getFile() const { return file; }

    // The address of an exported function, or null.
    void* getFunction (const char* name) const;

private:
    void* handle = nullptr;
    juce::File file;

    JUCE_DECLARE_NON_COPYABLE (DriverLibrary)
};
