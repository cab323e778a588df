/*
 * Describes the QEL-H module. The input kind and name depend on the index: 2 and 3 are the monitor
 * inputs and the rest are microphones. The two outputs are headphone channels named by side.
 */
#include "QELHModule.h"

#include <cmath>

QELHModule::QELHModule (int slot, juce::uint8 actualModuleType, juce::uint16 generation, int firstInput, int firstOutput)
    : QELModule (slot, actualModuleType, generation, firstInput, numInputChannels, firstOutput, numOutputChannels)
{
}

QELHModule::~QELHModule() = default;

juce::uint8 QELHModule::getModuleType() const
{
    return qelHModuleCode;
}

juce::String QELHModule::getName() const
{
    return "QEL-H";
}

ChannelType QELHModule::getOutputChannelType (int) const
{
    return headphoneOutputChannel;
}

ChannelType QELHModule::getInputChannelType (int index) const
{
    switch (index)
    {
        case 2: return hVoltageMonitorChannel;
        case 3: return hCurrentMonitorChannel;
        // Indexes 0 and 1, and any index other than 2 and 3, count as microphone inputs.
        default: return micInputChannel;
    }
}

juce::String QELHModule::getOutputChannelName (int index) const
{
    // Any index other than 0 is named "RIGHT", including ones out of range.
    return index == 0 ? juce::String ("LEFT") : juce::String ("RIGHT");
}

juce::String QELHModule::getInputChannelName (int index) const
{
    switch (index)
    {
        case 2: return "VMON";
        case 3: return "IMON";
        // Only indexes 0 and 1 reach here in range, giving "MIC1" and "MIC2".
        default: return "MIC" + juce::String (index + 1);
    }
}

PhysicalScalar<double> QELHModule::getOutputFullScale() const
{
    // 3 V RMS as a peak amplitude: 3 × 1.4142 ≈ 4.243 V, stored unchanged because volts is a
    // linear unit.
    return PhysicalScalar<double> (3.0 * std::sqrt (2.0), PhysicalUnit::volts);
}

bool QELHModule::hasExtendedControls() const
{
    return true;
}
