/*
 * Converts the simulator's shared state to and from JSON and does the bookkeeping on it: finding
 * plugged units by index, key or plug id, deriving file-name-safe unique keys, moving units into
 * and out of the rebooting list, and queuing notifications in a capped history. fromJson starts
 * from a default state and fills defaults for missing counters and lists. toJson refreshes each
 * unit's savedJson as it writes it, and fromJson sets savedJson from the freshly parsed unit, so
 * after either call the cache matches the unit as stored.
 */
#include "SimState.h"

#include <cctype>

namespace qelsim
{
nlohmann::json SimState::toJson() const
{
    nlohmann::json json;
    json["format"] = 1;
    json["setUp"] = setUp;
    json["nextHandle"] = nextHandle;
    json["nextPlugId"] = nextPlugId;
    json["nextEventSeq"] = nextEventSeq;
    // Both lists are written with the same item shape; comparing the pointer picks the JSON name.
    for (const auto* list : { &units, &rebooting })
    {
        auto& unitList = json[list == &units ? "units" : "rebooting"] = nlohmann::json::array();
        for (const auto& plugged : *list)
        {
            nlohmann::json item;
            item["key"] = plugged.key;
            item["plugId"] = plugged.plugId;
            // Serializing here also refreshes savedJson, which is mutable for this reason, so a
            // later comparison with the unit's current JSON tells whether a request changed it.
            plugged.savedJson = plugged.unit.toJson();
            item["state"] = plugged.savedJson;
            unitList.push_back (std::move (item));
        }
    }
    auto& faultList = json["faults"] = nlohmann::json::array();
    for (const auto& fault : faults)
        faultList.push_back (fault.toJson());
    auto& eventList = json["events"] = nlohmann::json::array();
    for (const auto& event : events)
        eventList.push_back ({ { "seq", event.seq }, { "plugId", event.plugId }, { "type", event.type } });
    return json;
}

SimResult SimState::fromJson (const nlohmann::json& json, SimState& state)
{
    // On a failure further down, the state keeps whatever was read up to that point.
    state = SimState();
    try
    {
        if (! json.is_object())
            return SimResult::failure ("the state is not a JSON object");
        state.setUp = json.value ("setUp", false);
        state.nextHandle = json.value ("nextHandle", firstHandle);
        state.nextPlugId = json.value ("nextPlugId", uint64_t { 1 });
        state.nextEventSeq = json.value ("nextEventSeq", uint64_t { 1 });
        for (const auto* listName : { "units", "rebooting" })
        {
            for (const auto& item : json.value (listName, nlohmann::json::array()))
            {
                SimPluggedUnit plugged;
                plugged.key = item.at ("key").get<std::string>();
                plugged.plugId = item.at ("plugId").get<uint64_t>();
                // A unit that cannot be loaded fails the whole state, its error prefixed with the
                // unit's key.
                if (auto result = SimUnit::fromJson (item.at ("state"), plugged.unit); ! result)
                    return result.within ("unit \"" + plugged.key + "\": ");
                // Taken from the parsed unit rather than the file's text, so it compares equal to
                // what toJson gives for an unchanged unit.
                plugged.savedJson = plugged.unit.toJson();
                (listName == std::string ("units") ? state.units : state.rebooting).push_back (std::move (plugged));
            }
        }
        for (const auto& item : json.value ("faults", nlohmann::json::array()))
        {
            SimFault fault;
            if (auto result = SimFault::fromJson (item, fault); ! result)
                return result;
            state.faults.push_back (fault);
        }
        for (const auto& item : json.value ("events", nlohmann::json::array()))
            state.events.push_back ({ item.at ("seq").get<uint64_t>(), item.at ("plugId").get<uint64_t>(),
                                      item.at ("type").get<uint32_t>() });
    }
    catch (const nlohmann::json::exception& e)
    {
        // A missing "key", "plugId", "seq" or other required field, or a wrong type, throws from
        // at() or get() and ends here.
        return SimResult::failure (std::string ("malformed state: ") + e.what());
    }
    // A stored handle below firstHandle, such as 0, is raised to 0x1001.
    if (state.nextHandle < firstHandle)
        state.nextHandle = firstHandle;
    return SimResult::success();
}

int SimState::findUnit (const std::string& indexOrKey) const
{
    // Only all-digit text shorter than 9 characters counts as an index, so stoi cannot overflow;
    // "12abc" or a 10-digit string is looked up as a key.
    if (! indexOrKey.empty()
        && indexOrKey.find_first_not_of ("0123456789") == std::string::npos && indexOrKey.size() < 9)
    {
        const auto index = std::stoi (indexOrKey);
        // With two units plugged, "3" gives -1.
        return index < static_cast<int> (units.size()) ? index : -1;
    }
    // Only plugged units are searched; units that are rebooting are not found.
    for (size_t i = 0; i < units.size(); ++i)
        if (units[i].key == indexOrKey)
            return static_cast<int> (i);
    return -1;
}

int SimState::findPlug (uint64_t plugId) const
{
    for (size_t i = 0; i < units.size(); ++i)
        if (units[i].plugId == plugId)
            return static_cast<int> (i);
    return -1;
}

std::string SimState::uniqueKey (const std::string& base) const
{
    std::string key;
    // Keeps letters, digits, '-' and '_' only: "QEL Unit #7" becomes "QELUnit7".
    for (const char c : base)
        if (std::isalnum (static_cast<unsigned char> (c)) || c == '-' || c == '_')
            key += c;
    if (key.size() > 40)
        key = key.substr (key.size() - 40);
    // An empty key or one starting with a digit gets the "unit" prefix, so no key is all digits
    // and findUnit never reads a key as an index: "" becomes "unit", "42" becomes "unit42".
    if (key.empty() || std::isdigit (static_cast<unsigned char> (key[0])))
        key = "unit" + key;
    const auto taken = [this] (const std::string& name) {
        // Keys of rebooting units count as taken, since those units come back under the same key.
        for (const auto* list : { &units, &rebooting })
            for (const auto& plugged : *list)
                if (plugged.key == name)
                    return true;
        return false;
    };
    auto candidate = key;
    // Suffixes start at 2: "unit", then "unit-2", "unit-3".
    for (int n = 2; taken (candidate); ++n)
        candidate = key + "-" + std::to_string (n);
    return candidate;
}

void SimState::startReboot (int position)
{
    // The position is not checked; erasing shifts later units down by one, changing their device
    // indexes.
    rebooting.push_back (std::move (units[static_cast<size_t> (position)]));
    units.erase (units.begin() + position);
}

SimPluggedUnit* SimState::findRebooting (uint64_t plugId)
{
    for (auto& plugged : rebooting)
        if (plugged.plugId == plugId)
            return &plugged;
    return nullptr;
}

bool SimState::endReboot (uint64_t plugId, const std::string& memoryFolder, int64_t nowMs)
{
    for (size_t i = 0; i < rebooting.size(); ++i)
    {
        if (rebooting[i].plugId != plugId)
            continue;
        auto plugged = std::move (rebooting[i]);
        rebooting.erase (rebooting.begin() + static_cast<long> (i));
        // The memory is opened under the unit's key, so the restarted modules read the same files
        // as before the reboot.
        SimMemory memory (memoryFolder, plugged.key);
        plugged.unit.restartModules (memory, nowMs);
        // A fresh plug id means handles opened on the earlier plug no longer match the unit.
        plugged.plugId = nextPlugId++;
        units.push_back (std::move (plugged));
        return true;
    }
    return false;
}

void SimState::addEvent (uint64_t plugId, uint32_t type)
{
    // Sequence numbers keep rising after old events are trimmed, so lastEventSeq() stays
    // comparable.
    events.push_back ({ nextEventSeq++, plugId, type });
    // Trims from the front: with 257 events, the oldest is dropped and the newest 256 remain.
    if (events.size() > maxEvents)
        events.erase (events.begin(), events.begin() + static_cast<long> (events.size() - maxEvents));
}

bool SimState::changeSetting (uint64_t plugId, uint32_t& setting, uint32_t value, uint32_t notification)
{
    // An unchanged value queues no notification.
    if (setting == value)
        return false;
    setting = value;
    addEvent (plugId, notification);
    return true;
}
} // namespace qelsim
