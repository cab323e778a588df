// The simulated driver's shared state as one value: the plugged units in plug order,
// the injected faults, the queued device notifications and the counters that keep
// handle values and plug ids unique. Read and written as JSON by SimStore.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SimFault.h"
#include "SimUnit.h"

namespace qelsim
{
// A unit as plugged: `key` is stable for the unit (names its memory files), `plugId`
// is new at every plug, so handles of an earlier plug never reach a replugged unit.
struct SimPluggedUnit
{
    std::string key;
    uint64_t plugId = 0;
    SimUnit unit;
    // The unit's state as last read from or written to the state file, so that a request
    // needs one serialization to tell whether it changed the unit.
    mutable nlohmann::json savedJson;
};

// A device notification for every handle that is open on the plug.
struct SimEvent
{
    uint64_t seq = 0;
    uint64_t plugId = 0;
    uint32_t type = 0;
};

class SimState
{
public:
    static constexpr size_t maxEvents = 256;
    static constexpr uint32_t firstHandle = 0x1001;

    bool setUp = false; // a scenario was plugged at least once (ensure-default)
    uint32_t nextHandle = firstHandle;
    uint64_t nextPlugId = 1;
    uint64_t nextEventSeq = 1;
    std::vector<SimPluggedUnit> units;
    std::vector<SimPluggedUnit> rebooting; // away for a firmware process; they come back replugged
    std::vector<SimFault> faults;
    std::vector<SimEvent> events; // the newest `maxEvents`

    nlohmann::json toJson() const;
    static SimResult fromJson (const nlohmann::json& json, SimState& state);

    // Position of the unit given by device index ("0") or key; -1 when not plugged.
    int findUnit (const std::string& indexOrKey) const;
    int findPlug (uint64_t plugId) const;
    // `base` made usable as a file name, with a suffix when a plugged unit has it already.
    std::string uniqueKey (const std::string& base) const;
    void addEvent (uint64_t plugId, uint32_t type);
    // Sets a driver-side setting of the plugged unit `plugId` (its sample rate or ASIO buffer
    // size); a change queues `notification` for the unit's handles. True when it changed.
    bool changeSetting (uint64_t plugId, uint32_t& setting, uint32_t value, uint32_t notification);
    // Moves a plugged unit to `rebooting` (away for a firmware process).
    void startReboot (int position);
    // The unit away under `plugId`, or null.
    SimPluggedUnit* findRebooting (uint64_t plugId);
    // Brings a unit that is away back to the end of the device list as a new plug, its
    // modules restarted as after the unit's reboot (memories in `memoryFolder`, time nowMs).
    // False when no unit is away under `plugId`.
    bool endReboot (uint64_t plugId, const std::string& memoryFolder, int64_t nowMs);
    uint64_t lastEventSeq() const { return nextEventSeq - 1; }
};
} // namespace qelsim
