/*
 * Describes the QEL-M module. All inputs and outputs are MB channels, named from "MB1" upward in
 * both directions, without extended controls and limited to 48000 Hz.
 */
#include "QELMModule.h"

QELMModule::QELMModule (int slot, juce::uint8 actualModuleType, juce::uint16 generation, int firstInput, int firstOutput)
    : QELModule (slot, actualModuleType, generation, firstInput, numInputChannels, firstOutput, numOutputChannels)
{
}

QELMModule::~QELMModule() = default;

juce::uint8 QELMModule::getModuleType() const
{
    return qelMModuleCode;
}

juce::String QELMModule::getName() const
{
    // The name reads "QEL-MB" although the type code is qelMModuleCode.
    return "QEL-MB";
}

ChannelType QELMModule::getOutputChannelType (int) const
{
    return mbOutputChannel;
}

ChannelType QELMModule::getInputChannelType (int) const
{
    return mbInputChannel;
}

juce::String QELMModule::getOutputChannelName (int index) const
{
    return "MB" + juce::String (index + 1);
}

juce::String QELMModule::getInputChannelName (int index) const
{
    // An input and an output with the same index share a name, so only the direction tells them
    // apart.
    return "MB" + juce::String (index + 1);
}

bool QELMModule::hasExtendedControls() const
{
    return false;
}

int QELMModule::getMaximumSampleRate() const
{
    return 48000;
}
