#pragma once

#include "ModuleSessionConfiguration.h"
#include "TDMRegisters.h"
#include "ThreadedBackgroundTask.h"

/** The configuration of a QEL-T module: the "TDM" subtree (framing of the control register and
    the FSYNC pulse), its composition into the module's two configuration registers and back,
    the read of the registers once the module is ready, their write, and the report to the
    listeners once the registers have been read. Message thread only, except the tasks' work. */
class TDMSessionConfiguration : public ModuleSessionConfiguration, private juce::ValueTree::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<TDMSessionConfiguration>;

    /** Variables that shorten, in tests, the pauses between the module's register requests and the
        wait for a ready module. */
    static constexpr const char* pauseOverrideVariable = "ZELKQEL_TDM_PAUSE_MS";
    static constexpr const char* readyLimitOverrideVariable = "ZELKQEL_TDM_READY_LIMIT_MS";

    /** Waits for the module to be ready, then reads its version and (unless only the version is
        asked for) its control and FSYNC registers; hands them to the configuration, if it still
        exists, on the message thread. */
    class ReadControlFsyncTask : public ThreadedBackgroundTask
    {
    public:
        ReadControlFsyncTask (TDMSessionConfiguration* configuration, QELXUInterface::Ptr unit, int slot,
                              juce::ValueTree progressTree, std::function<void (juce::Result)> onComplete,
                              bool versionOnly);
        ~ReadControlFsyncTask() override;

        void runThreadedTask() override;
        void threadFinished() override;

    private:
        juce::Result waitForModuleReady();
        /** Pauses between requests; false when the task was asked to stop meanwhile. */
        bool pause();

        juce::WeakReference<TDMSessionConfiguration> configuration;
        QELXUInterface::Ptr unit;
        const int slot;
        const bool versionOnly;
        juce::uint16 version = TDMRegisters::noFirmware;
        bool versionRead = false; // the version register was read
        juce::uint16 control = 0xFFFF;
        juce::uint16 fsyncFormat = 0xFFFF;
        bool registersRead = false;  // both configuration registers were read
        bool moduleNotReady = false; // the module did not get ready within the wait
        const int pauseMilliseconds;
    };

    /** Writes the control register, then the FSYNC format register, pausing after each. When a
        write fails and the task was given a configuration whose tree holds the module's settings,
        both registers are read back and handed to it (if it still exists) on the message thread,
        so that the tree holds what the module has. */
    class WriteControlFsyncTask : public ThreadedBackgroundTask
    {
    public:
        WriteControlFsyncTask (QELXUInterface::Ptr unit, int slot, juce::ValueTree progressTree,
                               std::function<void (juce::Result)> onComplete, juce::uint16 control,
                               juce::uint16 fsyncFormat, TDMSessionConfiguration* readBackInto = nullptr);
        ~WriteControlFsyncTask() override;

        void runThreadedTask() override;
        void threadFinished() override;

    private:
        QELXUInterface::Ptr unit;
        const int slot;
        const juce::uint16 control;
        const juce::uint16 fsyncFormat;
        const int pauseMilliseconds;
        juce::WeakReference<TDMSessionConfiguration> readBackInto;
        const bool readsBack;
        juce::Result readBack = juce::Result::ok(); // the read back after a failed write
        juce::uint16 controlRead = 0xFFFF, fsyncFormatRead = 0xFFFF;
    };

    TDMSessionConfiguration (SessionHost& host, int slot, SessionStatus& status);
    ~TDMSessionConfiguration() override;

    int getFirmwareVersion() const override;
    /** Whether the version is what the module reported: an answer of no firmware only once the
        module has kept giving it. */
    bool hasFirmwareVersion() const override
    {
        return firmwareVersionRead && (firmwareVersion != TDMRegisters::noFirmware || hasNoFirmware());
    }
    juce::String getFirmwareVersionText() const override;

    void buildTreeFromHardware (QELXUInterface::Ptr unit, juce::ValueTree& modulesTree, bool autoFirmwareUpdate) override;
    void loadFromTree (const juce::ValueTree& tree) override;
    juce::ValueTree getDefaultTree() const override;

    /** "TDM" with "ControlRegister" and "FsyncFormatRegister" at their defaults. */
    static juce::ValueTree createDefaultTree();

    /** "BitsPerFrame" when it is 64, 128 or 256, else 256. */
    int getBitsPerFrame() const;
    /** "BitsPerWord" when it is 24, else 32. */
    int getBitsPerWord() const;

    juce::uint16 getControlRegisterValue() const;
    juce::uint16 getFsyncFormatRegisterValue() const;
    void setControlRegisterValue (juce::uint16 value);
    void setFsyncFormatRegisterValue (juce::uint16 value);

    /** Queues the register read; calls onComplete at once with success when there is no unit.
        A full read is not queued again while one of this configuration is queued or running
        (onComplete is then not called). A stored tree applied meanwhile takes the full read's
        place in the tree (it is written to the module after the read), and the read runs on for
        the listeners, which hear of the module's firmware version. */
    void readRegisters (bool versionOnly, std::function<void (juce::Result)> onComplete);
    void readTreeAgain() override;
    /** Composes both registers now and queues their write; refused while the tree holds
        defaults, not the module's settings. */
    void writeControlFsync (std::function<void (juce::Result)> onComplete);

    /** The last read found the module not ready within its wait, or without firmware: the
        module has loaded no image, rather than failed to answer. */
    bool isModuleNotLoaded() const noexcept
    {
        return getReadState() == ReadState::notLoaded || answersNoFirmware();
    }

    /** The registers as the last full read found them; 0xFFFF before one. */
    juce::uint16 getLastControlRegister() const noexcept { return lastControlRegister; }
    juce::uint16 getLastFsyncFormatRegister() const noexcept { return lastFsyncFormatRegister; }

private:
    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;

    juce::ValueTree getControlTree() const;
    juce::ValueTree getFsyncTree() const;

    /** Queues the write of both registers as the tree composes them now; `readBack`: a failed
        write is read back into the tree. */
    void queueWrite (QELXUInterface::Ptr unit, std::function<void (juce::Result)> onComplete, bool readBack = false);
    /** Takes the registers read back after a failed write into the tree; returns the text of the
        write's failure, with the read's when that failed too. */
    juce::String takeRegistersReadBack (const juce::String& writeFailure, const juce::Result& read, juce::uint16 control,
                                        juce::uint16 fsyncFormat);
    /** Copies the properties of `source`'s two children into the tree's; a child that `source`
        lacks goes to its defaults when `defaultsForMissing`, else stays as it is. */
    void copyChildProperties (const juce::ValueTree& source, bool defaultsForMissing);

    juce::uint16 firmwareVersion = TDMRegisters::noFirmware;
    bool firmwareVersionRead = false;
    juce::uint16 lastControlRegister = 0xFFFF;
    juce::uint16 lastFsyncFormatRegister = 0xFFFF;
    int storedTreeApplies = 0; // counts the stored trees applied, so that only the last one's end counts

    JUCE_DECLARE_WEAK_REFERENCEABLE (TDMSessionConfiguration)
};
