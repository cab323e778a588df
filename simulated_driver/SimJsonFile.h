// The one way the simulator reads JSON it did not just build itself: scenario files, the
// shared state file and journal lines. A file must be a regular file of bounded size, and
// a text that nests deeper than any format of the simulator is refused before it is
// parsed, since the JSON library copies and compares nested values recursively.
// Stateless; any thread may call.
#pragma once

#include <cstddef>
#include <string>

#include <nlohmann/json.hpp>

#include "SimResult.h"

namespace qelsim
{
class SimJsonFile
{
public:
    // Deeper than any scenario, state or journal line (those stay below 12 levels).
    static constexpr int maxDepth = 64;
    // Far above any state file, which holds a few units (the memories live elsewhere).
    static constexpr size_t maxBytes = 16 * 1024 * 1024;

    // Reads the whole file as text; fails for a file that is missing, not a regular file,
    // larger than maxBytes or unreadable. Never blocks on a FIFO or a device.
    static SimResult readText (const std::string& path, std::string& text);

    // Parses `text`; the failure ("nests deeper than 64 levels", "is not valid JSON") is
    // meant to follow the name of what was read.
    static SimResult parse (const std::string& text, nlohmann::json& json);

    // The deepest nesting of arrays and objects in `text`, counting only brackets outside
    // strings; stops counting once `limit` is passed.
    static int depthOf (const std::string& text, int limit = maxDepth);
};
} // namespace qelsim
