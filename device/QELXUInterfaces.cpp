/*
 * Keeps the list of units found by enumerating the USB audio driver, the selected unit and the id
 * the user chose, and follows hot-plug events. Enumeration opens each device in USB mode 0 as a
 * QELXUInterfaceWindows that shares this object's driver lock and API. The driver lock surrounds
 * every driver call and every change of the list. listLock guards units, selected and the chosen
 * id, and listedLock guards the arrival and departure counts. With watchHotPlug set, a thread
 * waits on arrival, removal and stop events, detaches all units, scans again and sends a change
 * message. The remaining methods pass ASIO, firmware and DFU calls to the driver under the driver
 * lock.
 */
#include "QELXUInterfaces.h"
#include "DriverEvent.h"
#include "DriverLockEntry.h"
#include "QELXUInterfaceWindows.h"

#include <poll.h>

QELXUInterfaces::QELXUInterfaces() : QELXUInterfaces (Options()) {}

QELXUInterfaces::QELXUInterfaces (const Options& opts)
    : juce::Thread ("QELXUInterfaces"),
      driverLock (std::make_shared<juce::CriticalSection>()),
      api (new DriverApi (opts.searchPath)),
      options (opts)
{
    // The first scan runs before any watch thread exists; with no id chosen and none preferred,
    // its selection falls to the first listed unit, if any.
    const juce::ScopedLock sl (*driverLock);

    scanForDevices();
    driverVersion = readDriverVersion();
    juce::Logger::writeToLog ("TUSBAudio driver version " + driverVersion + "\r\n");

    if (options.watchHotPlug)
        startWatching();
}

QELXUInterfaces::~QELXUInterfaces()
{
    // Releases every unit first, so their notification threads end and their handles close while
    // the watch thread may still run.
    clear();

    if (isThreadRunning())
    {
        // Not under the driver lock: a rescan in progress finishes, then the thread ends.
        signalThreadShouldExit();
        // notify ends a settle wait in run early; the stop event wakes its poll.
        notify();
        DriverEvent::signal (stopEvent);
        waitForThreadToExit (-1);
    }

    {
        const juce::ScopedLock sl (*driverLock);

        if (arrivalEvent >= 0 && removalEvent >= 0 && api->TUSBAUDIO_UnregisterPnpNotification != nullptr)
            api->TUSBAUDIO_UnregisterPnpNotification();

        DriverEvent::close (arrivalEvent);
        DriverEvent::close (removalEvent);
        DriverEvent::close (stopEvent);
    }

    // A second clear, because a rescan that finished after the first one may have listed units
    // again.
    clear();
    api = nullptr;
}

// Marks the API's requests as ended, then tries the driver lock every 5 ms until it is free or the
// wait runs out. It leaves the lock at once, having only learned that no request still holds it. A
// negative wait counts as 0: one try, then false if a request holds the lock.
bool QELXUInterfaces::endRequests (int waitMilliseconds)
{
    api->endRequests();

    const auto deadline = juce::Time::getMillisecondCounter() + (juce::uint32) juce::jmax (0, waitMilliseconds);
    while (! driverLock->tryEnter())
    {
        if (juce::Time::getMillisecondCounter() >= deadline)
        {
            juce::Logger::writeToLog ("A request of the unit has not come back; the program ends without it");
            return false;
        }
        juce::Thread::sleep (5);
    }
    driverLock->exit();
    return true;
}

void QELXUInterfaces::startWatching()
{
    // All three events are created before any check, so the destructor closes whatever was created
    // even when watching never starts.
    arrivalEvent = DriverEvent::create();
    removalEvent = DriverEvent::create();
    stopEvent = DriverEvent::create();

    if (arrivalEvent < 0 || removalEvent < 0 || stopEvent < 0 || api->TUSBAUDIO_RegisterPnpNotification == nullptr)
        return;

    startThread();

    const auto status = api->TUSBAUDIO_RegisterPnpNotification (arrivalEvent, removalEvent, nullptr, 0, 0);
    if (status != TUSBAUDIO_STATUS_SUCCESS)
        juce::Logger::writeToLog ("Failed to register for PNP notification - error:" + api->getStatusText (status));
}

//==============================================================================
bool QELXUInterfaces::select (const juce::String& instanceId, bool usersChoice)
{
    // An empty id never matches, so it selects nothing.
    if (instanceId.isEmpty())
        return false;

    // The ids are read outside the list's lock (an id not yet read is asked of the driver), so a
    // choice of the user's never waits for a request of another thread.
    juce::ReferenceCountedArray<QELXUInterface> listed;
    {
        const juce::ScopedLock sl (listLock);
        listed = units;
    }
    for (auto* unit : listed)
        if (unit->getDeviceInstanceId() == instanceId)
            return selectListed (unit, usersChoice ? instanceId : juce::String());
    return false;
}

bool QELXUInterfaces::select (int index, bool usersChoice)
{
    // An index out of range gives a null unit and false.
    const auto unit = getInterface (index);
    if (unit == nullptr)
        return false;
    return selectListed (unit, usersChoice ? unit->getDeviceInstanceId() : juce::String());
}

// Refuses a unit no longer in the list, such as one detached by a rescan. Example: with A and B
// listed and A selected, selectListed (B, "B") makes B the chosen id and the selection and sends a
// change message; selectListed (A, {}) with A selected returns true without one.
bool QELXUInterfaces::selectListed (const QELXUInterface::Ptr& unit, const juce::String& chosenId)
{
    {
        // A rescan changes the list under this lock too: it sees the selection or comes after it.
        const juce::ScopedLock listed (listLock);
        if (unit == nullptr || ! units.contains (unit.get()))
            return false;
        // Also a choice of the unit already selected in place of a chosen one that went.
        if (chosenId.isNotEmpty())
            chosenInstanceId = chosenId;
        if (unit == selected)
            return true;
        selected = unit; // the unit it replaces is still listed: nothing is released here
    }
    juce::Logger::writeToLog ("Selected QEL " + unit->getDisplayName());
    juce::Logger::writeToLog ("QEL firmware version " + juce::String::toHexString (unit->getFirmwareRevision()));
    sendChangeMessage();
    return true;
}

juce::String QELXUInterfaces::getChosenInstanceId() const
{
    const juce::ScopedLock listed (listLock);
    return chosenInstanceId;
}

void QELXUInterfaces::holdChosenUnitsReturn (bool hold)
{
    const juce::ScopedLock listed (listLock);
    chosenReturnHeld = hold;
}

// Copies the state under listLock and compares ids outside it. True only when an id was chosen,
// the selection does not have that id and some listed unit does, as when the chosen unit is back
// while its return is held.
bool QELXUInterfaces::isChosenUnitWaiting() const
{
    juce::ReferenceCountedArray<QELXUInterface> listed;
    QELXUInterface::Ptr selection;
    juce::String chosen;
    {
        const juce::ScopedLock sl (listLock);
        listed = units;
        selection = selected;
        chosen = chosenInstanceId;
    }
    if (chosen.isEmpty() || (selection != nullptr && selection->getDeviceInstanceId() == chosen))
        return false;
    for (auto* unit : listed)
        if (unit->getDeviceInstanceId() == chosen)
            return true;
    return false;
}

bool QELXUInterfaces::selectChosenUnit()
{
    // Passes false, so selecting the chosen unit does not rewrite the chosen id.
    return select (getChosenInstanceId(), false);
}

// Reads units without listLock; its callers hold the driver lock, which every change of units also
// holds. An empty id returns -1 without a search.
int QELXUInterfaces::indexOfUnit (const juce::String& instanceId) const
{
    for (int i = 0; instanceId.isNotEmpty() && i < units.size(); ++i)
        if (units[i]->getDeviceInstanceId() == instanceId)
            return i;
    return -1;
}

QELXUInterface::Ptr QELXUInterfaces::getSelected() const
{
    const juce::ScopedLock listed (listLock);
    return selected;
}

int QELXUInterfaces::getSelectedIndex() const
{
    const juce::ScopedLock listed (listLock);
    return selected == nullptr ? -1 : units.indexOf (selected);
}

int QELXUInterfaces::getNumInterfaces() const
{
    const juce::ScopedLock listed (listLock);
    return units.size();
}

QELXUInterface::Ptr QELXUInterfaces::getInterface (int index) const
{
    const juce::ScopedLock listed (listLock);
    // ReferenceCountedArray gives null for an index out of range, so -1 or a count too high
    // returns nullptr.
    return units[index];
}

QELXUInterface::Ptr QELXUInterfaces::getListedUnit (const QELXUInterface& unit) const
{
    juce::ReferenceCountedArray<QELXUInterface> listed;
    {
        const juce::ScopedLock sl (listLock);
        // The same object comes back as a new reference. Otherwise a listed unit with the same
        // non-empty id is returned, which finds the reopened object for a unit that a rescan
        // replaced.
        if (units.contains (&unit))
            return const_cast<QELXUInterface*> (&unit);
        listed = units;
    }

    // Outside the list's lock: an id not read yet is asked of the driver.
    const auto id = unit.getDeviceInstanceId();
    for (auto* candidate : listed)
        if (id.isNotEmpty() && candidate->getDeviceInstanceId() == id)
            return candidate;
    return nullptr;
}

void QELXUInterfaces::detachUnits (DetachedUnits& into)
{
    const juce::ScopedLock listed (listLock);
    // Swaps, so into receives the list and the selection and this object takes what into held; the
    // units are released when into is destroyed.
    into.units.swapWith (units);
    std::swap (into.selection, selected);
}

void QELXUInterfaces::clear()
{
    // Declared before the lock, so it is destroyed after the lock is left: each unit's destructor
    // stops its notification thread, which must not be done while holding the driver lock.
    DetachedUnits detached;
    const juce::ScopedLock sl (*driverLock);
    detachUnits (detached);
}

void QELXUInterfaces::scanForDevices (const juce::String& preferredInstanceId)
{
    const juce::ScopedLock sl (*driverLock);

    // A missing entry point is treated as a failed enumeration.
    const auto status = api->TUSBAUDIO_EnumerateDevices != nullptr ? api->TUSBAUDIO_EnumerateDevices()
                                                                   : DriverApi::statusNotBound;
    if (status != TUSBAUDIO_STATUS_SUCCESS)
    {
        juce::Logger::writeToLog ("Failed to enumerate devices: " + api->getStatusText (status));
        // The list is noted even on failure, so with the watch on, ids no longer listed count as
        // departures.
        noteListedUnits();
        return;
    }

    // A missing count entry gives 0 devices, so the loop opens none.
    const auto count = api->TUSBAUDIO_GetDeviceCount != nullptr ? api->TUSBAUDIO_GetDeviceCount() : 0u;

    if (api->TUSBAUDIO_OpenDeviceByIndex == nullptr || api->TUSBAUDIO_GetDeviceUsbMode == nullptr
        || api->TUSBAUDIO_CloseDevice == nullptr || api->TUSBAUDIO_GetDeviceProperties == nullptr)
    {
        juce::Logger::writeToLog ("Open/Get/Close API functions not available.");
        noteListedUnits();
        return;
    }

    // A device that fails to open is logged and skipped; the remaining indexes are still tried.
    for (juce::uint32 index = 0; index < count; ++index)
        openDevice (index);
    noteListedUnits();

    // A unit plugged back is the same unit again: the one chosen comes back to the selection,
    // unless its return is held while the unit standing in for it is still listed.
    const auto chosen = getChosenInstanceId();
    bool held = false;
    {
        const juce::ScopedLock listed (listLock);
        held = chosenReturnHeld;
    }
    const auto standIn = indexOfUnit (preferredInstanceId);
    auto selection = held && standIn >= 0 ? standIn : indexOfUnit (chosen);
    if (selection < 0)
        selection = standIn;
    selectListed (units[juce::jmax (0, selection)], {});

    // When no id had been chosen, the unit picked here becomes the chosen one, so a later rescan
    // returns to it.
    if (const auto now = getSelected(); chosen.isEmpty() && now != nullptr)
    {
        const auto id = now->getDeviceInstanceId();
        const juce::ScopedLock listed (listLock);
        chosenInstanceId = id;
    }
}

void QELXUInterfaces::noteListedUnits()
{
    // Arrivals are followed only with the hot-plug watch (the interface library scans once).
    if (! options.watchHotPlug)
        return;

    // Reads units without listLock; callers hold the driver lock, under which units change.
    juce::StringArray ids;
    for (auto* unit : units)
        ids.add (unit->getDeviceInstanceId());

    // Example: ids A and B before and B and C now add one arrival and one departure for A.
    const juce::ScopedLock sl (listedLock);
    for (const auto& id : ids)
        if (! listedInstanceIds.contains (id))
            ++arrivals;
    bool anyLeft = false;
    for (const auto& id : listedInstanceIds)
    {
        if (! ids.contains (id))
        {
            ++departures[id];
            anyLeft = true;
        }
    }
    // A removal that left every unit listed: one of them went and came back before this scan,
    // which one is not known.
    if (removalToNote && ! anyLeft)
        for (const auto& id : ids)
            ++departures[id];
    // Cleared on every note, so one removal event adds departures at most once.
    removalToNote = false;
    listedInstanceIds = ids;
}

juce::StringArray QELXUInterfaces::getListedInstanceIds() const
{
    const juce::ScopedLock sl (listedLock);
    return listedInstanceIds;
}

int QELXUInterfaces::getDepartures (const juce::String& instanceId) const
{
    const juce::ScopedLock sl (listedLock);
    const auto found = departures.find (instanceId);
    // An id never counted as departed gives 0.
    return found != departures.end() ? found->second : 0;
}

bool QELXUInterfaces::openDevice (juce::uint32 index)
{
    TUsbAudioHandle handle = 0;
    // The handle belongs to the new unit once it is made, and its destructor closes it; each
    // failure path below closes it here instead.
    auto status = api->TUSBAUDIO_OpenDeviceByIndex (index, &handle);
    if (status != TUSBAUDIO_STATUS_SUCCESS)
    {
        juce::Logger::writeToLog ("Failed to open device " + juce::String (index) + ":" + api->getStatusText (status));
        return false;
    }

    juce::uint32 mode = 0;
    status = api->TUSBAUDIO_GetDeviceUsbMode (handle, &mode);
    if (status != TUSBAUDIO_STATUS_SUCCESS)
    {
        juce::Logger::writeToLog ("Failed GetDeviceUsbMode for device " + juce::String (index) + ":" + api->getStatusText (status));
        api->TUSBAUDIO_CloseDevice (handle);
        return false;
    }

    // Only a device in USB mode 0 is kept; others are closed without a log line.
    if (mode != 0)
    {
        api->TUSBAUDIO_CloseDevice (handle);
        return false;
    }

    // The unit watches notifications only when hot-plug watching is on.
    QELXUInterface::Ptr unit (new QELXUInterfaceWindows (handle, (int) index, driverLock, api, options.watchHotPlug));
    const juce::ScopedLock listed (listLock);
    units.add (unit);
    return true;
}

juce::String QELXUInterfaces::readDriverVersion() const
{
    const juce::ScopedLock sl (*driverLock);

    if (api->TUSBAUDIO_GetDriverInfo == nullptr)
        return {};

    // Read as 32-bit words; words 2, 3 and 4 form the version, so 5, 12 and 0 give "5.12.0". A
    // missing entry point or failed call gives an empty string, which the constructor logs as it
    // is.
    juce::uint32 info[TUSBAUDIO_DRIVER_INFO_SIZE / 4] = {};
    if (api->TUSBAUDIO_GetDriverInfo (info) != TUSBAUDIO_STATUS_SUCCESS)
        return {};

    return juce::String (info[2]) + "." + juce::String (info[3]) + "." + juce::String (info[4]);
}

//==============================================================================
void QELXUInterfaces::run()
{
    // Waits on the three events with no timeout. An interrupted poll is retried. Any other poll
    // error, the exit flag, the stop event, or a wake with neither arrival nor removal ready ends
    // the thread. Arrival is checked first, so when both are ready only arrival is reset in that
    // pass.
    while (! threadShouldExit())
    {
        pollfd events[3] = { { arrivalEvent, POLLIN, 0 }, { removalEvent, POLLIN, 0 }, { stopEvent, POLLIN, 0 } };
        const auto ready = poll (events, 3, -1);

        if (ready < 0 && errno == EINTR)
            continue;

        if (ready < 0 || threadShouldExit())
            return;

        if ((events[0].revents & POLLIN) != 0)
        {
            DriverEvent::reset (arrivalEvent);

            // Give the driver time to finish setting the new unit up.
            wait (options.arrivalSettleMilliseconds);
            // wait returns early on notify, which the destructor calls, so the exit flag is
            // checked here before any rescan.
            if (threadShouldExit())
                return;
        }
        else if ((events[1].revents & POLLIN) != 0)
        {
            DriverEvent::reset (removalEvent);
            const juce::ScopedLock sl (listedLock);
            // Only flagged here; noteListedUnits in the rescan below turns it into departures.
            removalToNote = true;
        }
        else
        {
            return;
        }

        if (! rescanUnlessStopping())
            return;
    }
}

// Uses two separate lock entries: the first detaches the old units, the second scans again. The
// detached units are destroyed when the first block ends, after its entry is left, so their
// threads stop and their handles close before the devices are opened again. Between the entries
// the list is empty and nothing is selected. A failed second entry leaves it so until the next
// event.
bool QELXUInterfaces::rescanUnlessStopping()
{
    // Whoever stops this thread may hold the driver lock while waiting for it, so the
    // lock is only tried here; a stop request drops the rescan. The unit the user works with
    // stays selected while it is still connected.
    juce::String stillWanted;
    {
        DetachedUnits detached;
        const DriverLockEntry entry (*driverLock, *this);
        if (! entry.isHeld())
            return false;

        detachUnits (detached);
        // The unit keeps the id it read when it was selected, also once it is gone.
        if (detached.selection != nullptr)
            stillWanted = detached.selection->getDeviceInstanceId();
    }

    {
        const DriverLockEntry entry (*driverLock, *this);
        if (! entry.isHeld())
            return false;

        scanForDevices (stillWanted);
    }

    // Sent only after a completed rescan; a dropped rescan sends nothing.
    sendChangeMessage();
    return true;
}

//==============================================================================
TUsbAudioStatus QELXUInterfaces::getASIOInstanceInfo (TUsbAudioAsioInstanceInfo& info, juce::uint32 instanceIndex) const
{
    // Cleared before any return, so a caller sees a zeroed record when the entry point is missing.
    info = {};
    const juce::ScopedLock sl (*driverLock);

    if (api->TUSBAUDIO_GetASIOInstanceInfo == nullptr)
        return DriverApi::statusNotBound;

    return api->TUSBAUDIO_GetASIOInstanceInfo (instanceIndex, &info);
}

TUsbAudioStatus QELXUInterfaces::setASIOBufferPreferredSize (juce::uint32 instanceId, juce::uint32 samples, juce::uint32 flags)
{
    const juce::ScopedLock sl (*driverLock);

    if (api->TUSBAUDIO_SetASIOBufferPreferredSize == nullptr)
        return DriverApi::statusNotBound;

    return api->TUSBAUDIO_SetASIOBufferPreferredSize (0, instanceId, samples, flags);
}

TUsbAudioStatus QELXUInterfaces::loadFirmwareImage (const juce::uint8* image, juce::uint32 size)
{
    const juce::ScopedLock sl (*driverLock);
    // Each firmware and DFU call returns firmwareStatusNotBound when its entry point is missing
    // and otherwise the driver's own status.
    return api->TUSBAUDIO_LoadFirmwareImageFromBuffer != nullptr ? api->TUSBAUDIO_LoadFirmwareImageFromBuffer (image, size, 0)
                                                                 : firmwareStatusNotBound;
}

TUsbAudioStatus QELXUInterfaces::unloadFirmwareImage()
{
    const juce::ScopedLock sl (*driverLock);
    return api->TUSBAUDIO_UnloadFirmwareImage != nullptr ? api->TUSBAUDIO_UnloadFirmwareImage() : firmwareStatusNotBound;
}

TUsbAudioStatus QELXUInterfaces::startDfuDownload (juce::uint32 deviceIndex)
{
    const juce::ScopedLock sl (*driverLock);
    return api->TUSBAUDIO_StartDfuDownload != nullptr ? api->TUSBAUDIO_StartDfuDownload (deviceIndex, 0, 0)
                                                      : firmwareStatusNotBound;
}

TUsbAudioStatus QELXUInterfaces::startDfuRevertToFactoryImage (juce::uint32 deviceIndex)
{
    const juce::ScopedLock sl (*driverLock);
    return api->TUSBAUDIO_StartDfuRevertToFactoryImage != nullptr ? api->TUSBAUDIO_StartDfuRevertToFactoryImage (deviceIndex, 0)
                                                                  : firmwareStatusNotBound;
}

TUsbAudioStatus QELXUInterfaces::getDfuStatus (juce::uint32& processState, juce::uint32& bytesDone,
                                               juce::uint32& bytesTotal, TUsbAudioStatus& completion)
{
    const juce::ScopedLock sl (*driverLock);
    // When the entry point is missing, the out-parameters are left as the caller passed them.
    return api->TUSBAUDIO_GetDfuStatus != nullptr ? api->TUSBAUDIO_GetDfuStatus (&processState, &bytesDone, &bytesTotal, &completion)
                                                  : firmwareStatusNotBound;
}

TUsbAudioStatus QELXUInterfaces::endDfuProc()
{
    const juce::ScopedLock sl (*driverLock);
    return api->TUSBAUDIO_EndDfuProc != nullptr ? api->TUSBAUDIO_EndDfuProc() : firmwareStatusNotBound;
}
