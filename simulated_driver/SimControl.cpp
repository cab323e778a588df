/*
 * Implements the control commands that edit the simulator's shared state folder. Each public
 * method builds a SimStore for the folder, takes its lock through withState and works on
 * store.state; changeState and changeUnit save on success and discard on failure, while plugLocked
 * saves on its own. Scenarios are JSON files found by path or by name in the scenario folder.
 * plugLocked gives each described unit a unique key, seeded memory, an ASIO instance id no other
 * unit has and a new plug id, and adds its faults. Units away for a firmware process stay in
 * state.rebooting until bringBack or restart ends the reboot.
 */
#include "SimControl.h"

#include <algorithm>
#include <cstdlib>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SimClock.h"
#include "SimJsonFile.h"
#include "SimStore.h"

#ifndef ZELKQEL_SIM_SCENARIO_DIR
// A relative default, so it is resolved against the working directory of the process.
#define ZELKQEL_SIM_SCENARIO_DIR "scenarios"
#endif

namespace qelsim
{
namespace
{
    // The names a fault's entry point may take in addFault, without the TUSBAUDIO_ prefix; they
    // are compared exactly.
    const char* const entryPointNames[] = {
        "StatusCodeStringW", "RegisterPnpNotification", "UnregisterPnpNotification", "EnumerateDevices",
        "GetDeviceCount", "OpenDeviceByIndex", "CloseDevice", "GetDeviceUsbMode", "GetDeviceProperties",
        "GetDeviceInstanceIdString", "AudioControlRequestGet", "AudioControlRequestSet",
        "RegisterDeviceNotification", "ReadDeviceNotification", "GetCurrentSampleRate", "SetSampleRate",
        "GetDriverInfo", "GetASIOInstanceInfo", "SetASIOBufferPreferredSize", "GetApiVersion", "CheckApiVersion",
        "LoadFirmwareImageFromBuffer", "UnloadFirmwareImage", "StartDfuDownload", "StartDfuRevertToFactoryImage",
        "GetDfuStatus", "EndDfuProc", "GetSupportedStreamFormats", "GetExtendedInfo", "SetSoundDeviceProfile"
    };

    bool isRegularFile (const std::string& path)
    {
        struct stat info
        {};
        return ::stat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode);
    }

    bool hasJsonSuffix (const std::string& name)
    {
        // The length must be greater than 5, so ".json" on its own does not count as a scenario
        // name.
        return name.size() > 5 && name.compare (name.size() - 5, 5, ".json") == 0;
    }

    std::vector<std::string> scenarioNames()
    {
        std::vector<std::string> names;
        // A scenario folder that cannot be opened yields an empty list, not an error.
        if (DIR* dir = ::opendir (SimControl::scenarioFolder().c_str()))
        {
            while (const dirent* item = ::readdir (dir))
            {
                const std::string name = item->d_name;
                if (hasJsonSuffix (name))
                    names.push_back (name.substr (0, name.size() - 5));
            }
            ::closedir (dir);
        }
        // Sorted so the error message lists the scenarios in a stable order.
        std::sort (names.begin(), names.end());
        return names;
    }

    // The scenario's file: a path (with a "/", or an existing file ending in ".json"), else a
    // name in the scenario folder.
    SimResult findScenario (const std::string& scenario, std::string& path)
    {
        if (scenario.empty())
            return SimResult::failure ("no scenario given");
        const bool endsInJson = hasJsonSuffix (scenario);
        // "x/y" is always taken as a path, and "a.json" is a path when such a file exists in the
        // working directory. Otherwise "a.json" is looked up as folder/a.json, and "a" becomes
        // folder/a.json.
        if (scenario.find ('/') != std::string::npos || (endsInJson && isRegularFile (scenario)))
        {
            path = scenario;
            if (isRegularFile (path))
                return SimResult::success();
            return SimResult::failure ("scenario file not found: " + scenario);
        }
        const auto folder = SimControl::scenarioFolder();
        path = folder + "/" + scenario + (endsInJson ? "" : ".json");
        if (isRegularFile (path))
            return SimResult::success();
        // The failure message lists the scenarios that do exist, or "none".
        std::string known;
        for (const auto& name : scenarioNames())
            known += (known.empty() ? "" : ", ") + name;
        return SimResult::failure ("unknown scenario \"" + scenario + "\" (scenarios in " + folder + ": "
                                   + (known.empty() ? "none" : known) + ")");
    }

    SimResult readFaults (const nlohmann::json& list, const std::string& unitKey, std::vector<SimFault>& faults)
    {
        if (! list.is_array())
            return SimResult::failure ("\"faults\" must be an array");
        for (const auto& item : list)
        {
            SimFault fault;
            if (auto read = SimFault::fromJson (item, fault); ! read)
                return read;
            // Faults read from a unit default to that unit's key; top-level faults get an empty
            // key, so their unit stays as written.
            if (fault.unit.empty())
                fault.unit = unitKey;
            faults.push_back (fault);
        }
        return SimResult::success();
    }

    // The base of a unit's key: "key" from the scenario, else the last segment of its instance id.
    std::string keyBase (const nlohmann::json& scenarioUnit, const SimUnit& unit)
    {
        // A string "key" wins; a "key" of any other type is ignored.
        if (scenarioUnit.contains ("key") && scenarioUnit["key"].is_string())
            return scenarioUnit["key"].get<std::string>();
        const auto& id = unit.instanceId;
        // "USB\\VID_1\\ABC" gives "ABC". A trailing backslash leaves the last segment empty, and
        // the unit's name is used instead.
        const auto slash = id.find_last_of ('\\');
        const auto last = slash == std::string::npos ? id : id.substr (slash + 1);
        return last.empty() ? unit.name : last;
    }

    SimResult plugLocked (SimStore& store, const std::string& scenario, std::vector<std::string>* newKeys)
    {
        std::string path, text;
        if (auto found = findScenario (scenario, path); ! found)
            return found;
        if (auto read = SimJsonFile::readText (path, text); ! read)
            return read.within ("cannot read scenario: ");
        nlohmann::json file;
        if (auto parsed = SimJsonFile::parse (text, file); ! parsed)
            return parsed.within ("scenario " + path + " ");
        const std::string where = "scenario " + path + ": ";

        auto& state = store.state;
        std::vector<SimPluggedUnit> units;
        std::vector<SimFault> faults;
        const auto scenarioUnits = SimUnit::unitsOfScenario (file);
        if (scenarioUnits.empty())
            return SimResult::failure ("scenario " + path + " describes no unit");
        for (const auto& item : scenarioUnits)
        {
            SimPluggedUnit plugged;
            if (auto built = SimUnit::fromScenario (item, plugged.unit); ! built)
                return built.within (where);
            // Keys must also differ from the units plugged by this same scenario.
            SimState probe;
            // The probe holds the plugged units plus those built so far, so uniqueKey avoids both;
            // it is thrown away afterwards.
            probe.units = state.units;
            probe.units.insert (probe.units.end(), units.begin(), units.end());
            plugged.key = probe.uniqueKey (keyBase (item, plugged.unit));
            if (item.is_object() && item.contains ("faults"))
                if (auto read = readFaults (item["faults"], plugged.key, faults); ! read)
                    return read.within (where);
            units.push_back (std::move (plugged));
        }
        // Top-level faults are read here only when the file has a "units" list.
        if (file.contains ("units") && file.contains ("faults"))
            if (auto read = readFaults (file["faults"], "", faults); ! read)
                return read.within (where);

        // state.units is not touched until every unit has been seeded, so a seeding failure
        // returns before any unit of this scenario is plugged.
        for (auto& plugged : units)
        {
            SimMemory memory (store.memoryFolder(), plugged.key);
            if (auto seeded = plugged.unit.seedMemory (memory); ! seeded)
                return seeded.within (where);
            // Modules power up at wall-clock time, which every process of the user shares.
            plugged.unit.powerUpModules (wallClockMs());
        }
        for (auto& plugged : units)
        {
            // Each plugged unit has an ASIO instance of its own, named by an id no other has.
            const auto taken = [&state] (uint32_t id) {
                return std::any_of (state.units.begin(), state.units.end(), [id] (const SimPluggedUnit& other) { return other.unit.asioInstanceId == id; });
            };
            // If ids 5 and 6 are taken, 5 becomes 7. Units of this scenario are pushed below, so
            // later ones avoid the ids of earlier ones.
            while (taken (plugged.unit.asioInstanceId))
                ++plugged.unit.asioInstanceId;
            // Plug ids come from a counter that reset keeps, so a plug id never comes again.
            plugged.plugId = state.nextPlugId++;
            if (newKeys != nullptr)
                newKeys->push_back (plugged.key);
            state.units.push_back (std::move (plugged));
        }
        state.faults.insert (state.faults.end(), faults.begin(), faults.end());
        // ensureDefault reads this flag to skip setting up the default scenario a second time.
        state.setUp = true;
        // A failed save is returned to the caller, which discards the changes.
        return store.save();
    }

    void removeMemoryFiles (const std::string& folder)
    {
        if (DIR* dir = ::opendir (folder.c_str()))
        {
            while (const dirent* item = ::readdir (dir))
            {
                const auto path = folder + "/" + item->d_name;
                // Only regular files are removed; subfolders stay.
                if (isRegularFile (path))
                    ::unlink (path.c_str());
            }
            ::closedir (dir);
        }
    }

    // Runs `use` on the locked state; with `ignoreBadState` a state file that does not parse
    // counts as empty.
    template <typename Use>
    SimResult withState (const std::string& folder, Use&& use, bool ignoreBadState = false)
    {
        SimStore store (folder);
        SimStoreLock lock (store, ignoreBadState);
        // `use` runs only when the lock was taken.
        if (! lock)
            return lock.result();
        return use (store);
    }

    // Runs `change` on the locked state and saves it when `change` succeeds.
    template <typename Change>
    SimResult changeState (const std::string& folder, Change&& change)
    {
        return withState (folder, [&] (SimStore& store) {
            auto result = change (store);
            if (! result.ok())
            {
                // A failed change is discarded and never saved.
                store.discardChanges();
                return result;
            }
            // A failed save replaces the change's own success.
            if (auto saved = store.save(); ! saved)
                return saved;
            return result;
        });
    }

    SimResult noUnit (const std::string& unit)
    {
        return SimResult::failure ("no unit \"" + unit + "\" is plugged (give a device index or a key; see \"qelsim list\")");
    }

    // The numbers as a comma-separated list, e.g. "44100, 48000".
    std::string listOf (const std::vector<uint32_t>& values)
    {
        std::string list;
        for (const auto value : values)
            list += (list.empty() ? "" : ", ") + std::to_string (value);
        return list;
    }

    // Runs `change` on the plugged unit given by device index or key, as changeState does.
    template <typename Change>
    SimResult changeUnit (const std::string& folder, const std::string& unit, Change&& change)
    {
        return changeState (folder, [&] (SimStore& store) {
            // findUnit takes a device index or a key, as the message of noUnit says.
            const auto position = store.state.findUnit (unit);
            if (position < 0)
                return noUnit (unit);
            return change (store, store.state.units[static_cast<size_t> (position)]);
        });
    }
} // namespace

SimControl::SimControl() : folder (SimStore::defaultFolder())
{
}

SimControl::SimControl (std::string stateFolder) : folder (std::move (stateFolder))
{
}

SimControl::~SimControl() = default;

std::string SimControl::scenarioFolder()
{
    // An empty variable counts as unset.
    if (const char* value = std::getenv ("ZELKQEL_SIM_SCENARIOS"); value != nullptr && *value != 0)
        return value;
    return ZELKQEL_SIM_SCENARIO_DIR;
}

std::string SimControl::defaultStateFolder()
{
    return SimStore::defaultFolder();
}

SimResult SimControl::plug (const std::string& scenario, std::vector<std::string>* newKeys)
{
    // Uses withState rather than changeState, because plugLocked saves by itself.
    return withState (folder, [&] (SimStore& store) {
        auto result = plugLocked (store, scenario, newKeys);
        if (! result.ok())
            store.discardChanges();
        return result;
    });
}

SimResult SimControl::unplug (const std::string& unit)
{
    return changeState (folder, [&] (SimStore& store) {
        const auto position = store.state.findUnit (unit);
        if (position < 0)
            return noUnit (unit);
        store.state.units.erase (store.state.units.begin() + position);
        return SimResult::success();
    });
}

SimResult SimControl::reset()
{
    return withState (
        folder, [] (SimStore& store) {
            // The counters stay, so that no handle value or plug id comes again.
            auto& state = store.state;
            state.units.clear();
            state.rebooting.clear();
            state.faults.clear();
            state.events.clear();
            // The memory files of every unit go, along with the units.
            removeMemoryFiles (store.memoryFolder());
            // A journal that cannot be cleared ends the reset before the cleared state is saved.
            if (auto cleared = store.clearJournal(); ! cleared)
                return cleared;
            // The default scenario is plugged again; plugLocked saves the state when it succeeds.
            auto result = plugLocked (store, "default", nullptr);
            if (! result.ok())
                store.save(); // leave a usable, empty state rather than a broken one
            return result;
        },
        true);
}

SimResult SimControl::ensureDefault (bool* didSetUp)
{
    // Stays false unless the default scenario is actually plugged below.
    if (didSetUp != nullptr)
        *didSetUp = false;
    return withState (folder, [&] (SimStore& store) {
        // A state already set up is left alone and not saved again.
        if (store.state.setUp)
            return SimResult::success();
        auto result = plugLocked (store, "default", nullptr);
        if (! result.ok())
            store.discardChanges();
        else if (didSetUp != nullptr)
            *didSetUp = true;
        return result;
    });
}

SimResult SimControl::listUnits (std::vector<SimUnitInfo>& units)
{
    units.clear();
    return withState (folder, [&] (SimStore& store) {
        int index = 0;
        for (const auto& plugged : store.state.units)
        {
            SimUnitInfo info;
            // The position in state.units, which the other commands accept as a device index.
            info.index = index++;
            info.key = plugged.key;
            info.instanceId = plugged.unit.instanceId;
            info.firmwareRevision = plugged.unit.firmwareRevision;
            info.modules = plugged.unit.describeModules();
            info.sampleRate = plugged.unit.sampleRate;
            info.asioBufferSize = plugged.unit.asioPreferredSize;
            units.push_back (info);
        }
        return SimResult::success();
    });
}

SimResult SimControl::listAwayUnits (std::vector<SimUnitInfo>& units)
{
    units.clear();
    return withState (folder, [&] (SimStore& store) {
        for (const auto& plugged : store.state.rebooting)
        {
            SimUnitInfo info;
            // -1, because an away unit has no device index.
            info.index = -1;
            info.key = plugged.key;
            info.instanceId = plugged.unit.instanceId;
            info.firmwareRevision = plugged.unit.firmwareRevision;
            info.modules = plugged.unit.describeModules();
            info.sampleRate = plugged.unit.sampleRate;
            info.asioBufferSize = plugged.unit.asioPreferredSize;
            units.push_back (info);
        }
        return SimResult::success();
    });
}

SimResult SimControl::bringBack (const std::string& unit, std::vector<std::string>* keys)
{
    return changeState (folder, [&] (SimStore& store) {
        std::vector<uint64_t> plugs;
        for (const auto& plugged : store.state.rebooting)
            if (unit.empty() || plugged.key == unit)
                plugs.push_back (plugged.plugId);
        if (plugs.empty())
            return SimResult::failure (unit.empty() ? std::string ("no unit is away for a firmware process")
                                                    : "no unit \"" + unit + "\" is away for a firmware process");
        for (const auto plugId : plugs)
        {
            // Each key is looked up by plug id before endReboot runs for that unit.
            if (keys != nullptr)
                if (const auto* plugged = store.state.findRebooting (plugId))
                    keys->push_back (plugged->key);
            store.state.endReboot (plugId, store.memoryFolder(), wallClockMs());
        }
        return SimResult::success();
    });
}

SimResult SimControl::restart (const std::string& unit)
{
    return changeState (folder, [&] (SimStore& store) {
        const auto position = store.state.findUnit (unit);
        if (position < 0)
            return noUnit (unit);
        // The plug id is taken first; after startReboot only the plug id names the unit.
        const auto plugId = store.state.units[static_cast<size_t> (position)].plugId;
        store.state.startReboot (position);
        store.state.endReboot (plugId, store.memoryFolder(), wallClockMs());
        return SimResult::success();
    });
}

SimResult SimControl::readUnitState (const std::string& unit, nlohmann::json& json)
{
    return withState (folder, [&] (SimStore& store) {
        const auto position = store.state.findUnit (unit);
        if (position < 0)
            return noUnit (unit);
        const auto& plugged = store.state.units[static_cast<size_t> (position)];
        json = plugged.unit.toJson();
        // Key and plug id are added to the unit's own JSON.
        json["key"] = plugged.key;
        json["plugId"] = plugged.plugId;
        return SimResult::success();
    });
}

SimResult SimControl::readJournal (std::vector<SimJournalEntry>& entries)
{
    return withState (
        folder, [&] (SimStore& store) {
            return store.readJournal (entries);
        },
        true);
}

SimResult SimControl::clearJournal()
{
    return withState (
        folder, [&] (SimStore& store) {
            return store.clearJournal();
        },
        true);
}

SimResult SimControl::addFault (const SimFault& fault)
{
    // Only a named entry point is checked against the list.
    if (! fault.entryPoint.empty()
        && std::find (std::begin (entryPointNames), std::end (entryPointNames), fault.entryPoint)
               == std::end (entryPointNames))
        return SimResult::failure ("unknown entry point \"" + fault.entryPoint
                                   + "\" (give the name without TUSBAUDIO_, e.g. AudioControlRequestGet)");
    return changeState (folder, [&] (SimStore& store) {
        auto added = fault;
        // The call count always starts from zero, whatever the given fault holds.
        added.matchedCalls = 0;
        if (! added.unit.empty())
        {
            const auto position = store.state.findUnit (added.unit);
            if (position < 0)
                return noUnit (added.unit);
            // A device index or key is stored as the unit's key, so the fault keeps naming that
            // unit when indices shift.
            added.unit = store.state.units[static_cast<size_t> (position)].key;
        }
        store.state.faults.push_back (added);
        return SimResult::success();
    });
}

SimResult SimControl::listFaults (std::vector<SimFault>& faults)
{
    return withState (folder, [&] (SimStore& store) {
        faults = store.state.faults;
        return SimResult::success();
    });
}

SimResult SimControl::clearFaults()
{
    return changeState (folder, [] (SimStore& store) {
        store.state.faults.clear();
        return SimResult::success();
    });
}

SimResult SimControl::setMeterLevel (const std::string& unit, bool input, int channel, double level, double variation)
{
    return changeUnit (folder, unit, [&] (SimStore&, SimPluggedUnit& plugged) {
        return plugged.unit.setMeterLevel (input, channel, level, variation);
    });
}

SimResult SimControl::setLoadCurrent (const std::string& unit, int slot, double amperes)
{
    return changeUnit (folder, unit, [&] (SimStore&, SimPluggedUnit& plugged) {
        return plugged.unit.setLoadCurrent (slot, amperes);
    });
}

SimResult SimControl::setSampleRate (const std::string& unit, uint32_t rateHz)
{
    return changeUnit (folder, unit, [&] (SimStore& store, SimPluggedUnit& plugged) {
        const auto& rates = plugged.unit.supportedSampleRates;
        // A rate that is not in the unit's list fails, and nothing is changed or saved.
        if (std::find (rates.begin(), rates.end(), rateHz) == rates.end())
            return SimResult::failure ("sample rate " + std::to_string (rateHz) + " Hz is not supported by "
                                       + plugged.key + " (supported: " + listOf (rates) + ")");
        // changeSetting is given the unit's current field, the new value and the notification type
        // for the change.
        store.state.changeSetting (plugged.plugId, plugged.unit.sampleRate, rateHz, TUSBAUDIO_NOTIFY_SAMPLE_RATE_CHANGED);
        return SimResult::success();
    });
}

SimResult SimControl::setAsioBufferSize (const std::string& unit, uint32_t samples)
{
    return changeUnit (folder, unit, [&] (SimStore& store, SimPluggedUnit& plugged) {
        const auto& sizes = plugged.unit.asioSizes;
        // Only sizes that the unit offers are accepted; the error lists them.
        if (std::find (sizes.begin(), sizes.end(), samples) == sizes.end())
            return SimResult::failure ("ASIO buffer size " + std::to_string (samples) + " is not offered by "
                                       + plugged.key + " (sizes: " + listOf (sizes) + ")");
        store.state.changeSetting (plugged.plugId, plugged.unit.asioPreferredSize, samples,
                                   TUSBAUDIO_NOTIFY_ASIO_BUFFER_SIZE_CHANGED);
        return SimResult::success();
    });
}

SimResult SimControl::notify (const std::string& unit, const std::vector<uint32_t>& types)
{
    // An empty type list fails before the state is locked.
    if (types.empty())
        return SimResult::failure ("no notification type given");
    return changeUnit (folder, unit, [&] (SimStore& store, SimPluggedUnit& plugged) {
        for (const auto type : types)
            store.state.addEvent (plugged.plugId, type);
        return SimResult::success();
    });
}
} // namespace qelsim
