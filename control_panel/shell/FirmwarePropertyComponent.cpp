#include "FirmwarePropertyComponent.h"

#include "Commander.h"

FirmwarePropertyComponent::FirmwarePropertyComponent (const juce::Value& firmwareText, juce::ApplicationCommandManager& commands)
    : juce::TextPropertyComponent (firmwareText, juce::translate ("Firmware"), 8, false, true)
{
    setPreferredHeight (25);
    // The text is for reading: a single click (as on the buttons beside it) does not edit it.
    if (auto* field = dynamic_cast<juce::Label*> (getChildComponent (0)))
        field->setEditable (false, true, false);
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
