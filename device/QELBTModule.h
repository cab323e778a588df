/*
 * Declares the QEL-B class. Its channel counts go to the base constructor, which keeps them behind
 * getNumInputs and getNumOutputs. It overrides the maximum sample rate but leaves both full scales
 * and the clock sources to the base.
 */
#pragma once

#include "QELModule.h"

// A QEL-B Bluetooth module: two inputs and two outputs at up to 48 kHz.
class QELBTModule : public QELModule
{
public:
    // createModules adds this count to the running input number, so a QEL-B in slot 0 puts slot
    // 1's first input at 2.
    static constexpr int numInputChannels = 2;
    static constexpr int numOutputChannels = 2;

    QELBTModule (int slot, juce::uint8 actualModuleType, juce::uint16 generation, int firstInput, int firstOutput);
    ~QELBTModule() override;

    juce::uint8 getModuleType() const override;
    juce::String getName() const override;
    ChannelType getOutputChannelType (int index) const override;
    ChannelType getInputChannelType (int index) const override;
    juce::String getOutputChannelName (int index) const override;
    juce::String getInputChannelName (int index) const override;
    bool hasExtendedControls() const override;
    int getMaximumSampleRate() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QELBTModule)
};
