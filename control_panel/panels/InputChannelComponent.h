#pragma once

#include "ChannelComponent.h"
#include "HorizontalToggle.h"

class Controller;

/** The strip of an input channel. A microphone input adds a "TEDS" button (the transducer's
    data in a call-out box), the gain box ("1x", "10x", "100x") and the "CCP" button for
    constant-current power; the monitor inputs of a headphone module add the LEFT/RIGHT monitor
    switch. Changes go through the session or the headphone configuration; the controls follow
    the session tree. Message thread only. */
class InputChannelComponent : public ChannelComponent
{
public:
    InputChannelComponent (Channel channel, int channelType, juce::ValueTree channelTree, juce::ValueTree settingsEntry,
                           PhysicalScalar<float> fullScale, PhysicalScalar<float> meterMaximum, juce::String name,
                           Controller& controller);
    ~InputChannelComponent() override;

    bool hasExtraControls() const override;
    void setExpanded (bool shouldBeExpanded) override;

    juce::TextButton& getTEDSButton() noexcept { return tedsButton; }
    juce::ComboBox& getGainBox() noexcept { return gainBox; }
    juce::TextButton& getConstantCurrentButton() noexcept { return constantCurrentButton; }
    HorizontalToggle& getMonitorSwitch() noexcept { return monitorSwitch; }

    /** The meter's scale step for a microphone gain: finer at 100x, where the scale ends at 0.1. */
    static float scaleStepForGain (int gain) noexcept { return gain == 100 ? 0.1f : 1.0f; }

    /** Reads the channel's TEDS data and shows it beside the "TEDS" button; a failing read shows
        its text as a warning. */
    void showTEDSData();

    void resized() override;

    /** The gain box's drawing: a rounded box with an outline and centred text, no arrow. */
    class GainComboLookAndFeel : public CustomLookAndFeel
    {
    public:
        void drawComboBox (juce::Graphics&, int width, int height, bool isButtonDown, int buttonX, int buttonY,
                           int buttonW, int buttonH, juce::ComboBox&) override;
        void positionComboBoxText (juce::ComboBox&, juce::Label&) override;
    };

private:
    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;
    void gainChosen();
    void applyGainToMeter (int gain);
    void monitorSwitched();

    Controller& controller;
    juce::ValueTree moduleTree;
    int moduleIndex = -1;
    juce::TextButton tedsButton { "TEDS" };
    GainComboLookAndFeel gainLookAndFeel;
    juce::ComboBox gainBox;
    juce::TextButton constantCurrentButton { "CCP" };
    HorizontalToggle monitorSwitch { "LEFT", "RIGHT" };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (InputChannelComponent)
};
