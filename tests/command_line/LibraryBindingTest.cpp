/*
 * Tests Library's version parsing and the message loadFrom returns for each way a load can fail.
 * The tests use prebuilt stub libraries that count their initialize and shutdown calls.
 */
#include "Library.h"
#include "TestSupport.h"

#include <dlfcn.h>
#include <gtest/gtest.h>

namespace
{
juce::File stub (const char* name)
{
    return juce::File (zelk::test::builtFile ("cli-stubs")).getChildFile (name).getChildFile (Library::fileName);
}

// RTLD_NOLOAD finds only a copy that is already loaded, so the counters read are those of the
// Library under test; -1 means the library is not loaded.
int calls (const juce::File& library, const char* counter)
{
    // The library is still loaded by the Library under test: this finds the same copy.
    auto* handle = ::dlopen (library.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    if (handle == nullptr)
        return -1;
    const auto count = reinterpret_cast<int (*)()> (::dlsym (handle, counter))();
    ::dlclose (handle);
    return count;
}
}

TEST (LibraryBinding, VersionTexts)
{
    // Major, minor and patch fill one byte each, parts past the third and trailing words are
    // dropped, and empty text gives 0.
    const std::pair<const char*, int> cases[] = {
        { "4.3", 0x40300 },
        { "4.2", 0x40200 },
        { "4.2.9", 0x40209 },
        { "4.3.1 beta 2", 0x40301 },
        { "5", 0x50000 },
        { "4.3.0.7", 0x40300 },
        { "", 0 },
    };
    for (auto& [text, version] : cases)
        EXPECT_EQ (Library::parseVersion (text), version) << text;
}

TEST (LibraryBinding, MessagesForEachFailure)
{
    {
        Library library;
        const auto message = library.loadFrom ({ juce::File ("/nonexistent/ZelkQELInterface.so") });
        EXPECT_EQ (message, "\nZelkQELInterface library not found.\n\nPlease check that ZelkQELInterface.so is in the same "
                            "folder as this application or is in your system path.");
    }

    const auto partial = stub ("partial");
    {
        Library::Ptr library (new Library());
        // Paths are tried in order: the missing file is skipped, and the partial stub is rejected
        // with the name of the function it lacks, without ever being initialized.
        EXPECT_EQ (library->loadFrom ({ juce::File ("/nonexistent/ZelkQELInterface.so"), partial }),
                   "Library " + partial.getFullPathName() + " missing function QEL_setDeviceIntParameter");
        EXPECT_EQ (library->loadFrom ({}), juce::String()); // a second load does nothing
        EXPECT_EQ (calls (partial, "stub_initializeCalls"), 0);
        EXPECT_EQ (calls (partial, "stub_shutdownCalls"), 0);
    }

    const auto old = stub ("old");
    Library::Ptr library (new Library());
    // The old stub is initialized exactly once before it is judged out of date.
    EXPECT_EQ (library->loadFrom ({ old }), "Library " + old.getFullPathName() + " is out of date.");
    EXPECT_EQ (calls (old, "stub_initializeCalls"), 1);

    const auto current = stub ("current");
    Library::Ptr good (new Library());
    // The first path loads, and it is not shut down while the Library holding it is alive.
    EXPECT_EQ (good->loadFrom ({ current, old }), juce::String());
    EXPECT_NE (good->QEL_setDeviceIntParameter, nullptr);
    EXPECT_EQ (calls (current, "stub_shutdownCalls"), 0);

    // Releasing the last reference shuts the library down before it is unloaded.
    auto* handle = ::dlopen (current.getFullPathName().toRawUTF8(), RTLD_NOW | RTLD_NOLOAD);
    ASSERT_NE (handle, nullptr);
    good = nullptr;
    EXPECT_EQ (reinterpret_cast<int (*)()> (::dlsym (handle, "stub_shutdownCalls"))(), 1);
    ::dlclose (handle);
}
