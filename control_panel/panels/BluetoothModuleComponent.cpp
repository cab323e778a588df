/*
 * Shows a Bluetooth module's firmware version line and an Update button for the module's slot. The
 * constructor binds the button to a slot-specific command, fills the label once and then listens
 * to the configuration. Both listener callbacks re-run showVersion, so the label follows every
 * register or tree-state change. describeVersion turns the configuration's read state into text,
 * and resized keeps the button near the bottom with the label's rows just above it.
 */
#include "BluetoothModuleComponent.h"

#include "Controller.h"

BluetoothModuleComponent::BluetoothModuleComponent (juce::ReferenceCountedObjectPtr<BluetoothSessionConfiguration> config,
                                                    Controller* controller)
    : configuration (std::move (config))
{
    const int slot = configuration->getSlot();

    // The command ID is offset by the slot, so slot 2 triggers updateModuleFirmware + 2. The final
    // true asks the button to generate its tooltip from the command.
    updateButton.setCommandToTrigger (&controller->getCommander().getCommandManager(),
                                      Commander::updateModuleFirmware + slot, true);
    addAndMakeVisible (updateButton);

    // The version is read off the message thread; the label follows the read.
    versionLabel.setJustificationType (juce::Justification::bottomLeft);
    addAndMakeVisible (versionLabel);
    // The label is filled before the listener is added, so it shows the current state at once. The
    // destructor removes the listener so no callback reaches a destroyed component.
    showVersion();
    configuration->addListener (this);
}

BluetoothModuleComponent::~BluetoothModuleComponent()
{
    configuration->removeListener (this);
}

juce::String BluetoothModuleComponent::formatVersion (juce::uint16 version)
{
    // The version is printed as lower-case hex without leading zeros, so 419 gives "Firmware
    // version 1a3".
    return "Firmware version " + juce::String::toHexString ((int) version);
}

juce::String BluetoothModuleComponent::describeVersion (const BluetoothSessionConfiguration& c)
{
    using State = ModuleSessionConfiguration::ReadState;
    switch (c.getReadState())
    {
        case State::noFirmware: return "Firmware version none";
        case State::startingOrNoFirmware: return "Firmware version none: the module may still be starting";
        case State::failed:
        // Both failed and notLoaded append the configuration's tree read failure text in brackets.
        case State::notLoaded: return "Firmware version could not be read (" + c.getTreeReadFailure() + ")";
        case State::read:
        case State::readingAgain:
            // A read state without a version breaks out to the generic line below rather than
            // printing a number.
            if (c.hasFirmwareVersion())
                return formatVersion ((juce::uint16) c.getFirmwareVersion());
            break;
        case State::unread:
        case State::reading:
        case State::applying: break;
    }
    // Never a number the module did not report.
    return c.isReadingTree() ? "Firmware version being read" : "Firmware version not read";
}

void BluetoothModuleComponent::showVersion()
{
    versionLabel.setText (describeVersion (*configuration), juce::dontSendNotification);
}

void BluetoothModuleComponent::resized()
{
    // Column 830 px from the left; a narrower panel moves it left so the version stays readable.
    // A failure's reason wraps onto the rows above the version's.
    const int x = juce::jmax (0, juce::jmin (830, getWidth() - minimumWidth));
    updateButton.setBounds (x, getHeight() - 70, 80, 24);
    // The label is at least 300 px wide where the panel allows, else it runs to 10 px from the
    // right edge. For example, with width 1200 and x 830, width is max(300, 360) = 360.
    const int width = juce::jmax (juce::jmin (300, getWidth() - x), getWidth() - x - 10);
    // The label fills the band from 66 px above the button to 6 px above it, which is 60 px when
    // there is room, and never has a negative top or height.
    const int top = juce::jmax (0, updateButton.getY() - 66);
    versionLabel.setBounds (x, top, width, juce::jmax (0, updateButton.getY() - 6 - top));
}
