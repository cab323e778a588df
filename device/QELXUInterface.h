#pragma once

#include <juce_core/juce_core.h>
#include <functional>
#include <memory>

#include "CalibrationBlock.h"
#include "DriverApi.h"
#include "ModuleLayout.h"
#include "QELModule.h"

// One open unit: identity, driver queries, every extension-unit control and module register, and the two module
// objects. Shared between threads by counted reference; every driver call is made under the device list's driver
// lock, which the unit shares. What the unit keeps once read (its id, custom name) and its listener list have a
// lock of their own, so that asking for them never waits for a request of another thread.
class QELXUInterface : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<QELXUInterface>;

    // Told of the driver's device notifications on the unit's notification thread, with
    // the driver lock and the listener list's lock held: post the work elsewhere and return quickly.
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void sampleRateChanged() = 0;
        virtual void asioBufferSizeChanged() = 0;
    };

    class Internal;

    // While one exists, the failed requests of the thread that made it are not logged: for a read
    // whose caller has logged its failure already and keeps quiet until it answers again.
    class QuietFailures
    {
    public:
        explicit QuietFailures (bool quiet = true);
        ~QuietFailures();
        static bool isQuiet() noexcept;

    private:
        const bool before;
        JUCE_DECLARE_NON_COPYABLE (QuietFailures)
    };

    // The extension units: the interface module's own controls and the plug-in modules'.
    static constexpr juce::uint8 interfaceUnit = 0xA1;
    static constexpr juce::uint8 moduleUnit = 0xA4;
    static constexpr int peakMeterChannels = 64; // capacity of the callers' meter buffers

    ~QELXUInterface() override;

    // False for every unit this system opens; true would read the older module-types control.
    virtual bool isLimitedDevice() const { return false; }

    // Control requests answer a juce::Result whose message is the failure text; the higher operations
    // answer a text that is empty on success.

    // Identity -----------------------------------------------------------------------
    juce::uint32 getFirmwareRevision() const;                   // the interface firmware's revision, 0 when unknown
    juce::uint16 getGeneration() const;                         // revision AND 0xF000 from 0x3000 on, else 0
    bool hasLockStatus() const;                                 // revision above 0x3808
    int getDeviceIndex() const noexcept { return deviceIndex; } // the driver's index at opening
    juce::CriticalSection& getDriverLock() const noexcept { return *driverLock; }
    DriverApi& getDriverApi() const noexcept;

    juce::String getDeviceInstanceId() const; // cached once read; empty when unavailable
    juce::String getDisplayName() const;      // product name, two blanks, instance id
    juce::String getCustomName() const;       // cached; empty until read or written
    juce::String getChangeLockName() const;   // cached; the unit's lock across programs (UnitChangeLock)

    // The actual module types of the slots as read when the unit was opened, slot 0 first: no
    // request is made.
    juce::Array<juce::uint8> getOpenedModuleTypes() const;

    void addListener (Listener* listener);
    void removeListener (Listener* listener);

    // Driver queries ------------------------------------------------------------------
    juce::String getCurrentSampleRate (int& rateHz) const; // the status text on failure
    juce::String setSampleRate (juce::uint32 rateHz);      // the status text on failure
    juce::String getStreamFormatIds (juce::uint32& inputId, juce::uint32& outputId) const;
    juce::String getWASAPIEnabled (bool& enabled) const;
    juce::String setWASAPIEnabled (bool enabled);

    // Generic control requests (request code 1, time-out 1000 ms, under the driver lock).
    virtual juce::Result getXUControl (juce::uint8 unit, juce::uint8 selector, juce::uint8 channel,
                                       void* buffer, juce::uint16 length, const juce::String& name) = 0;
    virtual juce::Result setXUControl (juce::uint8 unit, juce::uint8 selector, juce::uint8 channel,
                                       const void* data, juce::uint16 length, const juce::String& name) = 0;

    // Interface module controls; channels are global numbers across both slots.
    juce::Result readModuleTypeByte (juce::uint8& typeByte);
    juce::Result getMicGain (juce::uint8 channel, juce::uint8& gain);
    juce::Result setMicGain (juce::uint8 channel, juce::uint8 gain);
    juce::Result getConstantCurrent (juce::uint8 channel, juce::uint8& on);
    juce::Result setConstantCurrent (juce::uint8 channel, juce::uint8 on);
    juce::Result getAmpGain (juce::uint8 channel, juce::uint8& gain);
    juce::Result setAmpGain (juce::uint8 channel, juce::uint8 gain = 255);
    juce::Result getTEDSData (juce::uint8 channel, juce::MemoryBlock& data); // 128 bytes
    juce::Result readCalibrationBlock (CalibrationBlock& block);
    juce::Result writeCalibrationBlock (const CalibrationBlock& block);
    juce::Array<juce::uint8> getModuleTypes(); // actual type per slot; empty on failure
    juce::Result getClockSource (juce::uint8& source);
    juce::Result setClockSource (juce::uint8 source);
    juce::Result getLockStatus (juce::uint8& locked);
    juce::Result getHeadphoneMonitor (int slot, int& mode); // mode 1 or 2; 0 after a failure
    juce::Result setHeadphoneMonitor (int slot, int mode);

    // Meters into caller buffers of peakMeterChannels words per side.
    juce::String getPeakMeters (juce::int32* outputs, juce::int32* inputs);
    juce::String getMeanSquareMeters (juce::int64* outputs, juce::int64* inputs);

    // The interface's extended flash: 64 pages of 64 bytes, then commit the 4096-byte sector.
    juce::Result writeExtendedFlashSectorBuffer (int pageOffset, const juce::uint8* page64);
    juce::Result commitExtendedFlashSector (juce::uint32 address);

    // Plug-in modules: slot 0 or 1, registers and byte counts 0 to 255, addresses below 2^24.
    juce::Result resetModule (int slot);
    juce::Result getModuleRegister (int slot, int registerNumber, juce::uint16& value);
    juce::Result setModuleRegister (int slot, int registerNumber, juce::uint16 value);
    // Reads a register, lets change turn its value into the one to write and writes that, as one
    // step for every thread and program of the user (see UnitChangeLock).
    juce::Result updateModuleRegister (int slot, int registerNumber,
                                       const std::function<juce::uint16 (juce::uint16)>& change);
    juce::Result setModuleFlashAddress (juce::uint32 address);
    juce::Result readModuleFlashData (int slot, juce::uint8* buffer, int count);
    juce::Result writeModuleFlashData (int slot, const juce::uint8* data, int count);

    // The custom name kept in the calibration block (generation 0x3000 and later).
    juce::String readCustomName();
    juce::String writeCustomName (const juce::String& name);

    // Module objects ------------------------------------------------------------------
    const juce::OwnedArray<QELModule>& getModules() const noexcept { return modules; }
    int getNumInputChannels() const;
    int getNumOutputChannels() const;
    ModuleChannel getModuleForInputChannel (int channel) const;
    ModuleChannel getModuleForOutputChannel (int channel) const;
    juce::String getProductName() const;
    juce::Array<ClockSource> getClockSources() const;

protected:
    QELXUInterface (std::shared_ptr<juce::CriticalSection> driverLock, DriverApi::Ptr api,
                    TUsbAudioHandle handle, int deviceIndex, bool watchNotifications);

    // Reads the properties and the module types and builds the module objects; called
    // by the driver-bound subclass once it can answer control requests.
    void readUnitLayout();

    Internal& getInternal() const noexcept { return *internal; }

private:
    juce::Result checkSlot (int slot) const;
    // The slot check, then a register number or byte count from 0 to 255 (else the text and the value).
    juce::Result checkModuleRequest (int slot, int byteValue, const char* invalidByteText) const;
    // The failure text when the unit has more channels on a side than a meter buffer holds.
    juce::String checkMeterBuffers (const char* bufferName) const;
    juce::Result getMeterSide (juce::uint8 selector, int channels, int bytesPerChannel,
                               void* buffer, const juce::String& name);

    // Taken after the driver lock when both are held, never the other way round.
    mutable juce::CriticalSection cacheLock;
    juce::ListenerList<Listener> listeners; // under cacheLock
    std::shared_ptr<juce::CriticalSection> driverLock;
    juce::OwnedArray<QELModule> modules;
    juce::String customName;               // under cacheLock
    mutable juce::String deviceInstanceId; // under cacheLock
    mutable juce::String changeLockName;   // under cacheLock
    std::unique_ptr<Internal> internal;
    const int deviceIndex;

    JUCE_DECLARE_NON_COPYABLE (QELXUInterface)
};
