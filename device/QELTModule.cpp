/*
 * Describes the QEL-T TDM module: ten TDM channels each way, a 48 kHz ceiling, and one TDM clock
 * source per slot.
 */
#include "QELTModule.h"

// reportedTypeCode is kept apart from actualModuleType because getModuleType answers it rather
// than a fixed code.
QELTModule::QELTModule (int slot, juce::uint8 actualModuleType, juce::uint16 generation, int firstInput, int firstOutput,
                        juce::uint8 reportedTypeCode)
    : QELModule (slot, actualModuleType, generation, firstInput, numInputChannels, firstOutput, numOutputChannels),
      reportedType (reportedTypeCode)
{
}

QELTModule::~QELTModule() = default;

juce::uint8 QELTModule::getModuleType() const
{
    return reportedType;
}

juce::String QELTModule::getName() const
{
    return "QEL-T";
}

ChannelType QELTModule::getOutputChannelType (int) const
{
    return tdmOutputChannel;
}

ChannelType QELTModule::getInputChannelType (int) const
{
    return tdmInputChannel;
}

juce::String QELTModule::getOutputChannelName (int index) const
{
    // Names count from one: index 0 gives TDM OUT1.
    return "TDM OUT" + juce::String (index + 1);
}

juce::String QELTModule::getInputChannelName (int index) const
{
    return "TDM IN" + juce::String (index + 1);
}

bool QELTModule::hasExtendedControls() const
{
    return false;
}

juce::Array<ClockSource> QELTModule::getClockSources() const
{
    // The source identifier follows the slot, so a module in slot 1 gets firstTDMClockSource + 1.
    return { ClockSource { firstTDMClockSource + getSlot(), "TDM" } };
}

int QELTModule::getMaximumSampleRate() const
{
    return 48000;
}
