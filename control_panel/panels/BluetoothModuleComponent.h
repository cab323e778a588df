#pragma once

#include "BluetoothSessionConfiguration.h"
#include "UnreadModuleRetry.h"

#include <juce_gui_basics/juce_gui_basics.h>

class Controller;

/** The tab of a QEL-B module: the firmware version as the module reported it, or that it is
    being read, that the module has none, or that it could not be read and why; and an "Update"
    button bound to the slot's "Update module firmware" command. Follows the configuration's read.
    Message thread only. */
class BluetoothModuleComponent : public juce::Component, private ModuleSessionConfiguration::Listener
{
public:
    BluetoothModuleComponent (juce::ReferenceCountedObjectPtr<BluetoothSessionConfiguration> configuration,
                              Controller* controller);
    ~BluetoothModuleComponent() override;

    /** "Firmware version " and the version in lower-case hex without leading zeros. */
    static juce::String formatVersion (juce::uint16 version);
    /** The version line for the configuration's read as it stands. */
    static juce::String describeVersion (const BluetoothSessionConfiguration& configuration);

    juce::TextButton& getUpdateButton() noexcept { return updateButton; }
    juce::Label& getVersionLabel() noexcept { return versionLabel; }

    void paint (juce::Graphics&) override {}
    void resized() override;

    /** The smallest panel that shows the version and the button whole: room for "Firmware
        version being read" on one row (a failure's reason wraps), and the version's rows above
        the button's. */
    static constexpr int minimumWidth = 200;
    static constexpr int minimumHeight = 140;

private:
    void moduleRegistersChanged (ModuleSessionConfiguration*) override { showVersion(); }
    void moduleTreeStateChanged (ModuleSessionConfiguration*) override { showVersion(); }
    void showVersion();

    juce::ReferenceCountedObjectPtr<BluetoothSessionConfiguration> configuration;
    juce::TextButton updateButton { "Update" };
    juce::Label versionLabel;
    UnreadModuleRetry unreadModuleRetry { *this, *configuration };

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (BluetoothModuleComponent)
};
