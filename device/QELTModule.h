#pragma once

#include "QELModule.h"

// A QEL-T TDM module: ten TDM inputs and ten TDM outputs at up to 48 kHz, and the TDM clock as
// a clock source of the unit. Three versions report type 5, 6 or 11; the object keeps the code.
class QELTModule : public QELModule
{
public:
    static constexpr int numInputChannels = 10;
    static constexpr int numOutputChannels = 10;

    QELTModule (int slot, juce::uint8 actualModuleType, juce::uint16 generation, int firstInput, int firstOutput,
                juce::uint8 reportedType);
    ~QELTModule() override;

    juce::uint8 getModuleType() const override;
    juce::String getName() const override;
    ChannelType getOutputChannelType (int index) const override;
    ChannelType getInputChannelType (int index) const override;
    juce::String getOutputChannelName (int index) const override;
    juce::String getInputChannelName (int index) const override;
    bool hasExtendedControls() const override;
    // "TDM" with identifier 3 in slot 0 and 4 in slot 1.
    juce::Array<ClockSource> getClockSources() const override;
    int getMaximumSampleRate() const override;

private:
    const juce::uint8 reportedType;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (QELTModule)
};
