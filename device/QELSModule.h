#pragma once

#include "QELModule.h"

// A QEL-S module: two microphone inputs, a voltage and a current monitor input, a speaker and an
// amplifier output.
class QELSModule : public QELModule
{
public:
    static constexpr int numInputChannels = 4;
    static constexpr int numOutputChannels = 2;

    QELSModule (int slot, juce::uint8 actualModuleType, juce::uint16 generation, int firstInput, int firstOutput);
    ~QELSModule() override;

    juce::uint8 getModuleType() const override;
    juce::String getName() const override;
    ChannelType getOutputChannelType (int index) const override;
    ChannelType getInputChannelType (int index) const override;
    juce::String getOutputChannelName (int index) const override;
    juce::String getInputChannelName (int index) const override;
    PhysicalScalar<double> getOutputFullScale() const override;
    bool hasExtendedControls() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QELSModule)
};
