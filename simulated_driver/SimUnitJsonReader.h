// Reads the values of one JSON object of a scenario or state. Each read answers whether
// reading may go on; the first failure is kept as the reader's result, its message prefixed
// with where the object sits ("slots[1].inputs[0]: ..."). Absent keys keep the caller's value.
#pragma once

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SimResult.h"

namespace qelsim
{
// Keeps a reference to the JSON object, so the object must outlive the reader. Each failed read
// calls fail, which replaces the stored outcome, so the first failure stays the result only when
// the caller stops at the first false.
class SimUnitJsonReader
{
public:
    SimUnitJsonReader (const nlohmann::json& object, std::string location);

    bool isObject (const char* what);
    bool knownKeys (std::initializer_list<const char*> known);
    bool has (const char* key) const { return obj.contains (key); }
    const nlohmann::json& at (const char* key) const { return obj.at (key); }
    // Nests locations for child readers: where "slots[1]" and key "inputs" give "slots[1].inputs";
    // at the top level, with an empty where, the key alone is returned.
    std::string path (const std::string& key) const { return where.empty() ? key : where + "." + key; }
    // Keeps the failure (with the location) as the result and returns it.
    SimResult fail (const std::string& message);
    // Success until a read failed.
    const SimResult& result() const { return outcome; }

    // An unsigned whole number up to max.
    bool unsignedValue (const char* key, uint64_t max, uint64_t& out);
    // Reads into the local v, seeded from out, so an absent key or a rejected value leaves out as
    // it was. The max given must fit in T, because the cast keeps only what T can hold.
    template <typename T>
    bool number (const char* key, uint64_t max, T& out)
    {
        uint64_t v = out;
        if (! unsignedValue (key, max, v))
            return false;
        out = static_cast<T> (v);
        return true;
    }
    // A finite number of 0 or more.
    bool real (const char* key, double& out);
    bool boolean (const char* key, bool& out);
    bool text (const char* key, std::string& out);
    // A list of 1 to maxCount whole numbers from 1 to max.
    bool numberList (const char* key, uint64_t max, size_t maxCount, std::vector<uint32_t>& out);

    // A JSON number, or a text in decimal or "0x" hex, as an unsigned whole number.
    static bool parseUnsigned (const nlohmann::json& value, uint64_t& out);

private:
    const nlohmann::json& obj;
    std::string where;
    SimResult outcome;
};
inline SimUnitJsonReader::SimUnitJsonReader (const nlohmann::json& object, std::string location)
    : obj (object), where (std::move (location))
{
}

inline bool SimUnitJsonReader::isObject (const char* what)
{
    // A failure's ok() is the false return, so one expression both records the failure and
    // answers.
    return obj.is_object() || fail (std::string (what) + " must be a JSON object").ok();
}

// Rejects the first key that is missing from known, in the object's iteration order; with the
// default nlohmann::json that order is sorted by key.
inline bool SimUnitJsonReader::knownKeys (std::initializer_list<const char*> known)
{
    for (const auto& item : obj.items())
    {
        bool found = false;
        for (const char* k : known)
            found = found || item.key() == k;
        if (! found)
            return fail ("unknown key '" + item.key() + "'").ok();
    }
    return true;
}

inline SimResult SimUnitJsonReader::fail (const std::string& message)
{
    // Builds "location: message" ("slots[1]: ...") or, at the top level, only the message.
    outcome = SimResult::failure ((where.empty() ? "" : where + ": ") + message);
    return outcome;
}

inline bool SimUnitJsonReader::unsignedValue (const char* key, uint64_t max, uint64_t& out)
{
    if (! has (key))
        return true;
    // parseUnsigned writes out before the range check, so a number above max is already in out
    // when the failure is returned.
    if (! parseUnsigned (at (key), out) || out > max)
        return fail ("'" + std::string (key) + "' must be a whole number from 0 to " + std::to_string (max)).ok();
    return true;
}

inline bool SimUnitJsonReader::real (const char* key, double& out)
{
    if (! has (key))
        return true;
    // is_number also accepts JSON integers, which get<double> converts. The finite and
    // not-negative checks reject values such as -1.5 before out is touched.
    if (! at (key).is_number() || ! std::isfinite (at (key).get<double>()) || at (key).get<double>() < 0.0)
        return fail ("'" + std::string (key) + "' must be a number of 0 or more").ok();
    out = at (key).get<double>();
    return true;
}

inline bool SimUnitJsonReader::boolean (const char* key, bool& out)
{
    if (! has (key))
        return true;
    if (! at (key).is_boolean())
        return fail ("'" + std::string (key) + "' must be true or false").ok();
    out = at (key).get<bool>();
    return true;
}

inline bool SimUnitJsonReader::text (const char* key, std::string& out)
{
    if (! has (key))
        return true;
    if (! at (key).is_string())
        return fail ("'" + std::string (key) + "' must be a text").ok();
    out = at (key).get<std::string>();
    return true;
}

// Collects into the local values and assigns out only after every element passed, so a rejected
// list leaves out as it was. With max 8 and maxCount 2, [1, "0x8"] gives {1, 8}, while [0], [] and
// [1, 2, 3] fail.
inline bool SimUnitJsonReader::numberList (const char* key, uint64_t max, size_t maxCount, std::vector<uint32_t>& out)
{
    if (! has (key))
        return true;
    const nlohmann::json& list = at (key);
    std::vector<uint32_t> values;
    bool ok = list.is_array() && ! list.empty() && list.size() <= maxCount;
    for (size_t i = 0; ok && i < list.size(); ++i)
    {
        uint64_t v = 0;
        ok = parseUnsigned (list[i], v) && v >= 1 && v <= max;
        values.push_back (static_cast<uint32_t> (v));
    }
    if (! ok)
        return fail ("'" + std::string (key) + "' must be a list of 1 to " + std::to_string (maxCount)
                     + " whole numbers from 1 to " + std::to_string (max))
            .ok();
    out = values;
    return true;
}

inline bool SimUnitJsonReader::parseUnsigned (const nlohmann::json& value, uint64_t& out)
{
    if (value.is_number_unsigned())
    {
        out = value.get<uint64_t>();
        return true;
    }
    if (value.is_number_integer())
    {
        if (value.get<int64_t>() < 0)
            return false;
        out = static_cast<uint64_t> (value.get<int64_t>());
        return true;
    }
    if (! value.is_string())
        return false;
    const std::string s = value.get<std::string>();
    // "0x" needs at least one digit after it. A bare "0x" is read as decimal and fails at 'x'.
    // "0x1F" gives 1*16 + 15 = 31.
    const bool isHex = s.size() > 2 && s[0] == '0' && (s[1] == 'x' || s[1] == 'X');
    const size_t start = isHex ? 2 : 0;
    // Rejects empty digit runs and more than 16 digits. Sixteen hex digits fill exactly 64 bits,
    // so a decimal text is also limited to 16 digits.
    if (s.size() == start || s.size() - start > 16)
        return false;
    uint64_t v = 0;
    for (size_t i = start; i < s.size(); ++i)
    {
        const char c = s[i];
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (isHex && c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (isHex && c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0)
            return false;
        const uint64_t next = v * (isHex ? 16 : 10) + static_cast<uint64_t> (digit);
        if (next < v)
            return false;
        v = next;
    }
    out = v;
    return true;
}
} // namespace qelsim
