#pragma once

#include <juce_events/juce_events.h>
#include <atomic>
#include <map>
#include <memory>

#include "DriverApi.h"
#include "QELXUInterface.h"

// The list of connected units: binds the driver, owns the one driver lock (units share it and may outlive the
// list), opens every unit in normal USB mode and keeps one selected (the unit the user chose whenever it is
// listed, also once it is plugged back). The list changes under the driver lock and a lock of its own (the
// list's lock, always taken after the driver lock); the selection and the unit chosen change under the list's
// lock alone. Asking for them, and selecting, take only the list's lock, so they never wait for a request of
// another thread. Change listeners are told on the message thread after every rescan and change of selection.
class QELXUInterfaces : public juce::Thread,
                        public juce::ChangeBroadcaster
{
public:
    // What the not-bound firmware entry points answer (the firmware update's convention).
    static constexpr TUsbAudioStatus firmwareStatusNotBound = 0xEE000034u;

    struct Options
    {
        DriverApi::SearchPath searchPath = DriverApi::SearchPath::standard();
        // Follow the driver's arrival and removal events on the thread "QELXUInterfaces"; off in the
        // interface library's build, which starts no thread and scans once.
        bool watchHotPlug = true;
        int arrivalSettleMilliseconds = 1000;
    };

    QELXUInterfaces();
    explicit QELXUInterfaces (const Options& options);
    ~QELXUInterfaces() override;

    // Selects the listed unit with this device instance id, unless already selected; false, and
    // nothing selected, when no such unit is listed. The user's choice (the unit box, the tray
    // menu) also becomes the unit chosen (see scanForDevices). That the unit is listed is checked
    // and the selection made in one hold of the list's lock, so a rescan comes before or after.
    bool select (const juce::String& instanceId, bool usersChoice = true);
    // The same for the unit at this index now.
    bool select (int index, bool usersChoice = true);
    // The selected unit, or null; taken under the list's lock, which is held only to copy the pointer, so a
    // poll on the message thread gets it while another thread's request holds the driver lock.
    QELXUInterface::Ptr getSelected() const;

    // The device instance id of the unit the user chose last (or the first scan selected).
    juce::String getChosenInstanceId() const;
    // Held, a rescan that lists the unit chosen again while another unit stands in for it keeps
    // the stand-in selected as long as it is listed: the holder brings the chosen unit back with
    // selectChosenUnit once the user is done with the stand-in.
    void holdChosenUnitsReturn (bool hold);
    // Whether the unit chosen is listed while another is selected.
    bool isChosenUnitWaiting() const;
    // Selects the unit chosen when it is listed (not a choice of the user's); false otherwise.
    bool selectChosenUnit();
    int getSelectedIndex() const; // -1 when none
    int getNumInterfaces() const;
    QELXUInterface::Ptr getInterface (int index) const;
    // The listed object of this unit: the unit itself, or the unit with its device instance id
    // (a unit listed again by a rescan is a new object); null when it is not listed.
    QELXUInterface::Ptr getListedUnit (const QELXUInterface& unit) const;

    // Drops every unit and the selection; the units are released after the lock is.
    void clear();
    // Appends every unit in normal USB mode and selects the unit chosen last (also when it is
    // listed again after it went), else the one with this device instance id, else the first;
    // while the chosen unit's return is held, the one with this id first while it is listed.
    // With no unit chosen yet, the unit it selects becomes the one chosen.
    void scanForDevices (const juce::String& preferredInstanceId = {});

    // With the hot-plug watch: how many times a scan has listed a unit that the scan before it
    // had not listed (a unit plugged in, also beside others, or plugged in again), counted from
    // the first scan's units. Read without the driver lock.
    int getArrivalCount() const noexcept { return arrivals.load(); }
    // With the hot-plug watch: the device instance ids of the units the last scan listed, in
    // scan order (a list emptied for a firmware download keeps them until the next scan). Read
    // without the driver lock.
    juce::StringArray getListedInstanceIds() const;
    // With the hot-plug watch: how many times the unit with this device instance id has left the
    // list, or may have: a removal after which the scan lists every unit again (a unit unplugged
    // and plugged back, or restarted, before the scan) counts for each of them. Read without the
    // driver lock.
    int getDepartures (const juce::String& instanceId) const;

    // At the program's end: no control request reaches the driver from now on, and the calls
    // already in it are given up to waitMilliseconds to come back. False when one still holds
    // the driver lock then (a unit that does not answer): the list, its units and the driver
    // must then stay as they are for that thread, and the program ends without releasing them.
    bool endRequests (int waitMilliseconds);

    juce::CriticalSection& getDriverLock() const noexcept { return *driverLock; }
    std::shared_ptr<juce::CriticalSection> getSharedDriverLock() const noexcept { return driverLock; }
    DriverApi& getDriverApi() const noexcept { return *api; }
    // "major.minor.third", empty when unavailable; read once, when the list is made.
    juce::String getDriverVersion() const { return driverVersion; }
    bool isWatchingHotPlug() const { return isThreadRunning(); }

    // ASIO settings of the driver. Each unit has its ASIO instance, numbered as the driver
    // indexes the units (a unit's getDeviceIndex); instance 0 is the first unit's. A not-bound
    // entry point answers DriverApi::statusNotBound; the record is zeroed before it is read.
    TUsbAudioStatus getASIOInstanceInfo (TUsbAudioAsioInstanceInfo& info, juce::uint32 instanceIndex = 0) const;
    TUsbAudioStatus setASIOBufferPreferredSize (juce::uint32 instanceId, juce::uint32 samples, juce::uint32 flags);

    // The driver's firmware process; a not-bound entry point answers firmwareStatusNotBound
    // and getDfuStatus then leaves the caller's values as they were.
    TUsbAudioStatus loadFirmwareImage (const juce::uint8* image, juce::uint32 size);
    TUsbAudioStatus unloadFirmwareImage();
    TUsbAudioStatus startDfuDownload (juce::uint32 deviceIndex);
    TUsbAudioStatus startDfuRevertToFactoryImage (juce::uint32 deviceIndex);
    TUsbAudioStatus getDfuStatus (juce::uint32& processState, juce::uint32& bytesDone,
                                  juce::uint32& bytesTotal, TUsbAudioStatus& completion);
    TUsbAudioStatus endDfuProc();

private:
    // Units and selection taken out of the list. Declared before the lock's scope, so they are
    // released after the lock is (a unit's destruction waits for its notification thread),
    // the selection first.
    struct DetachedUnits
    {
        juce::ReferenceCountedArray<QELXUInterface> units;
        QELXUInterface::Ptr selection;
    };

    // Moves the units and the selection into the holder (caller holds the driver lock).
    void detachUnits (DetachedUnits& into);

    // Makes the unit the selected one when it is listed, in one hold of the list's lock, then logs
    // it and tells the listeners. A non-empty id becomes the unit chosen. False when not listed.
    bool selectListed (const QELXUInterface::Ptr& unit, const juce::String& chosenId);
    // The position of the unit with this device instance id, -1 when it is not listed.
    int indexOfUnit (const juce::String& instanceId) const;

    void run() override;
    bool rescanUnlessStopping();
    void startWatching();
    bool openDevice (juce::uint32 index);
    // Records the ids of the units just listed, counting those the last scan had not listed.
    void noteListedUnits();
    juce::String readDriverVersion() const;

    // Changed under the driver lock and the list's lock, read under either.
    juce::ReferenceCountedArray<QELXUInterface> units;
    mutable juce::CriticalSection listLock;
    // Changed and read under the list's lock: the unit selected (always one of units, or null) and
    // the device instance id of the unit chosen, whose units come and go.
    QELXUInterface::Ptr selected;
    juce::String chosenInstanceId;
    bool chosenReturnHeld = false;
    juce::StringArray listedInstanceIds;
    std::map<juce::String, int> departures; // by device instance id
    bool removalToNote = false;             // a removal was signalled since the last scan
    juce::CriticalSection listedLock;       // guards listedInstanceIds, departures and removalToNote only
    std::atomic<int> arrivals { 0 };
    int arrivalEvent = -1, removalEvent = -1, stopEvent = -1;
    std::shared_ptr<juce::CriticalSection> driverLock;
    DriverApi::Ptr api;
    const Options options;
    juce::String driverVersion; // set once in the constructor

    JUCE_DECLARE_NON_COPYABLE (QELXUInterfaces)
};
