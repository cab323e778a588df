#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

#include <memory>

class Controller;
class SystemTrayDock;

/** The notification-area icon that keeps the control panel reachable while its main window is
    closed: a left click shows the main window, a right click offers the connected units and
    "Exit". Exists while the setting "ShowTrayIcon" is on; it keeps the program only while a tray
    host shows it, and brings the main window back when the tray host goes away while the window
    is closed. Message thread only. */
class TrayIcon : public juce::SystemTrayIconComponent
{
public:
    static constexpr int logicalIconSize = 16;

    explicit TrayIcon (Controller& controller);
    ~TrayIcon() override;

    void mouseDown (const juce::MouseEvent& event) override;
    void paint (juce::Graphics& g) override;

    /** Whether a tray host shows the icon (always true where the system's own notification area
        takes it without one). Only then does the program stay without a main window. */
    bool isDocked() const;

    /** The menu the right click shows: one item per connected unit (or "QEL not found"), a
        separator and "Exit". */
    juce::PopupMenu createMenu();
    void showMenu();

    /** The icon picture at `pixels` x `pixels`, drawn from the embedded PNG. */
    static juce::Image createIconImage (int pixels);
    /** Logical size converted to physical pixels of a display of that scale. */
    static int physicalIconSize (double displayScale);

private:
    void showMainWindowIfNothingShows();

    Controller& controller;
    juce::Image image;
    std::unique_ptr<SystemTrayDock> dock;

    JUCE_DECLARE_NON_COPYABLE (TrayIcon)
};
