/*
 * Describes the QEL-S plug-in module to the QELModule base: it hands the fixed four inputs and two
 * outputs to the base constructor and answers channel types and names by index.
 */
#include "QELSModule.h"

// The channel counts come from the class constants, not the caller; actualModuleType is only
// passed on, while getModuleType always answers the fixed QEL-S code.
QELSModule::QELSModule (int slot, juce::uint8 actualModuleType, juce::uint16 generation, int firstInput, int firstOutput)
    : QELModule (slot, actualModuleType, generation, firstInput, numInputChannels, firstOutput, numOutputChannels)
{
}

QELSModule::~QELSModule() = default;

juce::uint8 QELSModule::getModuleType() const
{
    return qelSModuleCode;
}

juce::String QELSModule::getName() const
{
    return "QEL-S";
}

ChannelType QELSModule::getOutputChannelType (int) const
{
    return amplifierOutputChannel;
}

ChannelType QELSModule::getInputChannelType (int index) const
{
    // Only indices 2 and 3 are monitors; every other index, out-of-range ones included, reads as a
    // microphone input.
    switch (index)
    {
        case 2: return sVoltageMonitorChannel;
        case 3: return sCurrentMonitorChannel;
        default: return micInputChannel;
    }
}

juce::String QELSModule::getOutputChannelName (int index) const
{
    // Index 0 is the speaker output; any other index is named AMP1.
    return index == 0 ? juce::String ("SPKR") : juce::String ("AMP1");
}

juce::String QELSModule::getInputChannelName (int index) const
{
    switch (index)
    {
        case 2: return "VMON";
        case 3: return "IMON";
        // Names count from one: index 0 gives MIC1 and index 1 gives MIC2.
        default: return "MIC" + juce::String (index + 1);
    }
}

PhysicalScalar<double> QELSModule::getOutputFullScale() const
{
    return PhysicalScalar<double> (13.5, PhysicalUnit::volts);
}

bool QELSModule::hasExtendedControls() const
{
    return true;
}
