/*
 * Describes the QEL-C module with microphone inputs and line outputs. It keeps the base's channel
 * names ("IN1", "OUT1") and the base's unitless full scales of 1.0.
 */
#include "QELCModule.h"

QELCModule::QELCModule (int slot, juce::uint8 actualModuleType, juce::uint16 generation, int firstInput, int firstOutput)
    : QELModule (slot, actualModuleType, generation, firstInput, numInputChannels, firstOutput, numOutputChannels)
{
}

QELCModule::~QELCModule() = default;

juce::uint8 QELCModule::getModuleType() const
{
    return qelCModuleCode;
}

juce::String QELCModule::getName() const
{
    return "QEL-C";
}

ChannelType QELCModule::getOutputChannelType (int) const
{
    return lineOutputChannel;
}

ChannelType QELCModule::getInputChannelType (int) const
{
    return micInputChannel;
}

bool QELCModule::hasExtendedControls() const
{
    // True for every interface generation, unlike QEL-A and QEL-L.
    return true;
}
