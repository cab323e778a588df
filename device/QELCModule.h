#pragma once

#include "QELModule.h"

// A QEL-C combo module: four microphone inputs and two line outputs, plus supplies, overcurrent
// protection and auxiliary lines reached through its registers.
class QELCModule : public QELModule
{
public:
    static constexpr int numInputChannels = 4;
    static constexpr int numOutputChannels = 2;

    QELCModule (int slot, juce::uint8 actualModuleType, juce::uint16 generation, int firstInput, int firstOutput);
    ~QELCModule() override;

    juce::uint8 getModuleType() const override;
    juce::String getName() const override;
    ChannelType getOutputChannelType (int index) const override;
    ChannelType getInputChannelType (int index) const override;
    bool hasExtendedControls() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QELCModule)
};
