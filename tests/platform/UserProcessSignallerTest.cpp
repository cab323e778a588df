#include "TestSupport.h"
#include "UserProcessSignaller.h"

#include <gtest/gtest.h>

#include <cerrno>
#include <cstring>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

// Which processes are matched and signalled is tested end to end with the installer clean-up
// program; here are the pieces that a real process table cannot show on demand.

TEST (UserProcessSignaller, executableFileNameFromTheLinkTarget)
{
    const struct
    {
        const char* target;
        bool removed;
        const char* expected;
    } cases[] {
        { "/opt/Zelk QEL/Zelk QEL Control Panel", false, "Zelk QEL Control Panel" },
        { "/opt/Zelk QEL/Zelk QEL Control Panel (deleted)", true, "Zelk QEL Control Panel" },
        // A file really named with the suffix keeps it while it exists.
        { "/opt/Zelk QEL/Zelk QEL Control Panel (deleted)", false, "Zelk QEL Control Panel (deleted)" },
        { "/tmp/x/Zelk QEL Control Panel (deleted) (deleted)", true, "Zelk QEL Control Panel (deleted)" },
        { "/usr/bin/bash", true, "bash" },
        { "Zelk QEL Control Panel", false, "Zelk QEL Control Panel" },
    };

    for (auto& c : cases)
        EXPECT_EQ (UserProcessSignaller::fileNameOfExecutableLink (c.target, c.removed), juce::String (c.expected)) << c.target;
}

TEST (UserProcessSignaller, aProcessTableThatCannotBeReadIsReportedWithTheSystemsText)
{
    zelk::test::TemporaryFolder folder;
    UserProcessSignaller signaller ("Zelk QEL Control Panel");
    signaller.setProcessFolder ((folder / "missing").string());

    const auto outcome = signaller.signalAll (UserProcessSignaller::Request::endSession);

    EXPECT_EQ (outcome.listingError, juce::String (std::strerror (ENOENT)));
    EXPECT_EQ (outcome.matched, 0);
    EXPECT_TRUE (outcome.openErrors.isEmpty());
}

TEST (UserProcessSignaller, aProcessThatCannotBeOpenedIsReportedWithTheSystemsText)
{
    // A process table that lists one live child of this test; with no descriptor left after
    // the table's own, the child cannot be opened.
    zelk::test::TemporaryFolder folder;
    const pid_t child = ::fork();

    if (child == 0)
    {
        for (;;)
            ::pause();
    }

    ASSERT_GT (child, 0);
    std::filesystem::create_directory (folder / std::to_string (child));

    UserProcessSignaller signaller ("Zelk QEL Control Panel");
    signaller.setProcessFolder (folder.string());

    const int lowestFree = ::dup (0);
    ::close (lowestFree);
    rlimit original {};
    ASSERT_EQ (::getrlimit (RLIMIT_NOFILE, &original), 0);
    rlimit tight = original;
    tight.rlim_cur = (rlim_t) lowestFree + 1;
    ASSERT_EQ (::setrlimit (RLIMIT_NOFILE, &tight), 0);

    const auto outcome = signaller.signalAll (UserProcessSignaller::Request::end);

    ::setrlimit (RLIMIT_NOFILE, &original);
    ::kill (child, SIGKILL);
    ::waitpid (child, nullptr, 0);

    EXPECT_EQ (outcome.openErrors, juce::StringArray (std::strerror (EMFILE)));
    EXPECT_EQ (outcome.matched, 0);
    EXPECT_TRUE (outcome.listingError.isEmpty());
}
