/*
 * Brackets one call into the simulated driver. The constructor lets the driver switch folders if
 * needed, locks the shared store and brings the driver up to date. resolve or resolveIndex then
 * point `unit` at a plugged unit, and the fault queries count this call against the injected
 * faults. finish saves a changed state, appends the journal entry and unlocks. The destructor
 * finishes with success when the caller did not, so an early return still journals and unlocks.
 */
#include "SimCall.h"

#include <cstdio>

#include <unistd.h>

namespace qelsim
{
SimCall::SimCall (SimDriver& owner, const char* entryPoint) : driver (owner)
{
    // The store pointer is read only after this call, which may move the driver to another folder.
    driver.switchFolderIfChanged();
    store = driver.store.get();
    entry.pid = ::getpid();
    entry.entryPoint = entryPoint;
    const auto lockResult = store->lock();
    locked = lockResult.ok();
    if (! locked)
    {
        // Only the first lock failure of a driver is printed; later ones stay quiet.
        if (! driver.reportedStateError)
            std::fprintf (stderr, "zelkqel-sim: %s\n", lockResult.error.c_str());
        driver.reportedStateError = true;
        // Released here because finish only unlocks when `locked` is true.
        store->unlock();
        return;
    }
    driver.catchUp();
}

SimCall::~SimCall()
{
    if (! finished)
        finish (statusSuccess);
}

TUsbAudioStatus SimCall::resolve (TUsbAudioHandle handle)
{
    // The handle is recorded in the journal entry even when it does not resolve.
    entry.handle = handle;
    if (! locked)
        return statusStateUnavailable;
    const auto found = driver.handles.find (handle);
    if (found == driver.handles.end())
        return statusInvalidHandle;
    const auto position = store->state.findPlug (found->second.plugId);
    if (position < 0)
    {
        // The journal still names the unit whose handle outlived it.
        entry.unitKey = found->second.key;
        return statusDeviceGone;
    }
    setUnit (position);
    return statusSuccess;
}

TUsbAudioStatus SimCall::resolveIndex (uint32_t index)
{
    if (! locked)
        return statusStateUnavailable;
    // The index refers to driver.deviceList, the device list of this process's last enumeration.
    if (index >= driver.deviceList.size())
        return statusInvalidParameter;
    const auto position = store->state.findPlug (driver.deviceList[index]);
    if (position < 0)
        return statusDeviceGone;
    setUnit (position);
    return statusSuccess;
}

void SimCall::setUnit (int position)
{
    // Points into the units vector, so it is valid only while that vector is not resized.
    unit = &store->state.units[static_cast<size_t> (position)];
    entry.unitKey = unit->key;
    entry.unitIndex = position;
}

const SimFault* SimCall::firingFault (SimFault::Kind kind)
{
    if (! locked)
        return nullptr;
    const SimFault* firing = nullptr;
    for (auto& fault : store->state.faults)
    {
        // Matching reads the entry's unitId, selector and channel, so these must be set before a
        // fault is queried.
        if (fault.kind != kind
            || ! fault.matches (entry.entryPoint, entry.unitKey, entry.unitId, entry.selector, entry.channel))
            continue;
        // With onCall = 3, matching calls 1 and 2 only raise the count, call 3 raises it to 3 and
        // fires, and later calls skip. Each raise marks the state as changed so the count is
        // saved.
        if (fault.onCall > 0)
        {
            if (fault.matchedCalls >= fault.onCall)
                continue;
            ++fault.matchedCalls;
            changed = true;
            if (fault.matchedCalls != fault.onCall)
                continue;
        }
        // The first firing fault wins, but the loop goes on so every later matching fault still
        // counts this call.
        if (firing == nullptr)
            firing = &fault;
    }
    return firing;
}

TUsbAudioStatus SimCall::injectedStatus()
{
    const auto* fault = firingFault (SimFault::Kind::status);
    return fault != nullptr ? fault->status : statusSuccess;
}

bool SimCall::faultFires (SimFault::Kind kind, TUsbAudioStatus& status)
{
    const auto* fault = firingFault (kind);
    if (fault == nullptr)
        return false;
    status = fault->status;
    return true;
}

void SimCall::checkCorruption (SimFault::Kind kind)
{
    if (const auto* fault = firingFault (kind))
    {
        corrupting = true;
        corruptIndex = fault->byteIndex;
        corruptMask = fault->xorMask;
    }
}

bool SimCall::corrupt (uint8_t* data, uint16_t length)
{
    // An index at or beyond the length leaves the bytes alone: with length 4, index 4 returns
    // false.
    if (! corrupting || corruptIndex >= length)
        return false;
    data[corruptIndex] ^= corruptMask;
    return true;
}

TUsbAudioStatus SimCall::finish (TUsbAudioStatus status)
{
    // A second finish returns the status recorded by the first.
    if (finished)
        return entry.status;
    finished = true;
    if (locked)
    {
        if (changed)
        {
            const auto saved = store->save();
            if (saved)
            {
                driver.catchUp();
            }
            else
            {
                std::fprintf (stderr, "zelkqel-sim: %s\n", saved.error.c_str());
                // A failed save turns success into statusStateUnavailable but keeps any error
                // status the call already had.
                if (status == statusSuccess)
                    status = statusStateUnavailable;
            }
        }
        // Set before journaling so the journal line carries the final status.
        entry.status = status;
        store->appendJournal (entry);
        store->unlock();
    }
    // Also set when the state was never locked, so a repeated finish returns the same status.
    entry.status = status;
    return status;
}
} // namespace qelsim
