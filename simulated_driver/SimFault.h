// A fault that the simulated driver injects into matching calls; kept in the shared state.
#pragma once

#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "SimResult.h"
#include "SimStatus.h"

namespace qelsim
{
// Matching: every field that is set must match the call (-1 / empty = any).
// As JSON (state file, scenario "faults"): "kind" (status, corrupt, corruptWrite,
// dfuNeverFinishes, dfuError, dfuZeroTotal, dfuStaysAway, dfuInstanceId, slow), "entryPoint",
// "unit", "unitId", "selector", "channel", "onCall", "status", "byte", "xor", "instanceId",
// "delayMs".
// The dfu kinds are matched when a firmware process starts (StartDfuDownload or
// StartDfuRevertToFactoryImage).
struct SimFault
{
    enum class Kind
    {
        status,           // the call returns `status` and does nothing else
        corruptByte,      // a successful get's answer has byte `byteIndex` xor-ed with `xorMask`
        corruptWrite,     // a set reaches the unit with byte `byteIndex` xor-ed with `xorMask`
        dfuNeverFinishes, // a firmware process stays in its writing state
        dfuError,         // a firmware process ends with `status` as completion status
        dfuZeroTotal,     // a firmware process reports 0 total (and 0 done) bytes
        dfuStaysAway,     // the unit does not come back after its firmware process
        dfuInstanceId,    // the unit comes back with `instanceId` as its device instance id
        slow              // a control request is answered as usual, `delayMs` late
    };

    Kind kind = Kind::status;
    std::string entryPoint; // e.g. "AudioControlRequestGet", "OpenDeviceByIndex"; empty = any
    std::string unit;       // unit key; empty = any unit
    int unitId = -1;        // control requests only
    int selector = -1;
    int channel = -1;
    int onCall = 0; // 0 = every matching call, n = only the n-th matching call (1-based)
    uint32_t status = statusInjectedFault;
    int byteIndex = 0;
    uint8_t xorMask = 0xFF;
    std::string instanceId; // dfuInstanceId
    int delayMs = 0;        // slow
    static constexpr int maxDelayMs = 60000;
    int matchedCalls = 0; // maintained by the driver

    // True when the call fits every field that is set (the n-th call rule is the caller's).
    bool matches (const std::string& calledEntryPoint, const std::string& unitKey,
                  int calledUnitId, int calledSelector, int calledChannel) const;

    nlohmann::json toJson() const;
    static SimResult fromJson (const nlohmann::json& json, SimFault& fault);
};
} // namespace qelsim
