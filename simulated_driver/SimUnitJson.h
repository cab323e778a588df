// Reads and writes a simulated unit as JSON: the scenario files and the unit's part of the
// shared state file use one format, so a state can be saved as a scenario and back.
// Numbers may be given as JSON numbers or as "0x..." texts; byte blocks as hex texts.
#pragma once

#include <string>

#include <nlohmann/json.hpp>

#include "SimUnit.h"

namespace qelsim
{
class SimUnitJson
{
public:
    // Builds `unit` from `json`; a failure names the offending key and leaves `unit`
    // unchanged. A scenario keeps its flash contents for
    // SimUnit::seedMemory; a state carries none.
    static SimResult read (const nlohmann::json& json, SimUnit& unit, bool scenario);
    static nlohmann::json write (const SimUnit& unit);

    // Hex digits, blanks allowed between them; false when odd or not hex.
    static bool fromHex (const std::string& text, std::vector<uint8_t>& bytes);
    static std::string hex16 (uint32_t value);
};
} // namespace qelsim
