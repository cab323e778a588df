#pragma once

#include "ChannelsTabComponent.h"
#include "ScopedHeartbeatListener.h"
#include "ScrollingPanel.h"
#include "SettingsComponent.h"
#include "StatusBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Controller;

/** The unit panel that fills the main window while a unit is connected: tabs with the channel
    strips, each module's own panel and the settings page, the status bar along the bottom, and
    a unit chooser when several units are attached. Polls the channels tab's meters on every
    heartbeat while they show. Built anew on every change of the session. Message thread only. */
class QELComponent : public juce::Component,
                     public juce::ComboBox::Listener,
                     public ScopedHeartbeatListener
{
public:
    explicit QELComponent (Controller& controller);
    ~QELComponent() override;

    /** Remembers the shown tab, then adds the tabs again from the session: "Channels", the module
        tabs of slot 0 and 1, "Options". */
    void rebuildTabs();

    void comboBoxChanged (juce::ComboBox*) override;
    bool heartbeatCallback (juce::RelativeTime sinceLastAcceptedBeat) override;
    /** Tooltips are looked for only while the window shows the panel. */
    void shownChanged (bool shown) override;

    void paint (juce::Graphics&) override;
    void resized() override;
    /** Ctrl+Tab and Ctrl+Page Down show the next tab, Ctrl+Shift+Tab and Ctrl+Page Up the one
        before (round the row), and give the keyboard to that tab's page. */
    bool keyPressed (const juce::KeyPress&) override;

    juce::TabbedComponent& getTabs() noexcept { return tabs; }
    juce::ComboBox& getDeviceBox() noexcept { return deviceBox; }
    ChannelsTabComponent* getChannelsTab() const noexcept { return channelsTab.get(); }
    SettingsComponent& getSettingsPage() noexcept { return settingsPage; }
    StatusBar& getStatusBar() noexcept { return statusBar; }

    static constexpr int tabDepth = 30;
    static constexpr int statusBarHeight = 25;
    static constexpr int deviceBoxWidth = 400, deviceBoxHeight = 25, deviceBoxY = 2;
    static constexpr int minimumDeviceBoxWidth = 180; // narrower, it moves to a row of its own
    static constexpr int deviceBoxGap = 4;            // between the last tab button and the box

    /** Where the tab control, the status bar and the unit chooser go in a panel of w x h whose
        tab buttons need `tabButtonsWidth`: the chooser, up to 400 x 25, sits over the right end
        of the tab bar while that leaves every tab button free, else in a row of its own above
        the tabs, so that every tab stays reachable. */
    struct Layout
    {
        juce::Rectangle<int> tabs, statusBar, deviceBox;
    };
    static Layout computeLayout (int w, int h, int tabButtonsWidth, bool withDeviceBox);

private:
    int getTabButtonsWidth();
    void fillDeviceBox();
    bool hasChannelStrips() const;

    // Watching for tooltips asks where the pointer is about twenty times a second: done only
    // while the window shows the panel (see shownChanged).
    std::unique_ptr<juce::TooltipWindow> tooltipWindow;
    SettingsComponent settingsPage;
    ScrollingPanel settingsView; // the settings page as the "Options" tab, scrolling both ways
    std::unique_ptr<ChannelsTabComponent> channelsTab;
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    StatusBar statusBar;
    Controller* controller = nullptr;
    juce::ComboBox deviceBox;
    juce::StringArray deviceBoxUnits; // the device instance id of each item, at its id minus one

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QELComponent)
};
