#pragma once

#include "MainWindowOwner.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class Controller;
class InterAppBroadcastRelay;
class MainWindow;
class SingleInstanceLock;
class TerminationSignalWatcher;
class TrayIcon;

/** The control panel's application object: one instance per user (a second start forwards its
    command line and ends), the start-up and shut-down order, the quit rule for broadcasts, the
    system's request to quit (SIGTERM), and the owner of the Controller, the main window and the
    tray icon. Message thread only. */
class QELControlPanelApplication : public juce::JUCEApplication,
                                   public MainWindowOwner,
                                   private juce::ActionListener,
                                   private juce::ValueTree::Listener
{
public:
    static constexpr const char* applicationName = "Zelk QEL Control Panel";
    static constexpr const char* applicationVersion = "4.3";

    QELControlPanelApplication();
    ~QELControlPanelApplication() override;

    const juce::String getApplicationName() override { return applicationName; }
    const juce::String getApplicationVersion() override { return applicationVersion; }
    // The per-user lock of the platform layer stands in for the framework's, which does
    // nothing useful here; the framework must not take its own.
    bool moreThanOneInstanceAllowed() override { return true; }

    void initialise (const juce::String& commandLine) override;
    void shutdown() override;
    void anotherInstanceStarted (const juce::String& commandLine) override;
    void systemRequestedQuit() override;

    void showMainWindow() override;
    void closeMainWindow() override;
    bool hasMainWindow() const override { return mainWindow != nullptr; }
    bool isMainWindowOnScreen() const override;
    bool hasTrayIcon() const override;
    void updateTrayIcon();

    /** Whether a broadcast makes the application quit: it names the application (compared with
        case; an empty name matches anything) and contains "exit" or "quit" in any case, or
        "shutdown" as written. */
    static bool meetsQuitRule (const juce::String& name, const juce::String& message);

    Controller* getController() const noexcept { return controller.get(); }
    MainWindow* getMainWindow() const noexcept { return mainWindow.get(); }
    TrayIcon* getTrayIcon() const noexcept { return trayIcon.get(); }

private:
    /** A second start's command line, sent as a broadcast; false leaves the start unanswered,
        to wait for this program's end. */
    bool takeCommandLine (const juce::String& text);
    void actionListenerCallback (const juce::String& message) override;
    void valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property) override;
    /** Deletes the main window, its dialogs withdrawn to come back with the next. */
    void deleteMainWindow();
    /** Ends the process at once when a request of the unit has not come back at the end (a
        unit that does not answer), instead of waiting for it without limit. */
    [[noreturn]] void endLeavingTheDriverInUse();
    /** The Controller's orderly quit (which lets a waiting save end); the framework's quit
        before the Controller exists. */
    void quitInOrder();

    std::unique_ptr<Controller> controller;
    std::unique_ptr<MainWindow> mainWindow;
    std::unique_ptr<TrayIcon> trayIcon;
    std::unique_ptr<SingleInstanceLock> instanceLock;
    std::unique_ptr<InterAppBroadcastRelay> broadcasts;
    std::unique_ptr<TerminationSignalWatcher> terminationWatcher;
    juce::ValueTree settings;

    JUCE_DECLARE_NON_COPYABLE (QELControlPanelApplication)
};
