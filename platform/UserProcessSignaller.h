#pragma once

#include <juce_core/juce_core.h>

/** Sends a signal to every running process of this user whose executable has a given file name
    (exact case), also when that file was deleted while the process runs. Processes of other
    users are passed over. This is the one place that reads the system's process table (Linux:
    /proc). Safe to use on any thread. */
class UserProcessSignaller
{
public:
    enum class Request
    {
        endSession, ///< the end-of-session request, which a program may answer in order (SIGTERM)
        end         ///< ends the process at once (SIGKILL)
    };

    /** What one pass over the process table found. */
    struct Outcome
    {
        int matched = 0;              ///< processes whose executable has the name
        juce::String listingError;    ///< the system's text when the table could not be read
        juce::StringArray openErrors; ///< the system's text for each process that could not be opened
    };

    explicit UserProcessSignaller (juce::String executableFileName);

    /** Looks only at the children of this process (0: at every process). Used by tests so that
        they never reach processes of other test runs. */
    void setParentFilter (int parentProcessId) noexcept { parentFilter = parentProcessId; }

    /** The folder that holds the process table; "/proc" unless a test names another. */
    void setProcessFolder (const juce::String& folder) { processFolder = folder; }

    /** Sends the request to every matching process and says what it found. The calling process
        itself is never signalled. */
    Outcome signalAll (Request request) const;

    /** The file name of an executable from the target of its /proc/PID/exe link; the suffix
        " (deleted)" that the system adds to a removed file is dropped when fileWasRemoved. */
    static juce::String fileNameOfExecutableLink (const juce::String& linkTarget, bool fileWasRemoved);

private:
    void examine (int processId, Request request, Outcome& outcome) const;
    int parentOf (int processId) const;

    juce::String executableFileName;
    juce::String processFolder { "/proc" };
    int parentFilter = 0;
};
