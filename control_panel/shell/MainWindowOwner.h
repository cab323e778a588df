#pragma once

/** What the Controller and the commands need of the application that owns the main window:
    show a new one, close it (which quits unless the tray icon shows), and whether one is shown.
    The application implements it; tests may implement it without windows. Message thread only. */
class MainWindowOwner
{
public:
    virtual ~MainWindowOwner() = default;

    /** Replaces any main window by a new one. */
    virtual void showMainWindow() = 0;

    /** Deletes the main window; quits the program unless the tray icon shows in a tray host. */
    virtual void closeMainWindow() = 0;

    virtual bool hasMainWindow() const = 0;

    /** Whether the main window is on the screen: open, and not minimised. */
    virtual bool isMainWindowOnScreen() const { return hasMainWindow(); }

    /** Whether the tray icon shows in a tray host (is docked): only then is the program still
        reachable without a main window. An icon that is on but has no tray host (a desktop
        without a system tray) shows nowhere and does not count. */
    virtual bool hasTrayIcon() const = 0;
};
