// One call into the simulated driver, from entry to journal line: holds the state lock,
// resolves the handle to its unit, applies injected faults, and at the end saves a
// changed state and records the call. Lives on the stack of one SimDriver call, which
// holds the driver's mutex throughout.
#pragma once

#include <string>

#include "SimDriver.h"
#include "SimFault.h"
#include "SimJournalEntry.h"

namespace qelsim
{
class SimCall
{
public:
    SimCall (SimDriver& driver, const char* entryPoint);
    ~SimCall();

    SimCall (const SimCall&) = delete;
    SimCall& operator= (const SimCall&) = delete;

    // False when the shared state could not be locked or read.
    bool ready() const { return locked; }

    // statusInvalidHandle for a handle not open in this process, statusDeviceGone when
    // its unit was unplugged; otherwise success with `unit` set.
    TUsbAudioStatus resolve (TUsbAudioHandle handle);
    // The same for a device index of this process's last enumeration: statusInvalidParameter
    // beyond the list, statusDeviceGone when the unit was unplugged since.
    TUsbAudioStatus resolveIndex (uint32_t index);
    void setUnit (int position);

    // The status of an injected status fault that fires on this call, else success.
    TUsbAudioStatus injectedStatus();
    // True when a fault of the kind fires on this call; `status` gets its status.
    bool faultFires (SimFault::Kind kind, TUsbAudioStatus& status);
    // The fault of the kind that fires on this call, or null (valid until the faults change).
    const SimFault* firing (SimFault::Kind kind) { return firingFault (kind); }
    // Counts this call against the faults of the kind (corruptByte for a get's answer,
    // corruptWrite for a set's data); a firing one is kept for corrupt().
    void checkCorruption (SimFault::Kind kind);
    // Applies the firing corruption fault, if any, to the bytes; true when it changed them.
    bool corrupt (uint8_t* data, uint16_t length);

    void markChanged() { changed = true; }

    // Saves a changed state, journals the call with the final status and returns it.
    TUsbAudioStatus finish (TUsbAudioStatus status);

    SimPluggedUnit* unit = nullptr;
    SimJournalEntry entry;

private:
    // The fault of the kind that fires on this call; counts the matching calls.
    const SimFault* firingFault (SimFault::Kind kind);

    SimDriver& driver;
    SimStore* store = nullptr;
    bool locked = false;
    bool corrupting = false;
    int corruptIndex = 0;
    uint8_t corruptMask = 0;
    bool changed = false;
    bool finished = false;
};
} // namespace qelsim
