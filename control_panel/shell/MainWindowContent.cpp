/*
 * Shows the unit panel that the installed factory builds while the session is connected, and
 * otherwise paints a "not connected" notice. Each change the session broadcasts throws the panel
 * away and builds a new one for the selected unit. Before that, any value still being typed into
 * the old panel is reported in the log and through the task queue.
 */
#include "MainWindowContent.h"

#include "Controller.h"
#include "Identifiers.h"
#include "Skin.h"
#include "UserActivity.h"

// A function-local static: one factory for the whole program, built on first use and empty until
// one is installed.
MainWindowContent::UnitPanelFactory& MainWindowContent::unitPanelFactory()
{
    static UnitPanelFactory factory;
    return factory;
}

MainWindowContent::MainWindowContent (Controller& c) : controller (c)
{
    rebuildUnitPanel();
    controller.getSession().addChangeListener (this);
    setSize (defaultWidth, defaultHeight);
}

MainWindowContent::~MainWindowContent()
{
    controller.getSession().removeChangeListener (this);
    unitPanel.reset();
}

void MainWindowContent::changeListenerCallback (juce::ChangeBroadcaster*)
{
    rebuildUnitPanel();
}

void MainWindowContent::rebuildUnitPanel()
{
    // This runs before the reset, while panelUnitId and panelUnitName still name the unit the old
    // page was built for.
    if (unitPanel != nullptr)
        if (const auto* typed = UserActivity::findValueBeingTyped (*unitPanel))
            tellValueNotEntered (typed->getText());
    unitPanel.reset();
    const auto unit = controller.getSelectedUnit();
    panelUnitId = unit != nullptr ? unit->getDeviceInstanceId() : juce::String();
    panelUnitName = unit != nullptr ? Session::nameOf (*unit) : juce::String();
    if (controller.getSession().isConnected() && unitPanelFactory())
    {
        unitPanel = unitPanelFactory() (controller);
        if (unitPanel != nullptr)
        {
            addAndMakeVisible (*unitPanel);
            // Kept behind the other children, so task dialogs placed here stay in front of it.
            unitPanel->toBack();
            // The content's bounds have not changed, so nothing else would size the new panel.
            resized();
        }
    }
    repaint();
}

void MainWindowContent::tellValueNotEntered (const juce::String& typed)
{
    // The page goes with what was typed into it (its unit went, or another is shown now).
    const bool listed = controller.getInterfaces().getListedInstanceIds().contains (panelUnitId);
    const auto text = "The value typed, " + typed + ", was not entered: "
                      + (listed ? panelUnitName + " is no longer shown" : panelUnitName + " is no longer connected");
    juce::Logger::writeToLog (text);
    controller.getTaskQueue().showMessage (text, 2, nullptr);
}

void MainWindowContent::resized()
{
    if (unitPanel != nullptr)
        unitPanel->setBounds (getLocalBounds());
}

void MainWindowContent::paint (juce::Graphics& g)
{
    if (controller.getSession().isConnected())
        return;
    g.setFont (16.0f);
    g.setColour (Skin::getInstance().getColour (Identifiers::get().ChannelsTab, Identifiers::get().TextColor));
    g.drawText ("QEL not connected", getLocalBounds(), juce::Justification::centred, false);
}
