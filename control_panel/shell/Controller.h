#pragma once

#include "Commander.h"
#include "CustomLookAndFeel.h"
#include "DeviceLossWatch.h"
#include "DiagnosticLogger.h"
#include "Heartbeat.h"
#include "MainWindowOwner.h"
#include "PollWorker.h"
#include "QELFirmware.h"
#include "Session.h"
#include "SessionHost.h"
#include "SettingsStore.h"
#include "TaskQueue.h"
#include "UnitOnScreen.h"

#include <QELXUInterfaces.h>

#include <juce_gui_basics/juce_gui_basics.h>

/** Owns every long-lived object of the control panel for the whole run, in the order they are
    built (settings, log, device list, task queue, session, heartbeat, commands, firmware coordinator,
    look and feel),
    reacts to the unit coming and going, and performs the orderly quit. Every window, panel and
    command reaches those objects through it. Message thread only. */
class Controller : public SessionHost,
                   private juce::ChangeListener,
                   private juce::Timer
{
public:
    struct Options
    {
        juce::File settingsFile = SettingsStore::getDefaultFile();
        juce::String applicationVersion = "4.3";
        QELXUInterfaces::Options devices;
    };

    Controller (MainWindowOwner& application, const Options& options);
    ~Controller() override;

    /** The orderly quit, the one way every quit goes: save the settings, and once no save of
        the session file waits (a failed one is logged) save them again, dismiss every dialog,
        end the unit's requests, then ask the framework to quit. The log closes at the end of
        the unit's requests (endUnitRequests). */
    void quit();

    /** The system's request to end the program (the end of the session, SIGTERM): the command
        Exit; while a save of the session file waits, the quit of quitPromptly, which ends the
        save at once (written from what has been read, or refused, the file then as it was)
        and the program whatever its outcome. */
    void endOfSessionRequested();

    /** The quit that another program asks for and that its end of this process follows within
        a second: the settings are written, a save that waits for module reads is written at once
        from what has been read (a module whose read has not ended is left out and named in the
        log), then the orderly quit. */
    void quitPromptly();

    /** At the program's end, after the orderly quit: ends the requests of the unit and gives
        those under way a moment to come back, then closes the log for good. False when one has
        not (a unit that does not answer, which the log tells): a thread is then inside the
        driver, and what it uses must not be destroyed. */
    bool endUnitRequests();

    /** Whether the orderly quit has begun. */
    bool isQuitting() const noexcept { return quitting; }

    /** Ends the modal state of every active modal component, bottom-most first, topmost last. */
    static void dismissModalComponents();

    /** Starts the session's change messages reaching the Controller (after the first refresh). */
    void listenToSession();

    /** Runs the firmware check of a connected unit; the firmware layer installs it. */
    std::function<void()> checkFirmwareUpdate;

    MainWindowOwner& getApplication() noexcept { return application; }
    SettingsStore& getSettings() noexcept { return settings; }
    DiagnosticLogger& getLogger() noexcept { return logger; }
    Session& getSession() noexcept { return session; }
    Heartbeat& getHeartbeat() noexcept { return heartbeat; }
    Commander& getCommander() noexcept { return commander; }
    QELFirmware& getFirmware() noexcept { return firmware; }
    CustomLookAndFeel& getLookAndFeel() noexcept { return lookAndFeel; }
    const DeviceLossWatch& getDeviceLossWatch() const noexcept { return deviceLoss; }

    // SessionHost
    QELXUInterfaces& getInterfaces() override { return interfaces; }
    SettingsStore& getSettingsStore() override { return settings; }
    TaskQueue& getTaskQueue() override { return taskQueue; }
    PollWorker& getPollWorker() override { return pollWorker; }
    /** The main window is on the screen: in the tray, or minimised, the program shows no
        session, and every poll, retry and timer of it sleeps. */
    bool isSessionShown() const override { return application.isMainWindowOnScreen(); }
    void refreshWhenNoValueIsBeingChanged (std::function<void()> refresh) override
    {
        unitOnScreen.refreshWhenNoValueIsBeingChanged (std::move (refresh));
    }

    /** Which unit the window shows, and what it says when that changes unasked. */
    UnitOnScreen& getUnitOnScreen() noexcept { return unitOnScreen; }

    /** The main window has opened, closed, been minimised or come back: the heartbeat and the
        retries of failed reads follow whether the session is shown. */
    void windowShownChanged();

    /** The settings tree (shared). */
    juce::ValueTree getSettingsTree() { return settings.getTree(); }

    /** Reads a bool setting; a missing value reads false. */
    bool readSetting (const juce::Identifier& name) const;

    /** The selected unit, taken under the device list's lock. */
    QELXUInterface::Ptr getSelectedUnit() const { return interfaces.getSelected(); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void timerCallback() override;
    /** Shows, closes or starts waiting as the session's connection and the running tasks ask. */
    void reactToSession();
    /** The firmware check and the work of the firmware commands, done by the coordinator. */
    void installFirmwareCommands();

    MainWindowOwner& application;
    SettingsStore settings;
    DiagnosticLogger logger;
    QELXUInterfaces interfaces;
    PollWorker pollWorker; // ends before the device list
    TaskQueue taskQueue;
    UnitOnScreen unitOnScreen;
    Session session;
    Heartbeat heartbeat;
    Commander commander;
    QELFirmware firmware;
    CustomLookAndFeel lookAndFeel;
    DeviceLossWatch deviceLoss;
    bool quitting = false;
    bool withdrawingDialogs = false;
    bool sessionShown = false;

    JUCE_DECLARE_NON_COPYABLE (Controller)
};
