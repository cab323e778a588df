#pragma once

#include "ComboSessionConfiguration.h"
#include "CustomLookAndFeel.h"
#include "MaybeUnknownSlider.h"
#include "MaybeUnknownToggle.h"
#include "ModuleNotice.h"
#include "ScopedHeartbeatListener.h"
#include "UnreadModuleRetry.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class Controller;
class Heartbeat;

/** The tab of a QEL-C module: its two DC supplies with the measured voltage and current, the
    current range and over-current threshold with the latched "OVER" indicator, the eight AUX
    output and input lines and the pressure, temperature and humidity readings. Shows and edits
    the slot's ComboSessionConfiguration, polls the module's status registers about every 100 ms
    on the heartbeat while a window shows it and stays disabled while the module's registers are being read, and until a
    read has succeeded (saying so when one failed; the read is tried again when the tab shows
    again). Message thread only. */
class ComboModuleComponent : public juce::Component,
                             private juce::ValueTree::Listener,
                             private ModuleSessionConfiguration::Listener,
                             private ScopedHeartbeatListener
{
public:
    /** A switch of one AUX line drawn as a small vertical slider with "1" or "0" above it; a
        line whose level the module did not report has no knob and "-" above it. */
    class AuxBitToggle : public juce::ToggleButton, public CustomLookAndFeel::FocusRingArea
    {
    public:
        explicit AuxBitToggle (int bit);
        int getBit() const noexcept { return bit; }
        void setUnknown (bool shouldShowUnknown);
        bool isUnknown() const noexcept { return unknown; }

        /** The digit, the track and the knob: the switch draws nothing below them, where the
            switch of the AUX input below may show its digit. */
        juce::Rectangle<int> getFocusRingArea() const override;

        static constexpr float knobOnY = 27.3f;  // the knob's centre when on
        static constexpr float knobOffY = 42.7f; // and when off

    protected:
        void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

    private:
        const int bit;
        bool unknown = false;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuxBitToggle)
    };

    /** The number (1 to 8) of an AUX line in a grey disc. */
    class AuxBitLabel : public juce::Component
    {
    public:
        explicit AuxBitLabel (int number);
        void paint (juce::Graphics&) override;

    private:
        const int number;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuxBitLabel)
    };

    /** The two supplies, the measured voltage and current, the current range and the threshold. */
    class DCPowerComponent : public juce::Component
    {
    public:
        explicit DCPowerComponent (ComboSessionConfiguration::Ptr configuration);

        /** Range, suffix and value of the threshold slider from the configuration's current range. */
        void updateThresholdSlider();

        MaybeUnknownToggle dc5vToggle { "Enabled" };
        MaybeUnknownToggle variableToggle { "Enabled" };
        MaybeUnknownSlider targetSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft };
        juce::Label measuredVoltageLabel;
        juce::Label measuredCurrentLabel;
        juce::ComboBox rangeBox;
        MaybeUnknownSlider thresholdSlider { juce::Slider::LinearHorizontal, juce::Slider::TextBoxLeft };
        juce::TextButton overButton { "OVER", "Overcurrent Detected" };

        void lookAndFeelChanged() override;
        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        ComboSessionConfiguration::Ptr configuration;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (DCPowerComponent)
    };

    /** The eight AUX output switches with their hex box, and the eight AUX inputs (read only). */
    class AuxComponent : public juce::Component
    {
    public:
        /** The hex box of the outputs: edited on a single click, at most two hex digits. */
        class AuxOutHexEditor : public juce::Label
        {
        public:
            AuxOutHexEditor();

        protected:
            juce::TextEditor* createEditorComponent() override;

        private:
            JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuxOutHexEditor)
        };

        explicit AuxComponent (ComboSessionConfiguration::Ptr configuration);

        /** Output toggle `bit` was clicked: set that output line. */
        void outputBitClicked (int bit);
        /** The hex box shows the output toggles' states. */
        void updateOutputHexText();
        /** The user typed a hex value: it sets all eight output lines, in bit order. */
        void outputHexTextChanged();

        juce::OwnedArray<AuxBitLabel> bitLabels;
        juce::OwnedArray<AuxBitToggle> inputToggles;
        juce::OwnedArray<AuxBitToggle> outputToggles;
        juce::Label inputHexLabel;
        AuxOutHexEditor outputHexEditor;

        void lookAndFeelChanged() override;
        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        ComboSessionConfiguration::Ptr configuration;
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (AuxComponent)
    };

    /** The readings of the pressure, temperature and humidity sensor. */
    class PTHComponent : public juce::Component
    {
    public:
        PTHComponent();

        juce::Label pressureLabel;
        juce::Label temperatureLabel;
        juce::Label humidityLabel;

        void lookAndFeelChanged() override;
        void paint (juce::Graphics&) override;
        void resized() override;

    private:
        JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PTHComponent)
    };

    /** Made by the unit panel for a QEL-C slot: the heartbeat and the task-progress tree come
        from the controller. */
    ComboModuleComponent (ComboSessionConfiguration::Ptr configuration, Controller* controller);
    /** The same with the heartbeat and the task-progress tree ("TaskQueue") given directly. */
    ComboModuleComponent (ComboSessionConfiguration::Ptr configuration, Heartbeat& heartbeat, juce::ValueTree taskTree);
    ~ComboModuleComponent() override;

    /** The unit panel that holds this panel as one of its tabs: while it shows, the module is
        read also when another tab is in front (the panel then has no parent of its own). */
    void setHolder (juce::Component* unitPanel) { holder = unitPanel; }
    /** Whether a window shows this panel, or the unit panel that holds it behind another tab.
        Nothing is read from the module otherwise (the window closed to the tray, minimised). */
    bool isInShownWindow() const;

    /** The smallest size at which both columns show whole (the DC power column's sliders end
        470 px in, the sensor readings 500 px down); the unit panel lets a smaller tab scroll. */
    static constexpr int minimumWidth = 940, minimumHeight = 500;

    /** Shows the register copies: AUX inputs, measured voltage and current, sensor readings;
        dashes while the module's values have not been read. */
    void refresh();

    /** What the panel shows for a value that the module did not report. */
    static constexpr const char* unknownText = MaybeUnknownToggle::unknownText;
    /** The same in the two-digit hex boxes of the AUX lines. */
    static constexpr const char* unknownHexText = "--";
    /** The firmware version as the panel shows it: dashes until the module reported one, "none"
        for a module that runs no firmware. */
    static juce::String describeFirmwareVersion (const ModuleSessionConfiguration& configuration);

    bool heartbeatCallback (juce::RelativeTime sinceLastAcceptedBeat) override;

    int getPollInterval() const noexcept { return pollIntervalMs; }
    DCPowerComponent& getDCPower() noexcept { return dcPower; }
    AuxComponent& getAux() noexcept { return aux; }
    PTHComponent& getPTH() noexcept { return pth; }
    /** Says why the module's settings are not shown: it has no firmware, a stored tree was not
        applied to it, or they could not be read; hidden otherwise. The page shows it above the
        panel, where the panel's greying does not reach it. */
    ModuleNotice& getUnreadNotice() noexcept { return unreadNotice; }

    // The texts of the panel, from register values.
    static juce::String formatHexByte (int value);
    static juce::String formatMillivolts (int millivolts);
    static juce::String formatCurrent (double amperes, const ComboSessionConfiguration::CurrentRange& range);
    static juce::String formatPressure (int hectopascals);
    static juce::String formatTemperature (int sixteenthsOfADegree);
    static juce::String formatHumidity (int percent);
    /** Eight upper-case hex digits; empty for 0xFFFFFFFF (no serial number read). */
    static juce::String formatSerialNumber (juce::uint32 serialNumber);

    /** The top of the threshold slider in the range's display unit: the range's largest
        threshold, rounded to a whole number. */
    static double getThresholdSliderMaximum (const ComboSessionConfiguration::CurrentRange& range);

    /** Label colours from the skin's "ComboModule" child, and the justification. */
    static void styleLabel (juce::Label& label, juce::Justification justification);

    void enablementChanged() override;
    void paint (juce::Graphics&) override;
    void resized() override;

private:
    void valueTreePropertyChanged (juce::ValueTree&, const juce::Identifier& property) override;
    void moduleRegistersChanged (ModuleSessionConfiguration*) override {}
    void moduleTreeStateChanged (ModuleSessionConfiguration*) override { updateEnablement(); }
    /** Enabled only with the module's own settings in the tree and no read on its way. */
    void updateEnablement();
    /** Every setting and reading shows as unknown until the tree holds the module's values. */
    void showWhatIsKnown();
    bool showsModuleValues() const { return configuration->holdsModuleValues(); }

    ComboSessionConfiguration::Ptr configuration;
    juce::ValueTree moduleTree;
    juce::ValueTree taskTree;
    int pollIntervalMs = 100;
    DCPowerComponent dcPower;
    AuxComponent aux;
    PTHComponent pth;
    ModuleNotice unreadNotice;
    UnreadModuleRetry unreadModuleRetry { *this, *configuration };
    juce::Component::SafePointer<juce::Component> holder;
    std::optional<bool> shownKnown;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ComboModuleComponent)
};
