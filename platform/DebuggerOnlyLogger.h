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

protected:
    void logMessage (const juce::String& message) override;
};
