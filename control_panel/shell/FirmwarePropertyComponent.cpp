#include "FirmwarePropertyComponent.h"

#include "Commander.h"

FirmwarePropertyComponent::FirmwarePropertyComponent (const juce::Value& firmwareText, juce::ApplicationCommandManager& commands)
    : juce::TextPropertyComponent (firmwareText, juce::translate ("Firmware"), 8, false, true)
{
    setPreferredHeight (25);
    updateButton.setCommandToTrigger (&commands, Commander::downloadFirmware, true);
    revertButton.setCommandToTrigger (&commands, Commander::revertFirmware, true);
    addAndMakeVisible (updateButton);
    addAndMakeVisible (revertButton);
}

void FirmwarePropertyComponent::resized()
{
    juce::TextPropertyComponent::resized();
    updateButton.setBounds (getUpdateButtonBounds (getHeight()));
    revertButton.setBounds (getRevertButtonBounds (getHeight()));
}
