#pragma once

#include "ChannelGroupComponent.h"
#include "MeterMath.h"

#include <array>
#include <functional>

class PollWorker;
class QELXUInterface;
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
    /** The same read on `worker`, so that the message thread never waits for the unit: the
        levels reach the strips on the message thread when it has ended, if this content still
        exists. Nothing is asked while the last read is on its way. A reading asked for longer
        than `overdueMilliseconds` ago that has not come (held by the unit, or failed since)
        makes the meters show that their levels are not current, until one comes. */
    void pollMeters (PollWorker& worker);
    static constexpr juce::uint32 overdueMilliseconds = 1000;
    bool isMeterPollRunning() const noexcept { return meterPollRunning; }

    /** Updates every visible strip of `groups` from the words indexed by channel number. */
    void pushMeterLevels (const juce::int32* peaks, const juce::int64* meanSquares,
                          const juce::OwnedArray<ChannelGroupComponent>& groups);

    const juce::OwnedArray<ChannelGroupComponent>& getInputGroups() const noexcept { return inputGroups; }
    const juce::OwnedArray<ChannelGroupComponent>& getOutputGroups() const noexcept { return outputGroups; }
    bool isMeanSquareMode() const noexcept { return meanSquare; }

    /** Meter reads made since construction (for the benchmark and tests). */
    int getNumPolls() const noexcept { return numPolls; }

private:
    /** One read of every meter: peaks, and mean squares in that mode; `ok` when all answered. */
    struct MeterReading
    {
        std::array<juce::int32, MeterMath::maxChannels> outputPeaks {}, inputPeaks {};
        std::array<juce::int64, MeterMath::maxChannels> outputSquares {}, inputSquares {};
        bool ok = false;
    };
    /** The requests of a meter read; any thread. */
    static MeterReading readMeters (QELXUInterface& unit, bool meanSquare);
    void showMeters (const MeterReading& reading);

    QELXUInterfaces& devices;
    SettingsStore& settings;
    juce::ValueTree session;
    juce::OwnedArray<ChannelGroupComponent> outputGroups, inputGroups;
    bool meanSquare = false;
    /** Tells every strip's meter whether its levels are current. */
    void setMetersCurrent (bool current);

    int numPolls = 0;
    bool meterPollRunning = false;
    juce::uint32 readingAskedAt = 0; // millisecond counter when the reading awaited was asked; 0: none awaited
    bool metersCurrent = true;
    StripFactory makeInputStrip;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ChannelsTabContentComponent)
    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelsTabContentComponent)
};
