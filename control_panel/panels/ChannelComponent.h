#pragma once

#include "CustomLookAndFeel.h"
#include "MeterComponent.h"
#include "MouseWatcher.h"
#include "Session.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** One row of the channels tab: the channel's name, its level meter with readout and, when the
    channel offers more than one, a units box whose choice is kept in the channel's settings
    entry as "MeterUnits". Output strips are this class alone. Message thread only. */
class ChannelComponent : public juce::Component, public juce::ValueTree::Listener
{
public:
    /** A channel: its module slot, its index within the module and its number across the unit. */
    using Channel = Session::Channel;

    ChannelComponent (Channel channel, int channelType, juce::ValueTree channelTree, juce::ValueTree settingsEntry,
                      PhysicalScalar<float> fullScale, PhysicalScalar<float> meterMaximum, juce::String name);
    ~ChannelComponent() override;

    virtual bool hasExtraControls() const { return false; }
    virtual void setExpanded (bool shouldBeExpanded);
    bool isExpanded() const noexcept { return expanded; }

    /** The name column's width, shared by every strip of the tab. */
    void setNameWidth (int width);

    const Channel& getChannel() const noexcept { return channel; }
    int getChannelType() const noexcept { return channelType; }
    const juce::String& getChannelName() const noexcept { return name; }
    juce::Colour getLabelColour() const noexcept { return labelColour; }
    MeterComponent& getMeter() noexcept { return meter; }
    juce::ComboBox& getUnitsBox() noexcept { return unitsBox; }
    juce::Label& getReadout() noexcept { return readout; }

    /** The options the channel's kind offers (volts four, amperes one, dimensionless two). */
    static std::vector<MeterUnitOption> getUnitOptions (const PhysicalScalar<float>& fullScale)
    {
        return MeterUnitOption::getOptionsFor (fullScale);
    }

    /** The skin colour of a channel type's name. */
    static juce::Identifier getLabelColourId (int channelType);

    void lookAndFeelChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

    /** The combo-box drawing of the units box: a rounded box and a small chevron. */
    class UnitsComboLookAndFeel : public CustomLookAndFeel
    {
    public:
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox&) override;
    };

protected:
    void unitsChanged();

    juce::Label readout;
    juce::ComboBox unitsBox;
    MeterComponent meter;
    juce::Colour labelColour;
    Channel channel;
    juce::String name;
    int nameWidth = 100;
    int channelType = 0;
    juce::ValueTree channelTree, settingsEntry;
    bool expanded = true;
    MouseWatcher mouseWatcher { *this };
    UnitsComboLookAndFeel unitsLookAndFeel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelComponent)
};
