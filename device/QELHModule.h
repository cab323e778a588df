#pragma once

#include "QELModule.h"

// A QEL-H module: two microphone inputs, a voltage and a current monitor input, and a stereo
// headphone output.
class QELHModule : public QELModule
{
public:
    static constexpr int numInputChannels = 4;
    static constexpr int numOutputChannels = 2;

    QELHModule (int slot, juce::uint8 actualModuleType, juce::uint16 generation, int firstInput, int firstOutput);
    ~QELHModule() override;

    juce::uint8 getModuleType() const override;
    juce::String getName() const override;
    ChannelType getOutputChannelType (int index) const override;
    ChannelType getInputChannelType (int index) const override;
    juce::String getOutputChannelName (int index) const override;
    juce::String getInputChannelName (int index) const override;
    PhysicalScalar<double> getOutputFullScale() const override;
    bool hasExtendedControls() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QELHModule)
};
