#pragma once

/** What the Controller and the commands need of the application that owns the main window:
    show a new one, close it (which quits when there is no tray icon), and whether one is shown.
    The application implements it; tests may implement it without windows. Message thread only. */
class MainWindowOwner
{
public:
    virtual ~MainWindowOwner() = default;

    /** Replaces any main window by a new one. */
    virtual void showMainWindow() = 0;

    /** Deletes the main window; quits the program when there is no tray icon. */
    virtual void closeMainWindow() = 0;

    virtual bool hasMainWindow() const = 0;

    /** Whether the tray icon exists. */
    virtual bool hasTrayIcon() const = 0;
};
