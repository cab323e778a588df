/*
 * Declares the QEL-M class. Its counts of ten inputs and ten outputs go to the base constructor,
 * so a QEL-M in slot 0 puts slot 1's first input and first output at global number 10.
 */
#pragma once

#include "QELModule.h"

// A QEL-M module: ten digital inputs and ten digital outputs at up to 48 kHz.
class QELMModule : public QELModule
{
public:
    static constexpr int numInputChannels = 10;
    static constexpr int numOutputChannels = 10;

    QELMModule (int slot, juce::uint8 actualModuleType, juce::uint16 generation, int firstInput, int firstOutput);
    ~QELMModule() override;

    juce::uint8 getModuleType() const override;
    juce::String getName() const override;
    ChannelType getOutputChannelType (int index) const override;
    ChannelType getInputChannelType (int index) const override;
    juce::String getOutputChannelName (int index) const override;
    juce::String getInputChannelName (int index) const override;
    bool hasExtendedControls() const override;
    // Overrides the base's 192000 Hz.
    int getMaximumSampleRate() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QELMModule)
};
