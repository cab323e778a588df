// One line of the simulated driver's request journal (shared by all processes of the user).
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

namespace qelsim
{
// One recorded driver call. Fields that do not apply to the entry point are -1 or empty.
struct SimJournalEntry
{
    int64_t pid = 0;
    std::string entryPoint; // without the "TUSBAUDIO_" prefix, e.g. "AudioControlRequestSet"
    int64_t handle = -1;
    std::string unitKey;
    int unitIndex = -1; // device index of the unit at the time of the call
    int unitId = -1;    // extension unit id of a control request
    int selector = -1;
    int channel = -1;
    int length = -1;       // bytes of a control request
    std::string data;      // bytes sent (set) or returned (get), lowercase hex
    int64_t flags = -1;    // the flags argument of a firmware or ASIO call
    int64_t reserved = -1; // the reserved argument of a firmware or ASIO call
    std::string digest;    // SHA-256 (lowercase hex) of a firmware image handed over or an ASIO record filled
    uint32_t status = 0;

    nlohmann::json toJson() const;
    static SimJournalEntry fromJson (const nlohmann::json& json);
    // The entry as one journal line with its newline: the text of toJson().dump(), keys in
    // the same (sorted) order, written straight into `line` without building the JSON tree,
    // since the driver writes one for every call.
    void appendLine (std::string& line) const;
};
} // namespace qelsim
