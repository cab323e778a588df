#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

class Controller;

/** The main window's content: the unit panel while a unit is connected, rebuilt from nothing on
    every change of the session, else the notice "QEL not connected". Task dialogs placed here
    stay in front of the unit panel. Message thread only. */
class MainWindowContent : public juce::Component,
                          private juce::ChangeListener
{
public:
    /** Builds the unit panel for a connected unit; the program installs the panels layer's.
        Without one the content stays empty while a unit is connected. */
    using UnitPanelFactory = std::function<std::unique_ptr<juce::Component> (Controller&)>;
    static UnitPanelFactory& unitPanelFactory();

    static constexpr int defaultWidth = 1000;
    static constexpr int defaultHeight = 630;

    explicit MainWindowContent (Controller& controller);
    ~MainWindowContent() override;

    juce::Component* getUnitPanel() const noexcept { return unitPanel.get(); }

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void rebuildUnitPanel();
    /** A value typed into the page and not entered goes with it: the user is told. */
    void tellValueNotEntered (const juce::String& typed);

    Controller& controller;
    std::unique_ptr<juce::Component> unitPanel;
    juce::String panelUnitId, panelUnitName; // the unit the page was built for

    JUCE_DECLARE_NON_COPYABLE (MainWindowContent)
};
