#pragma once

#include "ModuleSessionConfiguration.h"

/** The configuration of a QEL-B module: nothing is set on it; it reads the module's firmware
    version (register 0) at construction for the firmware check and update (and again when the
    check finds that read failed), and puts a fixed
    "BluetoothModule" subtree with two radios into the session tree. Message thread only. */
class BluetoothSessionConfiguration : public ModuleSessionConfiguration
{
public:
    BluetoothSessionConfiguration (SessionHost& host, int slot, SessionStatus& status);

    bool canUpdateFirmware() const override;
    bool isFirmwareOutOfDate (int requiredVersion) const override;
    int getFirmwareVersion() const override;
    bool hasFirmwareVersion() const override { return firmwareVersionRead; }
    juce::String getFirmwareVersionText() const override;

    /** Reads the version from the module; true when it has one (now or from an earlier read). */
    bool readFirmwareVersion();

    void buildTreeFromHardware (QELXUInterface::Ptr unit, juce::ValueTree& modulesTree, bool autoFirmwareUpdate) override;
    void loadFromTree (const juce::ValueTree& tree) override;
    juce::ValueTree getDefaultTree() const override;

    /** "BluetoothModule" / "BluetoothRadios" with the radios "BT-1" and "BT-2". */
    static juce::ValueTree createDefaultTree();

private:
    juce::uint16 firmwareVersion = 0;
    bool firmwareVersionRead = false;
};
