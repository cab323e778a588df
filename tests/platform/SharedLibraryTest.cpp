/*
 * Checks how candidate library paths are listed and which files may be opened. findCandidates puts
 * the file in the code's own folder first, whether or not it exists. It then lists every file of
 * that exact name found under each program folder, folder by folder in the order given; absent
 * folders add nothing.
 */
#include "SharedLibrary.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

// other.so has a different name and is left out; within the product folder a/x/lib.so comes before
// b/lib.so, and bin/lib.so heads the list though it was never created.
TEST (SharedLibrary, CandidatesAreBesideTheCodeThenUnderEachProgramFolderInOrder)
{
    zelk::test::TemporaryFolder temporary ("shared-library");
    ASSERT_TRUE (temporary.isValid());
    const juce::File root (temporary.string());
    const auto product = root.getChildFile ("Zelk QEL");
    const auto driver = root.getChildFile ("Zelk QEL Driver");
    const char* const files[] = { "Zelk QEL/b/lib.so", "Zelk QEL/a/x/lib.so", "Zelk QEL/a/other.so",
                                  "Zelk QEL Driver/lib.so" };
    for (auto* name : files)
    {
        ASSERT_TRUE (root.getChildFile (name).getParentDirectory().createDirectory());
        ASSERT_TRUE (root.getChildFile (name).create());
    }

    const auto candidates = SharedLibrary::findCandidates ("lib.so", root.getChildFile ("bin"),
                                                           { product, root.getChildFile ("missing"), driver });
    const juce::Array<juce::File> expected { root.getChildFile ("bin/lib.so"), product.getChildFile ("a/x/lib.so"),
                                             product.getChildFile ("b/lib.so"), driver.getChildFile ("lib.so") };
    EXPECT_EQ (candidates, expected);

    // Without an own folder the walk alone remains.
    EXPECT_EQ (SharedLibrary::findCandidates ("lib.so", juce::File(), { driver }),
               juce::Array<juce::File> { driver.getChildFile ("lib.so") });
}

TEST (SharedLibrary, OpensOnlyAnAbsoluteRegularFile)
{
    zelk::test::TemporaryFolder temporary ("shared-library");
    const juce::File root (temporary.string());
    const auto notALibrary = root.getChildFile ("lib.so");
    ASSERT_TRUE (notALibrary.replaceWithText ("not a library"));

    SharedLibrary library;
    // A folder, a text file that is not a library and a missing path each fail to open and leave
    // the object closed, with no function to look up.
    for (auto& file : { root, notALibrary, root.getChildFile ("missing.so") })
    {
        EXPECT_FALSE (library.open (file)) << file.getFullPathName();
        EXPECT_FALSE (library.isOpen());
        EXPECT_EQ (library.getFunction ("anything"), nullptr);
    }
}

TEST (SharedLibrary, OwnFolderIsTheFolderOfTheRunningFile)
{
    // A test program links the platform layer statically, so its folder is the program's.
    EXPECT_EQ (SharedLibrary::getOwnFolder(),
               juce::File::getSpecialLocation (juce::File::currentExecutableFile).getParentDirectory());
}
