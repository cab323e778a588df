#pragma once

#include "ChannelGroupComponent.h"

#include <functional>

class QELXUInterfaces;
class QELModule;
class SettingsStore;

/** The content of the channels tab: one group per slot and direction with a strip per channel,
    laid out in one or two columns, and the meter poll that the unit panel runs on every
    heartbeat (two or four reads into fixed buffers). Message thread only. */
class ChannelsTabContentComponent : public juce::Component
{
public:
    /** Everything a strip is made from; `makeInputStrip` builds an input strip from it. */
    struct StripArguments
    {
        ChannelComponent::Channel channel;
        int channelType = 0;
        juce::ValueTree channelTree, settingsEntry;
        PhysicalScalar<float> fullScale, meterMaximum;
        juce::String name;
    };

    using StripFactory = std::function<std::unique_ptr<ChannelComponent> (const StripArguments&)>;

    /** `session` is the session tree (its "Inputs" and "Outputs" children give the strips their
        channel trees); it may be invalid. */
    ChannelsTabContentComponent (QELXUInterfaces& devices, SettingsStore& settings, juce::ValueTree session = {});

    /** The input strips' maker (the unit panel gives one with the session's controls); plain
        strips by default. */
    void setInputStripFactory (StripFactory factory) { makeInputStrip = std::move (factory); }

    /** Builds the groups and strips of the selected unit; `layoutChanged` runs when a group opens or closes. */
    void build (std::function<void()> layoutChanged);

    int getRequiredHeight (int width);
    void resized() override;

    /** Reads the unit's meters and hands them to the visible strips. */
    void pollMeters();

    /** Updates every visible strip of `groups` from the words indexed by channel number. */
    void pushMeterLevels (const juce::int32* peaks, const juce::int64* meanSquares,
                          const juce::OwnedArray<ChannelGroupComponent>& groups);

    const juce::OwnedArray<ChannelGroupComponent>& getInputGroups() const noexcept { return inputGroups; }
    const juce::OwnedArray<ChannelGroupComponent>& getOutputGroups() const noexcept { return outputGroups; }
    bool isMeanSquareMode() const noexcept { return meanSquare; }

    /** Meter reads made since construction (for the benchmark and tests). */
    int getNumPolls() const noexcept { return numPolls; }

private:
    QELXUInterfaces& devices;
    SettingsStore& settings;
    juce::ValueTree session;
    juce::OwnedArray<ChannelGroupComponent> outputGroups, inputGroups;
    bool meanSquare = false;
    int numPolls = 0;
    StripFactory makeInputStrip;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelsTabContentComponent)
};
