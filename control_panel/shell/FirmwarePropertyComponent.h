#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The settings page's "Firmware" row: the unit's firmware text, with buttons bound to the
    commands "Download firmware" and "Revert firmware" (their tooltips and enabled state come
    from the command manager). Message thread only. */
class FirmwarePropertyComponent : public juce::TextPropertyComponent
{
public:
    FirmwarePropertyComponent (const juce::Value& firmwareText, juce::ApplicationCommandManager& commands);

    void resized() override;

    juce::TextButton& getUpdateButton() noexcept { return updateButton; }
    juce::TextButton& getRevertButton() noexcept { return revertButton; }

    /** The bounds of the two buttons in a row of that height. */
    static juce::Rectangle<int> getUpdateButtonBounds (int rowHeight) { return { 400, 0, 70, rowHeight }; }
    static juce::Rectangle<int> getRevertButtonBounds (int rowHeight) { return { 475, 0, 70, rowHeight }; }

private:
    juce::TextButton updateButton { juce::translate ("Update") };
    juce::TextButton revertButton { juce::translate ("Revert") };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (FirmwarePropertyComponent)
};
