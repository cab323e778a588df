#pragma once

// For tests that build a Controller without the application: an owner of the main window that
// shows none, so the Controller's window rules run without windows.
#include "MainWindowOwner.h"

namespace zelk::test
{
class MainWindowOwnerStub : public MainWindowOwner
{
public:
    /** `reportsAWindow`: what `hasMainWindow` answers (true keeps the Controller from asking
        for one when a unit arrives). */
    explicit MainWindowOwnerStub (bool reportsAWindow = false) : reportsWindow (reportsAWindow) {}

    void showMainWindow() override {}
    void closeMainWindow() override {}
    bool hasMainWindow() const override { return reportsWindow; }
    /** The tests put the panels on the screen themselves: the session counts as shown, so the
        heartbeat ticks and failed reads are tried again. */
    bool isMainWindowOnScreen() const override { return true; }
    bool hasTrayIcon() const override { return false; }

private:
    const bool reportsWindow;
};
} // namespace zelk::test
