// Control of the simulated driver's shared state: plug and unplug units, faults, the
// request journal, meter levels and driver-side changes (sample rate, ASIO buffer size).
// Used by the qelsim program and by tests; no JUCE. Every call takes the state folder's
// file lock, so it is safe against the driver library running in other processes.
// A SimControl object may be used from one thread at a time.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SimFault.h"
#include "SimJournalEntry.h"
#include "SimResult.h"
#include "SimStatus.h"

namespace qelsim
{
// One plugged unit as listed by SimControl::listUnits (index = device index = plug order).
struct SimUnitInfo
{
    int index = 0;
    std::string key;        // stable name of the unit (also names its memory files)
    std::string instanceId; // UTF-8
    uint32_t firmwareRevision = 0;
    std::string modules;         // short human-readable description of the slots
    uint32_t sampleRate = 0;     // Hz
    uint32_t asioBufferSize = 0; // samples
};

class SimControl
{
public:
    // The state folder from ZELKQEL_SIM_HOME, else ~/.local/state/zelkqel-sim.
    SimControl();
    explicit SimControl (std::string stateFolder);
    ~SimControl();

    const std::string& getStateFolder() const { return folder; }

    // The folder of the scenario files (ZELKQEL_SIM_SCENARIOS, else the source tree's).
    static std::string scenarioFolder();
    static std::string defaultStateFolder();

    // Plugs the units of a scenario, given by file path or by name ("default" or
    // "default.json" in the scenario folder); appends them to the device list.
    SimResult plug (const std::string& scenario, std::vector<std::string>* newKeys = nullptr);
    // Unplugs a unit given by device index ("0") or key.
    SimResult unplug (const std::string& unit);
    // Unplugs everything, clears faults, journal and memories, and plugs the default scenario.
    SimResult reset();
    // Plugs the default scenario only when the state was never set up; `didSetUp` tells.
    SimResult ensureDefault (bool* didSetUp = nullptr);

    SimResult listUnits (std::vector<SimUnitInfo>& units);
    // The units away for a firmware process (index -1): they come back by themselves when
    // the process ends, unless it hangs or the unit was made to stay away.
    SimResult listAwayUnits (std::vector<SimUnitInfo>& units);
    // Brings a unit that is away back (given by key; empty: every such unit) as after its
    // reboot, on whatever firmware it has by then; `keys` gets the units brought back.
    SimResult bringBack (const std::string& unit, std::vector<std::string>* keys = nullptr);
    // Power-cycles a plugged unit (device index or key), as when its power or its cable is cut
    // and restored: it goes and comes back as a new plug, every module restarted, its flash
    // memories kept.
    SimResult restart (const std::string& unit);
    // The unit's state as its model serializes it, plus "key" and "plugId".
    SimResult readUnitState (const std::string& unit, nlohmann::json& state);

    SimResult readJournal (std::vector<SimJournalEntry>& entries);
    SimResult clearJournal();

    SimResult addFault (const SimFault& fault);
    SimResult listFaults (std::vector<SimFault>& faults);
    SimResult clearFaults();

    // Level of a channel's simulated signal (as the meters will read it) and, when not
    // negative, how far it wanders over time (0 to 1).
    SimResult setMeterLevel (const std::string& unit, bool input, int channel, double level, double variation = -1.0);
    // Current drawn from the variable supply of the QEL-C module in a slot (0 or 1), amperes.
    SimResult setLoadCurrent (const std::string& unit, int slot, double amperes);
    // Changes as if made in the driver's own control panel: every process with a
    // registered device notification receives type 1 (rate) or 7 (ASIO buffer size).
    SimResult setSampleRate (const std::string& unit, uint32_t rateHz);
    SimResult setAsioBufferSize (const std::string& unit, uint32_t samples);
    // Queues raw device notifications of the given types for every handle of the unit.
    SimResult notify (const std::string& unit, const std::vector<uint32_t>& types);

private:
    std::string folder;
};
} // namespace qelsim
