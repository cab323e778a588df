#include "SimJournalEntry.h"

namespace qelsim
{
nlohmann::json SimJournalEntry::toJson() const
{
    nlohmann::json json;
    json["pid"] = pid;
    json["call"] = entryPoint;
    if (handle >= 0)
        json["handle"] = handle;
    if (! unitKey.empty())
        json["unit"] = unitKey;
    if (unitIndex >= 0)
        json["index"] = unitIndex;
    if (unitId >= 0)
        json["unitId"] = unitId;
    if (selector >= 0)
        json["selector"] = selector;
    if (channel >= 0)
        json["channel"] = channel;
    if (length >= 0)
        json["length"] = length;
    if (! data.empty())
        json["data"] = data;
    if (flags >= 0)
        json["flags"] = flags;
    if (reserved >= 0)
        json["reserved"] = reserved;
    if (! digest.empty())
        json["digest"] = digest;
    json["status"] = status;
    return json;
}

SimJournalEntry SimJournalEntry::fromJson (const nlohmann::json& json)
{
    SimJournalEntry entry;
    if (! json.is_object())
        return entry;
    entry.pid = json.value ("pid", int64_t { 0 });
    entry.entryPoint = json.value ("call", std::string());
    entry.handle = json.value ("handle", int64_t { -1 });
    entry.unitKey = json.value ("unit", std::string());
    entry.unitIndex = json.value ("index", -1);
    entry.unitId = json.value ("unitId", -1);
    entry.selector = json.value ("selector", -1);
    entry.channel = json.value ("channel", -1);
    entry.length = json.value ("length", -1);
    entry.data = json.value ("data", std::string());
    entry.flags = json.value ("flags", int64_t { -1 });
    entry.reserved = json.value ("reserved", int64_t { -1 });
    entry.digest = json.value ("digest", std::string());
    entry.status = json.value ("status", uint32_t { 0 });
    return entry;
}
} // namespace qelsim
