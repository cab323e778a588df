/*
 * Serializes and parses journal entries. appendLine writes an entry's JSON text by hand, toJson
 * builds the same object through the JSON library, and fromJson reads a parsed line back. fromJson
 * maps missing keys to -1, 0 or empty, the values of a fresh entry. appendLine must keep producing
 * the same text as toJson().dump(), so both emit the same fields under the same conditions.
 */
#include "SimJournalEntry.h"

namespace qelsim
{
namespace
{
    // A string as the JSON library writes it; text that needs escaping is handed to the
    // library itself, so that both ways write the same.
    void appendString (std::string& line, const std::string& text)
    {
        // A single byte that needs escaping (a control byte, DEL or any non-ASCII byte, a quote or
        // a backslash) sends the whole string to the library. Otherwise the text is wrapped in
        // quotes unchanged, as for OpenDeviceByIndex.
        for (const char c : text)
        {
            const auto byte = static_cast<unsigned char> (c);
            if (byte < 0x20 || byte >= 0x7F || c == '"' || c == '\\')
            {
                line += nlohmann::json (text).dump();
                return;
            }
        }
        line += '"';
        line += text;
        line += '"';
    }

    // Starts the next member: `,` after the first, then the quoted key and `:`.
    void appendKey (std::string& line, const char* key)
    {
        // Relies on `line` being non-empty. appendLine writes '{' before the first key, so only
        // the first member goes without a comma.
        line += line.back() == '{' ? "\"" : ",\"";
        line += key;
        line += "\":";
    }
} // namespace

void SimJournalEntry::appendLine (std::string& line) const
{
    // The JSON library orders an object's keys by byte value: the same order here.
    line += '{';
    const auto number = [&line] (const char* key, int64_t value) {
        appendKey (line, key);
        line += std::to_string (value);
    };
    const auto text = [&line] (const char* key, const std::string& value) {
        appendKey (line, key);
        appendString (line, value);
    };
    // Keys must stay in byte order: call, channel, data, digest, flags, handle, index, length,
    // pid, reserved, selector, status, unit, unitId, and a new field goes at its sorted place.
    // Example: pid 42, call OpenDeviceByIndex, index 0 and status 0 give
    // {"call":"OpenDeviceByIndex","index":0,"pid":42,"status":0}.
    text ("call", entryPoint);
    if (channel >= 0)
        number ("channel", channel);
    if (! data.empty())
        text ("data", data);
    if (! digest.empty())
        text ("digest", digest);
    if (flags >= 0)
        number ("flags", flags);
    if (handle >= 0)
        number ("handle", handle);
    if (unitIndex >= 0)
        number ("index", unitIndex);
    if (length >= 0)
        number ("length", length);
    number ("pid", pid);
    if (reserved >= 0)
        number ("reserved", reserved);
    if (selector >= 0)
        number ("selector", selector);
    number ("status", status);
    if (! unitKey.empty())
        text ("unit", unitKey);
    if (unitId >= 0)
        number ("unitId", unitId);
    line += "}\n";
}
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
    // A line that is not an object yields a default entry (pid 0, empty call, status 0) rather
    // than a failure.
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
