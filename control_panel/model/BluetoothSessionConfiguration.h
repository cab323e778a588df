#pragma once

#include "ModuleSessionConfiguration.h"
#include "ThreadedBackgroundTask.h"

/** The configuration of a QEL-B module: nothing is set on it; its read is the read of the
    module's firmware version (register 0), made on a thread of its own with the module reads of
    the task queue when the session tree is built and again after a failure, for the page and the
    firmware check and update. It puts a fixed "BluetoothModule" subtree with two radios into the
    session tree. Message thread only, except the read task's work. */
class BluetoothSessionConfiguration : public ModuleSessionConfiguration
{
public:
    /** Reads the version register and hands it to the configuration, if it still exists and the
        read is still its own, on the message thread. */
    class ReadVersionTask : public ThreadedBackgroundTask
    {
    public:
        ReadVersionTask (BluetoothSessionConfiguration* configuration, juce::ValueTree progressTree, QELXUInterface::Ptr unit, int slot);
        ~ReadVersionTask() override;

        void runThreadedTask() override;
        void threadFinished() override;

    private:
        juce::WeakReference<BluetoothSessionConfiguration> configuration;
        QELXUInterface::Ptr unit;
        const int slot;
        juce::uint16 version = 0xFFFF;
    };

    BluetoothSessionConfiguration (SessionHost& host, int slot, SessionStatus& status);
    ~BluetoothSessionConfiguration() override;

    bool canUpdateFirmware() const override;
    bool isFirmwareOutOfDate (int requiredVersion) const override;
    int getFirmwareVersion() const override;
    /** Whether the version is what the module reported: an answer of no firmware only once the
        module has kept giving it. */
    bool hasFirmwareVersion() const override;
    juce::String getFirmwareVersionText() const override;
    bool hasSettingsOfTheModule() const override { return false; }

    /** Queues the read of the version, unless one is queued or running. */
    void readFirmwareVersion();
    void readTreeAgain() override { readFirmwareVersion(); }

    void buildTreeFromHardware (QELXUInterface::Ptr unit, juce::ValueTree& modulesTree, bool autoFirmwareUpdate) override;
    void loadFromTree (const juce::ValueTree& tree) override;
    juce::ValueTree getDefaultTree() const override;

    /** "BluetoothModule" / "BluetoothRadios" with the radios "BT-1" and "BT-2". */
    static juce::ValueTree createDefaultTree();

private:
    juce::uint16 firmwareVersion = 0xFFFF;
    bool firmwareVersionRead = false; // the version register has answered

    JUCE_DECLARE_WEAK_REFERENCEABLE (BluetoothSessionConfiguration)
};
