#pragma once

#include "BluetoothSessionConfiguration.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Controller;

/** The tab of a QEL-B module: the firmware version that the module reports (read once, when the
    tab is built) and an "Update" button bound to the slot's "Update module firmware" command.
    Message thread only. */
class BluetoothModuleComponent : public juce::Component
{
public:
    BluetoothModuleComponent (juce::ReferenceCountedObjectPtr<BluetoothSessionConfiguration> configuration,
                              Controller* controller);

    /** "Firmware version " and the version in lower-case hex without leading zeros. */
    static juce::String formatVersion (juce::uint16 version);

    juce::TextButton& getUpdateButton() noexcept { return updateButton; }
    juce::Label& getVersionLabel() noexcept { return versionLabel; }

    void paint (juce::Graphics&) override {}
    void resized() override;

    /** The smallest panel that shows the version and the button whole: room for "Firmware
        version ffff", and the version's row above the button's. */
    static constexpr int minimumWidth = 160;
    static constexpr int minimumHeight = 110;

private:
    juce::ReferenceCountedObjectPtr<BluetoothSessionConfiguration> configuration;
    juce::TextButton updateButton { "Update" };
    juce::Label versionLabel;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BluetoothModuleComponent)
};
