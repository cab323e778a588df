#include "MainWindowContent.h"

#include "Controller.h"
#include "Identifiers.h"
#include "Skin.h"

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
    unitPanel.reset();
    if (controller.getSession().isConnected() && unitPanelFactory())
    {
        unitPanel = unitPanelFactory() (controller);
        if (unitPanel != nullptr)
        {
            addAndMakeVisible (*unitPanel);
            unitPanel->toBack();
            resized();
        }
    }
    repaint();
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
