/*
 * Describes one injected fault and converts it to and from JSON. A fault has a kind and optional
 * filters (entry point, unit key, unit id, selector, channel), where an empty text or a negative
 * number means any. It also carries kind-specific values: a status, a byte index and xor mask, a
 * delay or an instance id. matches tests a call against the filters, and toJson writes only the
 * filters that are set plus the values the kind uses. fromJson rebuilds a fault from defaults,
 * checking each field's type and range and stopping at the first bad one.
 */
#include "SimFault.h"

namespace qelsim
{
namespace
{
    const char* kindName (SimFault::Kind kind)
    {
        switch (kind)
        {
            case SimFault::Kind::status: return "status";
            case SimFault::Kind::corruptByte: return "corrupt";
            case SimFault::Kind::corruptWrite: return "corruptWrite";
            case SimFault::Kind::dfuNeverFinishes: return "dfuNeverFinishes";
            case SimFault::Kind::dfuError: return "dfuError";
            case SimFault::Kind::dfuZeroTotal: return "dfuZeroTotal";
            case SimFault::Kind::dfuStaysAway: return "dfuStaysAway";
            case SimFault::Kind::dfuInstanceId: return "dfuInstanceId";
            case SimFault::Kind::slow: return "slow";
        }
        // Reached only for a value outside the enumerators, which is then written as "status".
        return "status";
    }

    // Every kind must be listed here, because fromJson finds kinds only through this list; a kind
    // left out could be written but never read back. The list's order is also the order of the
    // names in the unknown-kind message.
    constexpr SimFault::Kind allKinds[] = { SimFault::Kind::status, SimFault::Kind::corruptByte,
                                            SimFault::Kind::corruptWrite, SimFault::Kind::dfuNeverFinishes,
                                            SimFault::Kind::dfuError, SimFault::Kind::dfuZeroTotal,
                                            SimFault::Kind::dfuStaysAway, SimFault::Kind::dfuInstanceId,
                                            SimFault::Kind::slow };

    bool kindFromName (const std::string& name, SimFault::Kind& kind)
    {
        for (auto candidate : allKinds)
        {
            if (name == kindName (candidate))
            {
                kind = candidate;
                return true;
            }
        }
        return false;
    }

    // An absent field leaves value unchanged, so it keeps the fault's default. Bounds are
    // inclusive, so unitId accepts -1 through 255.
    SimResult readInt (const nlohmann::json& json, const char* name, int64_t low, int64_t high, int& value)
    {
        if (! json.contains (name))
            return SimResult::success();
        const auto& item = json.at (name);
        if (! item.is_number_integer() || item.get<int64_t>() < low || item.get<int64_t>() > high)
            return SimResult::failure (std::string ("fault field \"") + name + "\" must be a whole number from "
                                       + std::to_string (low) + " to " + std::to_string (high));
        value = static_cast<int> (item.get<int64_t>());
        return SimResult::success();
    }

    SimResult readText (const nlohmann::json& json, const char* name, std::string& value)
    {
        if (! json.contains (name))
            return SimResult::success();
        if (! json.at (name).is_string())
            return SimResult::failure (std::string ("fault field \"") + name + "\" must be a text");
        value = json.at (name).get<std::string>();
        return SimResult::success();
    }
} // namespace

// Every filter must pass. A fault with unitId 5 and selector -1 matches any selector on unit 5,
// and a fault with no filters matches every call.
bool SimFault::matches (const std::string& calledEntryPoint, const std::string& unitKey,
                        int calledUnitId, int calledSelector, int calledChannel) const
{
    return (entryPoint.empty() || entryPoint == calledEntryPoint)
           && (unit.empty() || unit == unitKey)
           && (unitId < 0 || unitId == calledUnitId)
           && (selector < 0 || selector == calledSelector)
           && (channel < 0 || channel == calledChannel);
}

nlohmann::json SimFault::toJson() const
{
    nlohmann::json json;
    json["kind"] = kindName (kind);
    if (! entryPoint.empty())
        json["entryPoint"] = entryPoint;
    if (! unit.empty())
        json["unit"] = unit;
    if (unitId >= 0)
        json["unitId"] = unitId;
    if (selector >= 0)
        json["selector"] = selector;
    if (channel >= 0)
        json["channel"] = channel;
    if (onCall > 0)
        json["onCall"] = onCall;
    // status and matchedCalls are written whatever the kind.
    json["status"] = status;
    if (kind == Kind::dfuInstanceId)
        json["instanceId"] = instanceId;
    if (kind == Kind::slow)
        json["delayMs"] = delayMs;
    if (kind == Kind::corruptByte || kind == Kind::corruptWrite)
    {
        json["byte"] = byteIndex;
        json["xor"] = xorMask;
    }
    json["matchedCalls"] = matchedCalls;
    return json;
}

SimResult SimFault::fromJson (const nlohmann::json& json, SimFault& fault)
{
    // Starts from a default fault, so every field the JSON omits takes its default and nothing
    // carries over from the fault passed in.
    fault = SimFault();
    if (! json.is_object())
        return SimResult::failure ("a fault must be a JSON object");
    // A missing kind means "status".
    std::string kind = "status";
    if (auto result = readText (json, "kind", kind); ! result)
        return result;
    if (! kindFromName (kind, fault.kind))
    {
        std::string known;
        for (auto candidate : allKinds)
            known += (known.empty() ? "" : ", ") + std::string (kindName (candidate));
        return SimResult::failure ("unknown fault kind \"" + kind + "\" (" + known + ")");
    }
    // xor is read into an int because readInt writes ints; its range of 0 to 255 makes the later
    // narrowing to uint8_t exact.
    int xorMask = fault.xorMask;
    int64_t status = fault.status;
    if (json.contains ("status"))
    {
        const auto& item = json.at ("status");
        // Checked as int64 first, so values up to 0xFFFFFFFF are accepted and negative ones
        // refused before narrowing to 32 bits.
        if (! item.is_number_integer() || item.get<int64_t>() < 0 || item.get<int64_t>() > 0xFFFFFFFFll)
            return SimResult::failure ("fault field \"status\" must be a 32-bit unsigned number");
        status = item.get<int64_t>();
    }
    fault.status = static_cast<uint32_t> (status);
    // Each step keeps its outcome in `result`; the first failure ends the chain.
    SimResult result;
    if (! ((result = readText (json, "entryPoint", fault.entryPoint)) && (result = readText (json, "unit", fault.unit))
           && (result = readInt (json, "unitId", -1, 255, fault.unitId))
           && (result = readInt (json, "selector", -1, 255, fault.selector))
           && (result = readInt (json, "channel", -1, 255, fault.channel))
           && (result = readInt (json, "onCall", 0, 1000000000, fault.onCall))
           && (result = readInt (json, "byte", 0, 65535, fault.byteIndex))
           && (result = readInt (json, "xor", 0, 255, xorMask))
           && (result = readInt (json, "delayMs", 0, maxDelayMs, fault.delayMs))
           && (result = readInt (json, "matchedCalls", 0, 2000000000, fault.matchedCalls))))
        return result;
    fault.xorMask = static_cast<uint8_t> (xorMask);
    // instanceId is read for every kind, but it is required, and limited to 1 to 200 bytes, only
    // for dfuInstanceId.
    if (! (result = readText (json, "instanceId", fault.instanceId)))
        return result;
    if (fault.kind == Kind::dfuInstanceId && (fault.instanceId.empty() || fault.instanceId.size() > 200))
        return SimResult::failure ("a dfuInstanceId fault needs \"instanceId\", a text of 1 to 200 bytes");
    return SimResult::success();
}
} // namespace qelsim
