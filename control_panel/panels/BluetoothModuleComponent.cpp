#include "BluetoothModuleComponent.h"

#include "Controller.h"

namespace
{
// The QEL-B module's firmware version.
constexpr int versionRegister = 0;
} // namespace

BluetoothModuleComponent::BluetoothModuleComponent (juce::ReferenceCountedObjectPtr<BluetoothSessionConfiguration> config,
                                                    Controller* controller)
    : configuration (std::move (config))
{
    const int slot = configuration->getSlot();

    updateButton.setCommandToTrigger (&controller->getCommander().getCommandManager(),
                                      Commander::updateModuleFirmware + slot, true);
    addAndMakeVisible (updateButton);

    // A failed read is logged by the device layer and leaves the version at 0.
    if (auto unit = controller->getSelectedUnit())
    {
        juce::uint16 version = 0;
        unit->getModuleRegister (slot, versionRegister, version);
        versionLabel.setText (formatVersion (version), juce::dontSendNotification);
    }
    addAndMakeVisible (versionLabel);
}

juce::String BluetoothModuleComponent::formatVersion (juce::uint16 version)
{
    return "Firmware version " + juce::String::toHexString ((int) version);
}

void BluetoothModuleComponent::resized()
{
    // Column 830 px from the left; a narrower panel moves it left so the version stays readable.
    const int x = juce::jmax (0, juce::jmin (830, getWidth() - minimumWidth));
    updateButton.setBounds (x, getHeight() - 70, 80, 24);
    versionLabel.setBounds (x, updateButton.getY() - 40, juce::jmin (300, getWidth() - x), 30);
}
