// The outcome of every operation of the simulator that can fail for a reason a person
// should read (a bad scenario, an unusable state folder, a request outside a memory):
// an empty error text means success. Plain value; any thread.
#pragma once

#include <string>

namespace qelsim
{
struct SimResult
{
    std::string error;

    bool ok() const { return error.empty(); }
    explicit operator bool() const { return ok(); }
    static SimResult success() { return {}; }
    static SimResult failure (std::string text) { return { std::move (text) }; }
    // The same failure with `context` put before its text ("scenario x.json: ...").
    SimResult within (const std::string& context) const { return ok() ? *this : failure (context + error); }
};
} // namespace qelsim
