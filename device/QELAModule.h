/*
 * Declares the QEL-A class. Its channel counts are passed to the base constructor, so the base
 * getters and the unit's channel numbering see four inputs and two outputs. The input full scale,
 * the clock sources and the 192000 Hz maximum sample rate stay the base's.
 */
#pragma once

#include "QELModule.h"

// A QEL-A module: four microphone inputs and two amplifier outputs.
class QELAModule : public QELModule
{
public:
    // createModules reads this through getNumInputs to place slot 1's first input after these
    // four.
    static constexpr int numInputChannels = 4;
    static constexpr int numOutputChannels = 2;

    QELAModule (int slot, juce::uint8 actualModuleType, juce::uint16 generation, int firstInput, int firstOutput);
    ~QELAModule() override;

    juce::uint8 getModuleType() const override;
    juce::String getName() const override;
    ChannelType getOutputChannelType (int index) const override;
    ChannelType getInputChannelType (int index) const override;
    juce::String getOutputChannelName (int index) const override;
    juce::String getInputChannelName (int index) const override;
    PhysicalScalar<double> getOutputFullScale() const override;
    bool hasExtendedControls() const override;

private:
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QELAModule)
};
