/*
 * Describes the QEL-A module through the base class's hooks: fixed channel kinds, "AMP" and "MIC"
 * names numbered from 1, a 13.5 V peak output full scale, and extended controls that depend on the
 * interface generation recorded at creation.
 */
#include "QELAModule.h"

#include "FirmwareRevisions.h"

QELAModule::QELAModule (int slot, juce::uint8 actualModuleType, juce::uint16 generation, int firstInput, int firstOutput)
    : QELModule (slot, actualModuleType, generation, firstInput, numInputChannels, firstOutput, numOutputChannels)
{
}

QELAModule::~QELAModule() = default;

juce::uint8 QELAModule::getModuleType() const
{
    // Always the reported code 1, whatever actual version was passed to the constructor.
    return qelAModuleCode;
}

juce::String QELAModule::getName() const
{
    return "QEL-A";
}

ChannelType QELAModule::getOutputChannelType (int) const
{
    return amplifierOutputChannel;
}

ChannelType QELAModule::getInputChannelType (int) const
{
    return micInputChannel;
}

juce::String QELAModule::getOutputChannelName (int index) const
{
    return "AMP" + juce::String (index + 1);
}

juce::String QELAModule::getInputChannelName (int index) const
{
    return "MIC" + juce::String (index + 1);
}

PhysicalScalar<double> QELAModule::getOutputFullScale() const
{
    return PhysicalScalar<double> (13.5, PhysicalUnit::volts);
}

bool QELAModule::hasExtendedControls() const
{
    return getInterfaceGeneration() >= FirmwareRevisions::generation3;
}
