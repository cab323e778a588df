#pragma once

#include "ChannelsTabComponent.h"
#include "ScopedHeartbeatListener.h"
#include "SettingsComponent.h"
#include "StatusBar.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Controller;

/** The unit panel that fills the main window while a unit is connected: tabs with the channel
    strips, each module's own panel and the settings page, the status bar along the bottom, and
    a unit chooser when several units are attached. Polls the channels tab's meters on every
    heartbeat. Built anew on every change of the session. Message thread only. */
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

    void paint (juce::Graphics&) override;
    void resized() override;

    juce::TabbedComponent& getTabs() noexcept { return tabs; }
    juce::ComboBox& getDeviceBox() noexcept { return deviceBox; }
    ChannelsTabComponent* getChannelsTab() const noexcept { return channelsTab.get(); }
    SettingsComponent& getSettingsPage() noexcept { return settingsPage; }
    StatusBar& getStatusBar() noexcept { return statusBar; }

    static constexpr int tabDepth = 30;
    static constexpr int statusBarHeight = 25;

private:
    void fillDeviceBox();
    bool hasChannelStrips() const;

    juce::TooltipWindow tooltipWindow { this };
    SettingsComponent settingsPage;
    std::unique_ptr<ChannelsTabComponent> channelsTab;
    juce::TabbedComponent tabs { juce::TabbedButtonBar::TabsAtTop };
    StatusBar statusBar;
    Controller* controller = nullptr;
    juce::ComboBox deviceBox;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QELComponent)
};
