#pragma once

#include "ComboRegisters.h"
#include "ModuleSessionConfiguration.h"
#include "ThreadedBackgroundTask.h"

#include <array>
#include <functional>
#include <optional>
#include <vector>

/** The configuration of a QEL-C module: the "ComboModule" subtree (supplies, over-current
    threshold and range, AUX outputs), a copy of every module register read, the register read
    task, the writers of the settings registers and the status poll of the combo panel.
    Message thread only, except the read task's work. */
class ComboSessionConfiguration : public ModuleSessionConfiguration
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ComboSessionConfiguration>;

    /** One current range of the variable supply's measurement and over-current protection. */
    struct CurrentRange
    {
        juce::String name;
        juce::String unit;
        double maxAmperes;
        double stepAmperes;  // maxAmperes / 4000
        double displayScale; // multiplies amperes into `unit`
    };

    /** Reads registers 0 to 12 on a thread of its own and hands them to the configuration (if it
        still exists and has not been replaced) on the message thread. Keeps its slot's
        "Updating" true meanwhile. */
    class ReadRegistersTask : public ThreadedBackgroundTask
    {
    public:
        ReadRegistersTask (ComboSessionConfiguration* configuration, juce::ValueTree progressTree,
                           QELXUInterface::Ptr unit, int slot, std::function<void (juce::Result)> onComplete);
        /** The module's last read failed and that was told: its failed requests are not logged
            again until it has been read (every outside change reads it anew). */
        void setFailuresQuiet (bool quiet) noexcept { failuresQuiet = quiet; }
        ~ReadRegistersTask() override;

        void runThreadedTask() override;
        void threadFinished() override;

        /** The variable that shortens the task's pauses in tests. */
        static constexpr const char* pauseOverrideVariable = "ZELKQEL_COMBO_READ_PAUSE_MS";

    private:
        void clearUpdating();

        juce::WeakReference<ComboSessionConfiguration> configuration;
        const int pauseMilliseconds;
        QELXUInterface::Ptr unit;
        const int slot;
        juce::Array<juce::uint16> valuesRead;
        juce::ValueTree updatingTree;
        bool updatingCleared = false;
        bool failuresQuiet = false;
    };

    ComboSessionConfiguration (SessionHost& host, int slot, SessionStatus& status);
    ~ComboSessionConfiguration() override;

    bool isFirmwareOutOfDate (int requiredVersion) const override;
    int getFirmwareVersion() const override;
    bool hasFirmwareVersion() const override;
    juce::String getFirmwareVersionText() const override;

    void buildTreeFromHardware (QELXUInterface::Ptr unit, juce::ValueTree& modulesTree, bool autoFirmwareUpdate) override;
    void loadFromTree (const juce::ValueTree& tree) override;
    juce::ValueTree getDefaultTree() const override;

    /** "ComboModule" with the six settings at their defaults. */
    static juce::ValueTree createDefaultTree();

    /** Queues the read of all registers, unless one of this configuration is still queued or
        running. */
    void readRegisters();
    bool dropTreeRead() override;
    void readTreeAgain() override;
    /** Reads the AUX, measured voltage, status and sensor registers of a module whose settings
        were read, and waits for them; nothing while a failed read's pause lasts (below). */
    void readStatusRegisters();
    /** The same read for a save, which stores the supplies as the module has them (it switches
        the variable supply off itself on an over-current), also while that pause lasts: on the
        host's poll worker, so the message thread never waits for the unit. `done` is called on
        the message thread once the read has been taken (a read that a write overtook is not),
        or at once when there is nothing to read; false when the configuration went meanwhile. */
    void readStatusForSave (std::function<void (bool taken)> done);
    /** The status poll of the panel: the same read on the host's poll worker, taken on the
        message thread when it has ended; nothing while the last one is on its way. After a
        failure it reads nothing until a pause has passed that doubles with each failure in a row
        (2 s up to 60 s). A read that a write of this configuration overtook is not taken. */
    void pollStatusRegisters();
    /** Whether a status poll is on its way. */
    bool isStatusPollRunning() const noexcept { return statusPollRunning; }
    void applyTree();

    /** Register 4 as the tree sets it: the target voltage limited to 600 to 5000 mV and the two
        supply switches. */
    juce::uint16 getDCPowerRegisterValue() const;
    void writeOverCurrentRegister();
    juce::uint16 getOverCurrentRegisterValue() const;

    const CurrentRange& getCurrentRange() const;
    const CurrentRange& getCurrentRange (int index) const;
    // Index limited to 0 to 3; the threshold becomes the new range's highest.
    void setCurrentRange (int index);
    void setOverCurrentThreshold (double amperes);
    double getOverCurrentThreshold() const;

    void setTargetMillivolts (int millivolts);
    int getTargetMillivolts() const;
    void setDC5VPowerEnabled (bool on);
    bool isDC5VPowerEnabled() const;
    void setVariableDCPowerEnabled (bool on);
    bool isVariableDCPowerEnabled() const;

    void setAuxOutputBit (int bit, bool on);
    bool getAuxOutputBit (int bit) const;
    bool getAuxInputBit (int bit) const;

    void clearOverCurrent();

    /** The measured voltage and current as last read; nothing while the module has not
        reported them (not read yet, no firmware, no valid status). */
    std::optional<int> getMeasuredMillivolts() const;
    std::optional<double> getMeasuredCurrentAmperes() const;
    /** The sensor readings as last read; the register's "none" value (noPressure ...) while the
        module has not reported one. */
    int getPressure() const;
    int getTemperature() const;
    int getHumidity() const;
    /** 0xFFFFFFFF while the module has not reported both halves. */
    juce::uint32 getSerialNumber() const;

    /** The copy of a module register as last read; nothing for a register the module has not
        reported (before its read, or without firmware), and none is ever made up. */
    std::optional<juce::uint16> getRegisterCopy (int reg) const;

private:
    /** Takes a completed read into the copies and the tree: only a read of all 13 registers
        becomes settings. The status shows the read's failure, or nothing after a full read. */
    void decodeRegisters (const juce::String& message, const juce::Array<juce::uint16>& values);

    /** True (and logged) when a setter is not to write: the configuration is no longer the one
        shown or its unit has gone (the status says which unit the change was for, and the
        listeners of `properties` are told them again), or the tree holds defaults, not its
        module's settings, which a write would replace. */
    bool writesRefused (std::initializer_list<const juce::Identifier*> properties);

    /** Writes registers 4, 3 and 6 from the tree as applyTree does; returns the first failure
        text, empty when the module acknowledged every write (or no unit is selected). */
    juce::String writeTree();

    /** Takes the value of a settings register (AUX outputs, DC power, over-current, status)
        into the tree. */
    void takeSettingsRegister (int reg, juce::uint16 value);
    /** Asks the module for a register that it did not take from a write, and takes it into its
        copy and the tree. */
    juce::Result readBackRegister (QELXUInterface& unit, int reg);

    /** Writes one register and logs it; returns the failure text, empty on success. After a
        failure the register is read back (takeReadBack). */
    juce::String writeRegister (QELXUInterface& unit, int reg, juce::uint16 value);

    /** For a control whose register holds other settings too: reads the register, lets change
        set the control's fields and writes it, as one step under the lock the user's programs
        share for the unit, so that what another program set in the other fields stays. What was
        written goes into the tree; a failure is logged and read back as by
        writeRegister. Returns the failure text, empty on success. */
    juce::String changeRegister (QELXUInterface& unit, int reg, const std::function<juce::uint16 (juce::uint16)>& change);
    /** A settings register (AUX outputs, DC power, over-current) as the tree sets it. */
    juce::uint16 getTreeRegisterValue (int reg) const;
    /** Sets one field of register 4 (the target voltage or a supply's switch, given by its mask)
        to the tree's value, keeping the others as the module has them; the failure text. */
    juce::String changeDCPowerField (juce::uint16 field);

    /** Before a register 4 value that keeps a supply on: switches off at once the supplies that
        the value has off and the module has on, leaving the rest of register 4 as the module has
        it. Returns the failure text, empty on success. */
    juce::String writeSuppliesOffFirst (QELXUInterface& unit, juce::uint16 power);

    /** Logs the start and the end of a run of failed status reads and sets the next pause. */
    void statusReadEnded (const juce::String& failure);

    /** The registers of one status read that answered, and why the read ended early (empty
        when every one did). */
    struct StatusReading
    {
        std::vector<std::pair<int, juce::uint16>> values;
        juce::String failure;
    };
    /** The status read's requests; any thread. */
    static StatusReading readStatus (QELXUInterface& unit, int slot);
    /** Takes a status read into the copies, logs the start and the end of a run of failed
        reads, sets the next pause and latches an over-current the module reported. */
    void takeStatus (const StatusReading& reading);
    /** Whether the status is not to be read yet: its settings are unread, or a failure's pause
        has not passed. */
    bool statusReadWaits() const;

    int getCurrentRangeIndex() const;
    void setTreeProperty (const juce::Identifier& name, const juce::var& value);

    std::array<std::optional<juce::uint16>, ComboRegisters::numRegisters> registerCopies {}; // what the module reported
    const std::array<CurrentRange, ComboRegisters::numCurrentRanges> currentRanges;
    bool statusPollRunning = false;
    int registerWrites = 0;               // a status poll on its way when one is made is not taken
    int statusRetryDelayMilliseconds = 0; // 0 while the status answers
    juce::uint32 nextStatusReadTime = 0;  // millisecond counter

    JUCE_DECLARE_WEAK_REFERENCEABLE (ComboSessionConfiguration)
};
