#pragma once

#include "GatedValueSource.h"
#include "MaybeUnknownSlider.h"
#include "MaybeUnknownToggle.h"
#include "ModuleNotice.h"
#include "TDMSessionConfiguration.h"
#include "TimingDiagram.h"
#include "UnreadModuleRetry.h"
#include "WheelViewport.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

class Controller;

/** The "TDM" tab of a QEL-T module: every control edits the configuration's "TDM" tree at once,
    and "Update" (the command "Update module settings" of the slot) writes it to the module; the
    button pulses while the tree differs from what was last read. Also shows the module's firmware
    state, the unit's clock rows, the logic level and the timing diagram. The module's controls
    are disabled until its settings have been read. Message thread only. */
class TDMComponent : public juce::Component,
                     private juce::ValueTree::Listener,
                     private ModuleSessionConfiguration::Listener
{
public:
    /** A text button whose colours flip every 750 ms while pulsing. */
    class PulsingTextButton : public juce::TextButton, private juce::Timer
    {
    public:
        explicit PulsingTextButton (const juce::String& text);

        void setPulseColours (bool on);
        void startPulsing();
        void stopPulsing();

        bool isPulsing() const { return isTimerRunning(); }

        static constexpr int pulseMilliseconds = 750;
        static constexpr juce::uint32 pulseOnColour = 0xff6eecfc;
        static constexpr juce::uint32 pulseOnTextColour = 0xff000000;
        static constexpr juce::uint32 offTextColour = 0xffffffff;
        static constexpr juce::uint8 disabledAlpha = 0x80;

    private:
        void enablementChanged() override;
        void clicked() override;
        void timerCallback() override;

        bool phase = false;
    };

    TDMComponent (juce::ReferenceCountedObjectPtr<TDMSessionConfiguration> configuration, Controller* controller);
    ~TDMComponent() override;

    void enablementChanged() override;
    void paint (juce::Graphics& g) override;
    void resized() override;

    /** The smallest size at which every control, its label and the status line show whole; the
        unit panel lets a smaller tab scroll. */
    juce::Point<int> getMinimumSize() const;

    /** The same for labels whose text needs `labelTextWidth` pixels and a diagram view with scroll
        bars that thick. */
    static juce::Point<int> getMinimumSize (int labelTextWidth, int scrollBarThickness);

    // The controls, for tests and the unit panel's pictures.
    juce::ComboBox& getClockBox() noexcept { return clockBox; }
    juce::ComboBox& getFrameBox() noexcept { return frameBox; }
    juce::ComboBox& getWordBox() noexcept { return wordBox; }
    juce::ToggleButton& getInvertSclkToggle() noexcept { return invertSclkToggle; }
    juce::ToggleButton& getAdvanceOutputToggle() noexcept { return advanceOutputToggle; }
    juce::ComboBox& getOutputShiftBox() noexcept { return outputShiftBox; }
    juce::ToggleButton& getDelayInputToggle() noexcept { return delayInputToggle; }
    juce::ComboBox& getInputShiftBox() noexcept { return inputShiftBox; }
    juce::ToggleButton& getDelayFsyncToggle() noexcept { return delayFsyncToggle; }
    juce::ToggleButton& getDelayFsyncAndInputToggle() noexcept { return delayFsyncAndInputToggle; }
    juce::Slider& getFsyncPositionSlider() noexcept { return fsyncPositionSlider; }
    juce::Slider& getFsyncWidthSlider() noexcept { return fsyncWidthSlider; }
    PulsingTextButton& getUpdateButton() noexcept { return updateButton; }
    juce::Label& getStatusLabel() noexcept { return statusLabel; }
    /** Says why the module's settings are not shown (not loaded, no firmware, not read and why,
        not applied); hidden otherwise. The page shows it above the panel, as on the QEL-C page. */
    ModuleNotice& getUnreadNotice() noexcept { return unreadNotice; }
    juce::PropertyPanel& getPropertyPanel() noexcept { return propertyPanel; }
    juce::Viewport& getViewport() noexcept { return viewport; }
    TimingDiagram& getDiagram() noexcept { return *diagram; }

    static constexpr int clockSourceId = 100;
    static constexpr int clockSinkId = 101;

private:
    /** The position slider: shows "Bit " and the bit number. */
    class PositionSlider : public MaybeUnknownSlider
    {
    protected:
        juce::String getKnownText (double value) override;
    };

    /** The width slider: shows the number of bits ("1 bit", "32 bits"). */
    class WidthSlider : public MaybeUnknownSlider
    {
    protected:
        juce::String getKnownText (double value) override;
    };

    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;
    void moduleRegistersChanged (ModuleSessionConfiguration* configuration) override;
    void moduleTreeStateChanged (ModuleSessionConfiguration* configuration) override;
    /** The status line from the module's state: not loaded, not read, or its firmware. */
    void updateStatusText();

    void clockModeChanged (const juce::ValueTree& changedTree);
    void updateControlVisibility();
    void refreshWordLengthChoices();
    void updateFsyncWidthRange();
    void updateUpdateButton();
    /** Enables the module's controls only while the tree holds the module's own settings; until
        then they show no value (dashes, nothing chosen) and the timing diagram is hidden. */
    void updateEditability();

    juce::Value controlValue (const juce::Identifier& property);
    /** `underlying` as the controls see it: nothing while the tree does not hold the module's values. */
    juce::Value gated (const juce::Value& underlying);

    juce::ReferenceCountedObjectPtr<TDMSessionConfiguration> configuration;
    ModuleNotice unreadNotice;
    juce::ValueTree tree;
    juce::ValueTree controlTree, fsyncTree;
    const juce::StringArray rowNames { "SCLK", "FSYNC", "OUT", "IN" };
    WheelViewport viewport;           // sideways with Shift; the plain wheel scrolls the tab
    TimingDiagram* diagram = nullptr; // owned by the viewport
    juce::ComboBox clockBox, frameBox, wordBox;
    MaybeUnknownToggle invertSclkToggle { "Invert SCLK" };
    MaybeUnknownToggle advanceOutputToggle { "Advance output" };
    juce::ComboBox outputShiftBox;
    MaybeUnknownToggle delayInputToggle { "Delay input" };
    juce::ComboBox inputShiftBox;
    MaybeUnknownToggle delayFsyncToggle { "Delay FSYNC by 1/2 bit" };
    MaybeUnknownToggle delayFsyncAndInputToggle { "Delay FSYNC and INPUT by 1/2 bit" };
    juce::Label fsyncPositionLabel { {}, "FSYNC position" };
    PositionSlider fsyncPositionSlider;
    juce::Label fsyncWidthLabel { {}, "FSYNC width" };
    WidthSlider fsyncWidthSlider;
    PulsingTextButton updateButton { "Update" };
    juce::Label statusLabel;
    juce::PropertyPanel propertyPanel;
    juce::PropertyComponent* logicLevelRow = nullptr; // owned by the property panel
    std::optional<bool> controlsEditable;
    juce::Array<GatedValueSource::Ptr> gates;
    UnreadModuleRetry unreadModuleRetry { *this, *configuration };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TDMComponent)
};
