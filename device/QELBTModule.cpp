/*
 * Describes the QEL-B module. Every output is a Bluetooth output and every input a Bluetooth
 * input, named "BT OUT1", "BT IN1" and so on, without extended controls.
 */
#include "QELBTModule.h"

QELBTModule::QELBTModule (int slot, juce::uint8 actualModuleType, juce::uint16 generation, int firstInput, int firstOutput)
    : QELModule (slot, actualModuleType, generation, firstInput, numInputChannels, firstOutput, numOutputChannels)
{
}

QELBTModule::~QELBTModule() = default;

juce::uint8 QELBTModule::getModuleType() const
{
    return qelBModuleCode;
}

juce::String QELBTModule::getName() const
{
    return "QEL-B";
}

ChannelType QELBTModule::getOutputChannelType (int) const
{
    return bluetoothOutputChannel;
}

ChannelType QELBTModule::getInputChannelType (int) const
{
    return bluetoothInputChannel;
}

juce::String QELBTModule::getOutputChannelName (int index) const
{
    return "BT OUT" + juce::String (index + 1);
}

juce::String QELBTModule::getInputChannelName (int index) const
{
    return "BT IN" + juce::String (index + 1);
}

bool QELBTModule::hasExtendedControls() const
{
    return false;
}

// Lowers the base's 192000 Hz limit for this module; both full scales stay the base's unitless
// 1.0.
int QELBTModule::getMaximumSampleRate() const
{
    return 48000;
}
