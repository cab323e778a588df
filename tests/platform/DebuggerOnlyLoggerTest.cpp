#include "DebuggerOnlyLogger.h"

#include <gtest/gtest.h>

#include <sys/ptrace.h>
#include <sys/wait.h>
#include <unistd.h>

// The logger's own check of an attached debugger must answer as the framework's does, with and
// without a tracer: a wrong answer either hides every log line or puts them on a user's console.

TEST (DebuggerOnlyLogger, seesNoDebuggerAsTheFrameworkDoes)
{
    EXPECT_EQ (DebuggerOnlyLogger::isDebuggerAttached(), juce::Process::isRunningUnderDebugger());
}

TEST (DebuggerOnlyLogger, seesATracerAsTheFrameworkDoes)
{
    if (juce::Process::isRunningUnderDebugger())
        GTEST_SKIP() << "already under a debugger";

    // A child traced by this process answers through its exit status: bit 0 its own check,
    // bit 1 the framework's, 4 when it could not be traced.
    const auto child = ::fork();
    ASSERT_GE (child, 0);

    if (child == 0)
    {
        if (::ptrace (PTRACE_TRACEME, 0, nullptr, nullptr) != 0)
            ::_exit (4);

        ::_exit ((DebuggerOnlyLogger::isDebuggerAttached() ? 1 : 0) | (juce::Process::isRunningUnderDebugger() ? 2 : 0));
    }

    int status = 0;
    while (::waitpid (child, &status, 0) == child && WIFSTOPPED (status))
        ::ptrace (PTRACE_CONT, child, nullptr, (void*) (intptr_t) WSTOPSIG (status));

    ASSERT_TRUE (WIFEXITED (status));
    if (WEXITSTATUS (status) == 4)
        GTEST_SKIP() << "this machine does not allow tracing a child";

    EXPECT_EQ (WEXITSTATUS (status), 3);
}
