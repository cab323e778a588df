#pragma once

#include <juce_events/juce_events.h>

/** The installer clean-up program: closes a running control panel of this user, first by the
    broadcast "Zelk QEL Control Panel exit", then by the end-of-session request, last by ending
    its process. Everything runs in initialise on the main thread; it has no window. */
class ZelkQELInstallerCleanupApplication : public juce::JUCEApplicationBase
{
public:
    static constexpr const char* exitBroadcast = "Zelk QEL Control Panel exit";

    /** The control panel's executable file name, compared in exact case. */
    static constexpr const char* controlPanelExecutableName = "Zelk QEL Control Panel";

    /** Each of the two pauses, in milliseconds. */
    static constexpr int pauseMilliseconds = 500;

    /** Environment variable that shortens both pauses (tests only): milliseconds, 0 to 500. */
    static constexpr const char* pauseOverrideVariable = "ZELKQEL_CLEANUP_PAUSE_MS";

    /** Environment variable that narrows the search to the children of one process (tests
        only), so a test never reaches control panels of other runs. */
    static constexpr const char* parentOverrideVariable = "ZELKQEL_CLEANUP_PARENT_PID";

    ZelkQELInstallerCleanupApplication() = default;

    const juce::String getApplicationName() override { return "ZelkQELInstallerCleanup"; }
    const juce::String getApplicationVersion() override { return "1.0.0"; }
    bool moreThanOneInstanceAllowed() override { return true; }
    void initialise (const juce::String& commandLine) override;
    void shutdown() override {}
    void anotherInstanceStarted (const juce::String&) override {}
    void systemRequestedQuit() override { quit(); }
    void suspended() override {}
    void resumed() override {}
    void unhandledException (const std::exception*, const juce::String&, int) override {}
    void memoryWarningReceived() override {}
    bool backButtonPressed() override { return false; }

private:
    enum class Pass
    {
        requestEnd, ///< the end-of-session request to every control panel process
        end         ///< ends every control panel process
    };

    /** One pass over this user's processes; true when a control panel process was found. */
    static bool enumerateControlPanelProcesses (Pass pass);

    static int pause();

    JUCE_DECLARE_NON_COPYABLE (ZelkQELInstallerCleanupApplication)
};
