#pragma once

#include <juce_core/juce_core.h>

/** Where the log lines of zelkqel and of the interface library go when no logger of their own is
    set: to standard error while a debugger is attached, else nowhere (on Windows they go to the
    debugger's output, which nobody sees without one). Any thread. */
class DebuggerOnlyLogger : public juce::Logger
{
public:
    ~DebuggerOnlyLogger() override;

    /** Makes the one instance of this module the current logger, unless a logger is already set
        (a test's, or the control panel's log). */
    static void installUnlessSet();

    /** True while a debugger (any tracer) is attached to this process, as the framework's
        juce::Process::isRunningUnderDebugger tells, but with one read of /proc/self/status into
        a buffer on the stack: it is asked for every log line. */
    static bool isDebuggerAttached() noexcept;

protected:
    void logMessage (const juce::String& message) override;
};
