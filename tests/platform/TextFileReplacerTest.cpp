#include "TextFileReplacer.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <csignal>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

namespace
{
class TextFileReplacerTest : public testing::Test
{
protected:
    juce::File file (const std::string& name) const { return juce::File ((folder / name).string()); }

    // Every entry of a folder, hidden ones too.
    static juce::StringArray entries (const juce::File& dir)
    {
        juce::StringArray names;
        for (auto& f : dir.findChildFiles (juce::File::findFilesAndDirectories, false, "*"))
            names.add (f.getFileName());
        names.sort (false);
        return names;
    }

    static mode_t modeOf (const juce::File& f)
    {
        struct stat info
        {};
        ::lstat (f.getFullPathName().toRawUTF8(), &info);
        return info.st_mode;
    }

    zelk::test::TemporaryFolder folder { "replace" };
};

TEST_F (TextFileReplacerTest, KeepsTheModeOfTheReplacedFile)
{
    for (const mode_t mode : { 0600, 0640, 0444 })
    {
        const auto target = file ("mode-" + std::to_string (mode));
        ASSERT_TRUE (target.replaceWithText ("old"));
        ASSERT_EQ (::chmod (target.getFullPathName().toRawUTF8(), mode), 0);

        ASSERT_TRUE (TextFileReplacer::replaceWithText (target, "new").wasOk());
        EXPECT_EQ (target.loadFileAsString(), "new");
        EXPECT_EQ (modeOf (target) & 07777, mode);
    }

    // A new file gets what the user's mask allows.
    const auto previousMask = ::umask (027);
    const auto fresh = file ("fresh");
    EXPECT_TRUE (TextFileReplacer::replaceWithText (fresh, "x").wasOk());
    ::umask (previousMask);
    EXPECT_EQ (modeOf (fresh) & 07777, 0640u);
}

TEST_F (TextFileReplacerTest, WritesTheFileALinkPointsToInItsOwnFolder)
{
    const auto real = juce::File (folder.string()).getChildFile ("elsewhere/real.qelsession");
    ASSERT_TRUE (real.getParentDirectory().createDirectory());
    ASSERT_TRUE (real.replaceWithText ("old"));
    ASSERT_EQ (::chmod (real.getFullPathName().toRawUTF8(), 0600), 0);

    // A chain of two links, one relative and one absolute.
    const auto link = file ("link.qelsession");
    const auto chain = file ("chain.qelsession");
    ASSERT_EQ (::symlink ("elsewhere/real.qelsession", link.getFullPathName().toRawUTF8()), 0);
    ASSERT_EQ (::symlink (link.getFullPathName().toRawUTF8(), chain.getFullPathName().toRawUTF8()), 0);

    ASSERT_TRUE (TextFileReplacer::replaceWithText (chain, "new").wasOk());

    EXPECT_TRUE (S_ISLNK (modeOf (link)));
    EXPECT_TRUE (S_ISLNK (modeOf (chain)));
    EXPECT_EQ (real.loadFileAsString(), "new");
    EXPECT_EQ (modeOf (real) & 07777, 0600u);
    EXPECT_EQ (entries (real.getParentDirectory()), juce::StringArray ("real.qelsession"));
    EXPECT_EQ (entries (juce::File (folder.string())), juce::StringArray ("chain.qelsession", "elsewhere", "link.qelsession"));

    // A link to a file that does not exist yet creates that file.
    const auto dangling = file ("dangling");
    ASSERT_EQ (::symlink ("elsewhere/new.qelsession", dangling.getFullPathName().toRawUTF8()), 0);
    ASSERT_TRUE (TextFileReplacer::replaceWithText (dangling, "made").wasOk());
    EXPECT_EQ (real.getSiblingFile ("new.qelsession").loadFileAsString(), "made");
    EXPECT_TRUE (S_ISLNK (modeOf (dangling)));

    // A loop of links is refused.
    const auto loop = file ("loop");
    ASSERT_EQ (::symlink ("loop", loop.getFullPathName().toRawUTF8()), 0);
    EXPECT_TRUE (TextFileReplacer::replaceWithText (loop, "x").failed());
}

TEST_F (TextFileReplacerTest, AKilledWritersTemporaryIsRemovedByTheNextWrite)
{
    const auto target = file ("out.json");
    ASSERT_TRUE (target.replaceWithText ("old"));

    // The writer is killed by the file-size limit's signal in the middle of its write.
    const auto writer = ::fork();
    ASSERT_GE (writer, 0);
    if (writer == 0)
    {
        std::signal (SIGXFSZ, SIG_DFL);
        rlimit limited { 1000, 1000 };
        ::setrlimit (RLIMIT_FSIZE, &limited);
        TextFileReplacer::replaceWithText (target, juce::String::repeatedString ("x", 20000));
        ::_exit (0);
    }

    int status = 0;
    ASSERT_EQ (::waitpid (writer, &status, 0), writer);
    ASSERT_TRUE (WIFSIGNALED (status));
    EXPECT_EQ (target.loadFileAsString(), "old");
    ASSERT_EQ (entries (juce::File (folder.string())).size(), 2) << entries (juce::File (folder.string())).joinIntoString (" ");

    // A temporary of a process that still runs (this one's parent) is another writer's: it stays.
    const auto running = file (".out.json." + std::to_string (::getppid()) + ".1234abcd.tmp");
    ASSERT_TRUE (running.replaceWithText ("busy"));

    ASSERT_TRUE (TextFileReplacer::replaceWithText (target, "new").wasOk());
    EXPECT_EQ (target.loadFileAsString(), "new");
    EXPECT_EQ (entries (juce::File (folder.string())), juce::StringArray (running.getFileName(), "out.json"));
}

TEST_F (TextFileReplacerTest, ShortWriteLeavesTheOldFileAndNoTemporary)
{
    ASSERT_TRUE (folder.isValid());
    const juce::File dir (folder.string());
    const auto target = dir.getChildFile ("out.json");
    ASSERT_TRUE (target.replaceWithText ("old"));

    ASSERT_TRUE (TextFileReplacer::replaceWithText (target, "a\nb\r\nc\n").wasOk());
    EXPECT_EQ (target.loadFileAsString(), "a\r\nb\r\nc\r\n");

    // A file-size limit turns the write into a short one.
    auto* previousHandler = std::signal (SIGXFSZ, SIG_IGN);
    rlimit previous {};
    ::getrlimit (RLIMIT_FSIZE, &previous);
    rlimit limited = previous;
    limited.rlim_cur = 1000;
    ::setrlimit (RLIMIT_FSIZE, &limited);

    const auto result = TextFileReplacer::replaceWithText (target, juce::String::repeatedString ("x", 20000));

    ::setrlimit (RLIMIT_FSIZE, &previous);
    std::signal (SIGXFSZ, previousHandler);

    EXPECT_TRUE (result.failed());
    EXPECT_EQ (target.loadFileAsString(), "a\r\nb\r\nc\r\n");
    EXPECT_EQ (dir.getNumberOfChildFiles (juce::File::findFiles | juce::File::ignoreHiddenFiles, "*")
                   + dir.getNumberOfChildFiles (juce::File::findFiles, ".*"),
               1);

    EXPECT_TRUE (TextFileReplacer::replaceWithText (dir.getChildFile ("missing/out.json"), "x").failed());
}
} // namespace
