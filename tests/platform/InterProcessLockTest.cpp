#include "InterProcessLock.h"

#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sys/stat.h>

TEST (InterProcessLock, OneHolderAtATimeAndARefusedFolderIsNoTimeout)
{
    zelk::test::TemporaryFolder folder { "process-lock" };
    const auto runtime = folder.string() + "/runtime";
    ASSERT_EQ (::mkdir (runtime.c_str(), 0700), 0);
    ::setenv ("ZELKQEL_BROADCAST_DIR", runtime.c_str(), 1);

    {
        const InterProcessLock first ("unit-a", 0);
        ASSERT_TRUE (first.getStatus().wasOk()) << first.getStatus().getErrorMessage();

        // Another descriptor of the same file, as another program would hold it.
        const InterProcessLock second ("unit-a", 50);
        EXPECT_TRUE (second.getStatus().failed());
        EXPECT_TRUE (second.isTimeout());

        const InterProcessLock otherUnit ("unit-b", 0);
        EXPECT_TRUE (otherUnit.getStatus().wasOk());
    }

    const InterProcessLock again ("unit-a", 0);
    EXPECT_TRUE (again.getStatus().wasOk());

    // A folder open to others is refused, which is not a time-out.
    ASSERT_EQ (::chmod (runtime.c_str(), 0777), 0);
    const InterProcessLock refused ("unit-c", 0);
    EXPECT_TRUE (refused.getStatus().failed());
    EXPECT_FALSE (refused.isTimeout());
    ::unsetenv ("ZELKQEL_BROADCAST_DIR");
}
