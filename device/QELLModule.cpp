/*
 * Describes the QEL-L module: microphone inputs named from "MIC1", line outputs named from
 * "LINE1", a 16 V RMS output full scale held as its peak, and extended controls from generation3
 * on.
 */
#include "QELLModule.h"

#include "FirmwareRevisions.h"

#include <cmath>

QELLModule::QELLModule (int slot, juce::uint8 actualModuleType, juce::uint16 generation, int firstInput, int firstOutput)
    : QELModule (slot, actualModuleType, generation, firstInput, numInputChannels, firstOutput, numOutputChannels)
{
}

QELLModule::~QELLModule() = default;

juce::uint8 QELLModule::getModuleType() const
{
    return qelLModuleCode;
}

juce::String QELLModule::getName() const
{
    return "QEL-L";
}

ChannelType QELLModule::getOutputChannelType (int) const
{
    return lineOutputChannel;
}

ChannelType QELLModule::getInputChannelType (int) const
{
    return micInputChannel;
}

juce::String QELLModule::getOutputChannelName (int index) const
{
    return "LINE" + juce::String (index + 1);
}

juce::String QELLModule::getInputChannelName (int index) const
{
    return "MIC" + juce::String (index + 1);
}

PhysicalScalar<double> QELLModule::getOutputFullScale() const
{
    // 16 × 1.4142 ≈ 22.63 V peak; the value stays linear because volts has a linear scale kind.
    return PhysicalScalar<double> (16.0 * std::sqrt (2.0), PhysicalUnit::volts);
}

bool QELLModule::hasExtendedControls() const
{
    // Uses the generation stored at construction, so the answer is fixed for the object's life.
    return getInterfaceGeneration() >= FirmwareRevisions::generation3;
}
