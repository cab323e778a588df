#include "SettingsComponent.h"

#include "Controller.h"

SettingsComponent::SettingsComponent (Controller& c)
    : controller (c)
{
    addAndMakeVisible (panel);
}

SettingsComponent::~SettingsComponent() = default;

void SettingsComponent::refresh()
{
    setVisible (controller.getSession().isConnected());
    buildProperties();
}

void SettingsComponent::buildProperties()
{
    panel.clear();
}

void SettingsComponent::paint (juce::Graphics&) {}

void SettingsComponent::resized()
{
    panel.setBounds (getLocalBounds().reduced (10));
}

void createClockProperties (Controller&, juce::Array<juce::PropertyComponent*>&) {}
