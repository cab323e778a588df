/*
 * Converts a SimUnit to and from the JSON of a scenario or of the shared state file, checking
 * every key and value on the way in. Reading goes from the unit object to each slot object (module
 * codes, then module state, then its channels), then the calibration block and, for a scenario
 * only, flash seeds. Failures carry a path such as "slots[1].inputs[2]" in the message. Everything
 * is built into a fresh SimUnit that replaces the caller's only on success. Writing emits, per
 * module kind, just the keys the reader accepts for that kind, and no flash contents.
 */
#include "SimUnitJson.h"

#include <cmath>
#include <cstdio>

#include "SimText.h"
#include "SimUnitJsonReader.h"

namespace qelsim
{
namespace
{
    using nlohmann::json;
    using Reader = SimUnitJsonReader;

    // The reported code of each module kind, in the order of SimModule::Kind, for a scenario
    // that names the module but gives no code.
    const uint8_t kindDefaultCodes[] = { 0, 1, 2, 3, 4, 6, 7, 9, 10 };

    // The shape text starts from the current shape, so a missing "shape" key keeps it; "level" and
    // "variation" likewise keep their current values when absent.
    SimResult readSignal (const json& value, const std::string& where, SimSignal& signal)
    {
        Reader r (value, where);
        std::string shape = signal.shape == SimSignal::Shape::square ? "square" : "sine";
        if (! r.isObject ("a signal") || ! r.knownKeys ({ "shape", "level", "variation" }) || ! r.text ("shape", shape)
            || ! r.real ("level", signal.level) || ! r.real ("variation", signal.variation))
            return r.result();
        // Only the upper bound of variation is checked here; the lower bound is left to the
        // reader's rules.
        if (signal.variation > 1.0)
            return r.fail ("'variation' must be a number from 0 to 1");
        if (shape != "sine" && shape != "square")
            return r.fail ("'shape' must be \"sine\" or \"square\"");
        signal.shape = shape == "square" ? SimSignal::Shape::square : SimSignal::Shape::sine;
        return SimResult::success();
    }

    // Uses the same three keys readSignal accepts, so a written signal reads back unchanged.
    json writeSignal (const SimSignal& signal)
    {
        return { { "shape", signal.shape == SimSignal::Shape::square ? "square" : "sine" },
                 { "level", signal.level },
                 { "variation", signal.variation } };
    }

    // A list of {"address", "hex"} blocks within a memory region.
    SimResult readFlashBlocks (const json& list, const std::string& where, SimMemory::Region region,
                               std::vector<SimUnit::FlashSeed>& seeds)
    {
        // Each block becomes one FlashSeed, written later by SimUnit::seedMemory; nothing touches
        // memory here.
        if (! list.is_array())
            return SimResult::failure (where + ": must be a list of {\"address\", \"hex\"} blocks");
        for (size_t i = 0; i < list.size(); ++i)
        {
            Reader r (list[i], where + "[" + std::to_string (i) + "]");
            SimUnit::FlashSeed seed { region, 0, {} };
            std::string hex;
            if (! r.isObject ("a flash block") || ! r.knownKeys ({ "address", "hex" })
                || ! r.number ("address", SimMemory::regionSize (region) - 1, seed.address) || ! r.text ("hex", hex))
                return r.result();
            if (! SimUnitJson::fromHex (hex, seed.bytes))
                return r.fail ("'hex' must be an even number of hex digits");
            // Summing in 64 bits keeps a large address plus a long block from wrapping around.
            // Example: a 4-byte block starting two bytes before the region's end gives a sum 2
            // above the size and is rejected.
            if (uint64_t { seed.address } + seed.bytes.size() > SimMemory::regionSize (region))
                return r.fail ("the block ends beyond the memory");
            seeds.push_back (std::move (seed));
        }
        return SimResult::success();
    }

    // A QEL-T image behind its header, as the firmware update writes it to extended flash.
    std::vector<uint8_t> makeTdmImage (uint32_t length, uint16_t version, bool corrupt)
    {
        // Rounds the 8-byte header plus payload up to whole sectors and fills the tail with 0xFF,
        // as erased flash reads.
        std::vector<uint8_t> buffer ((length + 8 + SimMemory::sectorSize - 1) / SimMemory::sectorSize * SimMemory::sectorSize,
                                     0xFF);
        // Header layout: bytes 0-3 checksum, 4-5 payload length, 6-7 version, all little-endian;
        // the payload starts at byte 8.
        buffer[4] = static_cast<uint8_t> (length);
        buffer[5] = static_cast<uint8_t> (length >> 8);
        buffer[6] = static_cast<uint8_t> (version);
        buffer[7] = static_cast<uint8_t> (version >> 8);
        // The payload is a fixed byte pattern, so the same length always gives the same image and
        // checksum.
        for (uint32_t i = 0; i < length; ++i)
            buffer[8 + i] = static_cast<uint8_t> (i * 7 + 3);
        // The checksum covers the words from byte 4 on: the length/version word plus the payload.
        // With the default length 20740, (20740 + 8) / 4 - 1 = 5186 words, bytes 4 to 20747.
        uint32_t crc = SimUnit::checksumOfBytes (buffer.data() + 4, (length + 8) / 4 - 1);
        // Flipping the lowest checksum bit makes the stored value disagree with the contents, for
        // scenarios that test a bad image.
        if (corrupt)
            crc ^= 1;
        for (int b = 0; b < 4; ++b)
            buffer[static_cast<size_t> (b)] = static_cast<uint8_t> (crc >> (8 * b));
        return buffer;
    }

    // Entries are merged into `out`: registers not named keep the values they already hold.
    SimResult readRegisters (const json& value, const std::string& where, const SimModule& m,
                             std::map<uint8_t, uint16_t>& out)
    {
        Reader r (value, where);
        if (! r.isObject ("the registers"))
            return r.result();
        // A kind without registers accepts only an empty object, so writers may still emit "{}".
        if (! m.hasRegisters() && ! value.empty())
            return r.fail (std::string ("a ") + SimModule::labelOf (m.kind()) + " module has no registers");
        for (const auto& item : value.items())
        {
            uint64_t reg = 0, v = 0;
            // The key is wrapped as a JSON string so keys and values share one parser; a key must
            // name a register from 0 to 255.
            if (! Reader::parseUnsigned (json (item.key()), reg) || reg > 0xFF)
                return r.fail ("register '" + item.key() + "' must be a register number from 0 to 255");
            if (! Reader::parseUnsigned (item.value(), v) || v > 0xFFFF)
                return r.fail ("register " + item.key() + " must hold a 16-bit value");
            // Which registers a scenario or state may set: QEL-C registers 0 to 12, QEL-B register
            // 0 only, any other kind registers 1 and 2.
            const bool exists = m.kind() == SimModule::Kind::c   ? reg <= 12
                                : m.kind() == SimModule::Kind::b ? reg == 0
                                                                 : reg == 1 || reg == 2; // QEL-T: version and state come from the image
            if (! exists)
                return r.fail ("register " + item.key() + " cannot be set on a " + SimModule::labelOf (m.kind()) + " module");
            // Rejects values the module's own firmware would never produce. Example: QEL-C
            // register 4 holding 0x0BB8 (low 13 bits 3000, bit 13 clear) passes, while 0x2BB8
            // fails because bit 13 is set.
            const bool bad = (m.kind() == SimModule::Kind::c && reg == 4
                              && ((v & 0x2000) != 0 || (v & 0x1FFF) < 600 || (v & 0x1FFF) > 5000))
                             || (m.kind() == SimModule::Kind::c && reg == 6 && ((v >> 12) > 3 || (v & 0xFFF) > 4080))
                             || (m.kind() == SimModule::Kind::c && reg == 7 && (v & 0x7FFF) != 0)
                             || (m.kind() == SimModule::Kind::t && reg == 1
                                 && ((v & 3) < 2 || ((v >> 2) & 3) == 0 || (v & 0x0940) != 0));
            if (bad)
                return r.fail ("register " + item.key() + " holds a value the module cannot have");
            out[static_cast<uint8_t> (reg)] = static_cast<uint16_t> (v);
        }
        return SimResult::success();
    }

    // Keys are decimal and values hex16 text; readRegisters parses both forms back.
    json writeRegisters (const std::map<uint8_t, uint16_t>& registers)
    {
        json out = json::object();
        for (const auto& [reg, value] : registers)
            out[std::to_string (reg)] = SimUnitJson::hex16 (value);
        return out;
    }
} // namespace

// Spaces, tabs and newlines may separate digits anywhere, even inside a byte. Example: "0a 1B"
// gives {0x0A, 0x1B}; "abc" fails because one digit is left over. `bytes` is cleared first, so on
// failure it may hold a partial result.
bool SimUnitJson::fromHex (const std::string& text, std::vector<uint8_t>& bytes)
{
    bytes.clear();
    int high = -1;
    for (char c : text)
    {
        if (c == ' ' || c == '\n' || c == '\t')
            continue;
        int v = -1;
        if (c >= '0' && c <= '9')
            v = c - '0';
        else if (c >= 'a' && c <= 'f')
            v = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            v = c - 'A' + 10;
        // Any character other than whitespace and a hex digit makes the whole text invalid.
        if (v < 0)
            return false;
        if (high < 0)
            high = v;
        else
        {
            bytes.push_back (static_cast<uint8_t> (high << 4 | v));
            high = -1;
        }
    }
    // True only when no high nibble is waiting, i.e. an even number of digits.
    return high < 0;
}

// At least four digits: 0x12 gives "0x0012", while a wider value such as 0x123456 gives
// "0x123456". The buffer fits "0x" plus eight digits and the terminator.
std::string SimUnitJson::hex16 (uint32_t value)
{
    char text[16];
    std::snprintf (text, sizeof text, "0x%04X", value);
    return text;
}

namespace
{
    // What one slot object of a scenario or state gives.
    struct SlotReading
    {
        // Built by SimModule::make from the codes, then given its state; its slot number is set
        // again by SimUnitJson::read.
        SimModule module;
        // Pre-sized to the module's channel count by readSlot, so list items a scenario leaves out
        // keep their defaults.
        std::vector<SimUnit::Input> inputs; // the module's inputs, in local order
        std::vector<SimUnit::Output> outputs;
        // Only read for a QEL-H slot; readModuleState rejects the key for any other kind.
        uint8_t headphoneMonitor = 0;
        // Module flash blocks of this slot; a state must leave them empty.
        std::vector<SimUnit::FlashSeed> seeds;
    };

    // The module of a slot from "module", "reported" and "actual", with power-on registers.
    SimResult readModuleCodes (Reader& r, int slot, uint32_t revision, SimModule& module)
    {
        // A missing "module" key leaves the label empty and the slot's kind is then taken from
        // "reported" alone.
        std::string label;
        uint8_t reported = 0;
        if (! r.text ("module", label))
            return r.result();
        if (r.has ("module"))
        {
            bool found = false;
            // The label picks its kind's default reported code; an unknown label fails below.
            for (size_t k = 0; k < std::size (kindDefaultCodes); ++k)
                if (label == SimModule::labelOf (static_cast<SimModule::Kind> (k)))
                {
                    found = true;
                    reported = kindDefaultCodes[k];
                }
            if (! found)
                return r.fail ("'module' must be one of empty, QEL-A, QEL-S, QEL-M, QEL-L, QEL-T, QEL-C, QEL-H, QEL-B");
        }
        // An explicit "reported" overrides the default but must still belong to the named kind,
        // which the next check enforces.
        if (! r.number ("reported", 15, reported))
            return r.result();
        if (r.has ("module") && label != SimModule::labelOf (SimModule::kindOf (reported)))
            return r.fail ("reported code " + std::to_string (reported) + " is not a " + label + " module");
        // "actual" defaults to the reported code, or to 0 when that code names no module;
        // differing values let a scenario model a module that reports one code but is another.
        uint8_t actual = SimModule::kindOf (reported) == SimModule::Kind::none ? 0 : reported;
        if (! r.number ("actual", 15, actual))
            return r.result();
        // Checked after both codes are known, so the rule holds whether the code came from
        // "module" or "reported".
        if (revision < 0x70 && reported != 0 && reported != 1)
            return r.fail ("a unit below firmware revision 0x70 reports only QEL-A modules (code 1) or empty slots (0)");
        module = SimModule::make (slot, reported, actual);
        return SimResult::success();
    }

    // The module's own state: registers, the values of the kinds that have them, its flash.
    SimResult readModuleState (Reader& r, bool scenario, SlotReading& out)
    {
        // Called after readModuleCodes, since every check here depends on the module's kind.
        SimModule& m = out.module;
        if (r.has ("registers"))
            if (auto read = readRegisters (r.at ("registers"), r.path ("registers"), m, m.registers); ! read)
                return read;
        // In a scenario the listed registers are also the power-on values, unless
        // "powerOnRegisters" gives its own; a state keeps the two sets apart.
        if (scenario)
            m.powerOnRegisters = m.registers;
        if (r.has ("powerOnRegisters"))
            if (auto read = readRegisters (r.at ("powerOnRegisters"), r.path ("powerOnRegisters"), m, m.powerOnRegisters); ! read)
                return read;

        const bool isC = m.kind() == SimModule::Kind::c, isT = m.kind() == SimModule::Kind::t;
        // Keys that make sense only for certain kinds; readSlot has already accepted them as
        // known, so they are rejected here per kind.
        const struct
        {
            const char* key;
            bool allowed;
            const char* kinds;
        } kindOnly[] = { { "loadCurrent", isC, "QEL-C" },
                         { "flashWritten", m.hasFlash(), "QEL-C and QEL-B" },
                         { "flash", m.hasFlash(), "QEL-C and QEL-B" },
                         { "readyDelayMs", isT || isC, "QEL-T and QEL-C" },
                         { "readyAtMs", isT || isC, "QEL-T and QEL-C" },
                         { "tdmVersion", isT, "QEL-T" },
                         { "headphoneMonitor", m.kind() == SimModule::Kind::h, "QEL-H" } };
        for (const auto& rule : kindOnly)
            if (r.has (rule.key) && ! rule.allowed)
                return r.fail (std::string ("'") + rule.key + "' applies only to " + rule.kinds + " modules");
        // In a scenario the QEL-T version comes from its image, so setting it directly would
        // disagree with flash; a state stores the version the module loaded.
        if (scenario && r.has ("tdmVersion"))
            return r.fail ("'tdmVersion' comes from the QEL-T image in extended flash: give 'tdmImage' instead");
        double load = 0.0;
        // The defaults are the module's current values, so absent keys change nothing.
        uint64_t readyAt = static_cast<uint64_t> (m.readyAtMs), readyDelay = static_cast<uint64_t> (m.readyDelayMs);
        // readyDelayMs is capped at 3600000 ms (one hour); readyAtMs at 2^53, the largest range in
        // which integers stay exact as JSON numbers.
        if (! r.real ("loadCurrent", load) || ! r.boolean ("flashWritten", m.flashWritten) || ! r.unsignedValue ("readyDelayMs", 3600000, readyDelay)
            || ! r.unsignedValue ("readyAtMs", uint64_t { 1 } << 53, readyAt) || ! r.number ("tdmVersion", 0xFFFF, m.tdmVersion)
            || ! r.number ("headphoneMonitor", 1, out.headphoneMonitor))
            return r.result();
        m.readyDelayMs = static_cast<int64_t> (readyDelay);
        m.readyAtMs = static_cast<int64_t> (readyAt);
        // Goes through setLoadCurrent, so the module applies its own handling to the value rather
        // than storing it raw.
        if (isC)
            m.setLoadCurrent (load);
        // Flash blocks go last; the slot's module flash region is chosen from its slot number.
        if (r.has ("flash"))
            return readFlashBlocks (r.at ("flash"), r.path ("flash"), SimMemory::moduleFlash (m.slot), out.seeds);
        return SimResult::success();
    }

    // `i` is the input's index within its module, which is what isMicrophoneInput expects.
    SimResult readInput (const json& item, int i, const std::string& where, const SimModule& m, SimUnit::Input& in)
    {
        Reader c (item, where);
        std::string teds;
        if (! c.isObject ("an input") || ! c.knownKeys ({ "teds", "signal", "micGain", "constantCurrent" })
            || ! c.number ("micGain", 100, in.micGain) || ! c.number ("constantCurrent", 1, in.constantCurrent)
            || ! c.text ("teds", teds))
            return c.result();
        if (in.micGain != 1 && in.micGain != 10 && in.micGain != 100)
            return c.fail ("'micGain' must be 1, 10 or 100");
        // Only the presence of the keys matters: even the default values are refused on a
        // non-microphone input.
        if ((c.has ("micGain") || c.has ("constantCurrent")) && ! m.isMicrophoneInput (i))
            return c.fail ("only microphone inputs have a gain and constant current");
        if (c.has ("teds"))
        {
            std::vector<uint8_t> bytes;
            if (! m.isMicrophoneInput (i))
                return c.fail ("only microphone inputs carry TEDS");
            // TEDS must be exactly 128 bytes; a shorter or longer hex text fails rather than being
            // padded or cut.
            if (! SimUnitJson::fromHex (teds, bytes) || bytes.size() != 128)
                return c.fail ("'teds' must be 128 bytes as 256 hex digits");
            in.teds.emplace();
            std::copy (bytes.begin(), bytes.end(), in.teds->begin());
        }
        // Without "signal" the input keeps its default signal.
        return c.has ("signal") ? readSignal (item.at ("signal"), c.path ("signal"), in.signal) : SimResult::success();
    }

    SimResult readOutput (const json& item, const std::string& where, SimUnit::Output& out)
    {
        Reader c (item, where);
        // ampGain takes the full byte range 0 to 255.
        if (! c.isObject ("an output") || ! c.knownKeys ({ "signal", "ampGain" }) || ! c.number ("ampGain", 255, out.ampGain))
            return c.result();
        return c.has ("signal") ? readSignal (item.at ("signal"), c.path ("signal"), out.signal) : SimResult::success();
    }

    // The list under `key` ("inputs" or "outputs") into `channels`, one readOne per item.
    template <typename Channel, typename ReadOne>
    SimResult readChannels (Reader& r, const char* key, const SimModule& m, std::vector<Channel>& channels,
                            ReadOne&& readOne)
    {
        // An absent list leaves every channel at its default.
        if (! r.has (key))
            return SimResult::success();
        const json& list = r.at (key);
        // `channels` was pre-sized to the module's count, so a shorter list is allowed and only
        // longer ones fail. Example: a module with 8 inputs accepts 0 to 8 items.
        if (! list.is_array() || list.size() > channels.size())
            return r.fail ("'" + std::string (key) + "' must be a list of at most " + std::to_string (channels.size())
                           + " channels for a " + SimModule::labelOf (m.kind()) + " module");
        for (size_t i = 0; i < list.size(); ++i)
            if (auto read = readOne (list[i], static_cast<int> (i), r.path (key) + "[" + std::to_string (i) + "]", channels[i]);
                ! read)
                return read;
        return SimResult::success();
    }

    // One slot object: the module, its state and the channels it brings.
    SimResult readSlot (const json& value, int slot, uint32_t revision, bool scenario, SlotReading& out)
    {
        // The reader path names the slot so messages point at "slots[0]" or "slots[1]".
        Reader r (value, "slots[" + std::to_string (slot) + "]");
        if (! r.isObject ("a slot")
            || ! r.knownKeys ({ "module", "reported", "actual", "inputs", "outputs", "headphoneMonitor", "registers",
                                "powerOnRegisters", "loadCurrent", "flashWritten", "readyDelayMs",
                                "readyAtMs", "tdmVersion", "flash" }))
            return r.result();
        SimResult result;
        // Codes first, then state: the state checks need the kind that the codes decide.
        if (! ((result = readModuleCodes (r, slot, revision, out.module)) && (result = readModuleState (r, scenario, out))))
            return result;
        const SimModule& m = out.module;
        // Channel vectors are sized from the module only after its kind is known; every channel
        // starts with defaults before the lists are read.
        out.inputs.assign (static_cast<size_t> (m.numInputs()), {});
        out.outputs.assign (static_cast<size_t> (m.numOutputs()), {});
        if (! ((result = readChannels (r, "inputs", m, out.inputs,
                                       [&] (const json& item, int i, const std::string& where, SimUnit::Input& in) {
                                           return readInput (item, i, where, m, in);
                                       }))
               && (result = readChannels (r, "outputs", m, out.outputs,
                                          [&] (const json& item, int, const std::string& where, SimUnit::Output& o) {
                                              return readOutput (item, where, o);
                                          }))))
            return result;
        return SimResult::success();
    }

    // Two forms: "block" gives all 32 bytes verbatim, while "data" and "customName" build the
    // block and compute its checksum.
    SimResult readCalibration (const json& value, std::array<uint8_t, 32>& block)
    {
        Reader r (value, "calibration");
        std::string hexBlock, hexData, name;
        if (! r.isObject ("the calibration") || ! r.knownKeys ({ "block", "data", "customName" }) || ! r.text ("block", hexBlock)
            || ! r.text ("data", hexData) || ! r.text ("customName", name))
            return r.result();
        std::vector<uint8_t> bytes;
        if (r.has ("block"))
        {
            if (r.has ("data") || r.has ("customName"))
                return r.fail ("give either 'block' or 'data' and 'customName'");
            // A verbatim block keeps its own checksum bytes, so a scenario can give a block with a
            // wrong checksum.
            if (! SimUnitJson::fromHex (hexBlock, bytes) || bytes.size() != 32)
                return r.fail ("'block' must be 32 bytes as 64 hex digits");
            std::copy (bytes.begin(), bytes.end(), block.begin());
            return SimResult::success();
        }
        // Cleared first so unused name bytes and any part not given are zero.
        block.fill (0);
        if (r.has ("data"))
        {
            if (! SimUnitJson::fromHex (hexData, bytes) || bytes.size() != 12)
                return r.fail ("'data' must be 12 bytes as 24 hex digits (bytes 0-3 and 20-27 of the block)");
            // The 12 data bytes split around the name: the first 4 go to bytes 0-3, the other 8 to
            // bytes 20-27.
            std::copy (bytes.begin(), bytes.begin() + 4, block.begin());
            std::copy (bytes.begin() + 4, bytes.end(), block.begin() + 20);
        }
        // The name occupies bytes 4 to 19; a NUL would be indistinguishable from the zero padding
        // after a shorter name.
        if (name.size() > 16 || name.find ('\0') != std::string::npos)
            return r.fail ("'customName' must be at most 16 bytes of UTF-8");
        std::copy (name.begin(), name.end(), block.begin() + 4);
        // Checksum over the first 7 words (bytes 0-27), stored little-endian in bytes 28-31. An
        // empty object gives a zeroed block with the checksum of 28 zero bytes.
        const uint32_t crc = SimUnit::checksumOfBytes (block.data(), 7);
        for (int b = 0; b < 4; ++b)
            block[28 + b] = static_cast<uint8_t> (crc >> (8 * b));
        return SimResult::success();
    }
} // namespace

// `scenario` selects the scenario rules (registers become power-on values, flash seeds and the
// sample rate maximum allowed or checked) versus those for a stored state.
SimResult SimUnitJson::read (const json& value, SimUnit& unit, bool scenario)
{
    Reader r (value, "");
    // "description", "comment", "faults", "key" and "plugId" are accepted here but not read by
    // this function.
    if (! r.isObject ("a unit")
        || ! r.knownKeys ({ "name", "description", "comment", "firmwareRevision", "factoryRevision", "instanceId", "usbMode", "sampleRate",
                            "supportedSampleRates", "asio", "streamFormats", "soundDeviceProfiles", "failsToOpen",
                            "apiIncompatible", "clockSource", "lockStatus", "calibration", "moduleFlashAddress", "slots",
                            "extendedFlash", "tdmImage", "faults", "key", "plugId" }))
        return r.result();

    // Built separately so that any failure below leaves the caller's unit untouched; unset fields
    // keep SimUnit's defaults.
    SimUnit u;
    // Default instance ID for a scenario that gives none.
    u.instanceId = "USB\\VID_2B5A&PID_0100\\SIM0001";
    if (! r.text ("name", u.name) || ! r.number ("firmwareRevision", 0xFFFF, u.firmwareRevision)
        || ! (u.factoryRevision = u.firmwareRevision, r.number ("factoryRevision", 0xFFFF, u.factoryRevision))
        || ! r.text ("instanceId", u.instanceId) || ! r.number ("usbMode", 0xFFFFFFFF, u.usbMode)
        || ! r.numberList ("supportedSampleRates", 768000, 32, u.supportedSampleRates)
        || ! r.number ("sampleRate", 768000, u.sampleRate) || ! r.boolean ("failsToOpen", u.failsToOpen)
        || ! r.boolean ("apiIncompatible", u.apiIncompatible)
        || ! r.number ("moduleFlashAddress", 0xFFFFFF, u.moduleFlashAddress))
        return r.result();
    if (u.instanceId.empty() || u.instanceId.size() > 200)
        return r.fail ("'instanceId' must be a text of 1 to 200 bytes");
    if (std::find (u.supportedSampleRates.begin(), u.supportedSampleRates.end(), u.sampleRate) == u.supportedSampleRates.end())
        return r.fail ("'sampleRate' " + std::to_string (u.sampleRate) + " is not one of 'supportedSampleRates'");

    if (r.has ("asio"))
    {
        Reader a (r.at ("asio"), "asio");
        if (! a.isObject ("'asio'") || ! a.knownKeys ({ "instanceId", "sizes", "preferredSize" })
            || ! a.number ("instanceId", 0xFFFFFFFF, u.asioInstanceId) || ! a.numberList ("sizes", 65536, 32, u.asioSizes)
            || ! a.number ("preferredSize", 65536, u.asioPreferredSize))
            return a.result();
    }
    // Checked even when "asio" is absent, so a preferred size always comes from the sizes list,
    // default or given.
    if (std::find (u.asioSizes.begin(), u.asioSizes.end(), u.asioPreferredSize) == u.asioSizes.end())
        return r.fail ("asio: 'preferredSize' " + std::to_string (u.asioPreferredSize) + " is not one of the sizes");
    if (r.has ("streamFormats"))
    {
        Reader f (r.at ("streamFormats"), "streamFormats");
        if (! f.isObject ("'streamFormats'") || ! f.knownKeys ({ "input", "output" })
            || ! f.number ("input", 0xFFFFFFFF, u.inputFormatId) || ! f.number ("output", 0xFFFFFFFF, u.outputFormatId))
            return f.result();
    }
    if (r.has ("soundDeviceProfiles"))
    {
        Reader p (r.at ("soundDeviceProfiles"), "soundDeviceProfiles");
        if (! p.isObject ("'soundDeviceProfiles'") || ! p.knownKeys ({ "input", "output" })
            || ! p.text ("input", u.inputProfile) || ! p.text ("output", u.outputProfile))
            return p.result();
        // Checked after reading, so both the given and the default profile names must pass.
        for (const std::string* profile : { &u.inputProfile, &u.outputProfile })
            if (profile->empty() || profile->size() > 63)
                return p.fail ("a profile name must be a text of 1 to 63 characters");
    }

    if (r.has ("slots"))
    {
        const json& slots = r.at ("slots");
        // At most two slots, in order center then outer; a missing slot keeps the default module.
        if (! slots.is_array() || slots.size() > 2)
            return r.fail ("'slots' must be a list of at most two slots (center, outer)");
        for (size_t s = 0; s < slots.size(); ++s)
        {
            SlotReading slot;
            if (auto read = readSlot (slots[s], static_cast<int> (s), u.firmwareRevision, scenario, slot); ! read)
                return read;
            u.modules[s] = std::move (slot.module);
            // Channels are appended slot by slot, so slot 0's inputs and outputs come first;
            // write() relies on this order to find each module's channels.
            u.inputs.insert (u.inputs.end(), slot.inputs.begin(), slot.inputs.end());
            u.outputs.insert (u.outputs.end(), slot.outputs.begin(), slot.outputs.end());
            u.headphoneMonitor[s] = slot.headphoneMonitor;
            u.flashSeeds.insert (u.flashSeeds.end(), slot.seeds.begin(), slot.seeds.end());
        }
    }
    // Set for both slots, including any the scenario did not list.
    for (size_t s = 0; s < 2; ++s)
        u.modules[s].slot = static_cast<int> (s);
    // Brings the channel vectors in line with the modules, which matters when fewer than two slots
    // were listed.
    u.resizeChannels();
    // Only a scenario is held to the modules' maximum rate; a stored state is taken as it is.
    if (scenario && u.sampleRate > u.maximumSampleRate())
        return r.fail ("'sampleRate' " + std::to_string (u.sampleRate) + " is above the modules' maximum of "
                       + std::to_string (u.maximumSampleRate()));

    if (! r.number ("clockSource", 255, u.clockSource))
        return r.result();
    // Checked after the slots are read, since which clock sources the unit has is decided on the
    // unit being built.
    if (! u.isValidClockSource (u.clockSource))
        return r.fail ("'clockSource' " + std::to_string (u.clockSource) + " is not available on this unit");
    // Without this key no override is stored and the lock status is computed instead.
    if (r.has ("lockStatus"))
    {
        uint8_t lock = 0;
        if (! r.number ("lockStatus", 255, lock))
            return r.result();
        u.lockStatusOverride = lock;
    }
    // Without calibration data the block holds an empty name under a valid checksum.
    if (auto read = readCalibration (r.has ("calibration") ? r.at ("calibration") : json::object(), u.calibration); ! read)
        return read;
    // Also catches module "flash" blocks given in a state's slots, since those have already
    // reached flashSeeds.
    if (! scenario && (r.has ("extendedFlash") || r.has ("tdmImage") || ! u.flashSeeds.empty()))
        return r.fail ("flash contents belong in a scenario, not in a unit's state");
    if (r.has ("extendedFlash"))
        if (auto read = readFlashBlocks (r.at ("extendedFlash"), "extendedFlash", SimMemory::Region::extendedFlash, u.flashSeeds);
            ! read)
            return read;
    if (r.has ("tdmImage"))
    {
        Reader t (r.at ("tdmImage"), "tdmImage");
        // Defaults for an image whose "version" or "length" is not given; the length is limited to
        // 16 bits by the header format.
        uint32_t length = 20740;
        uint16_t version = 0x0228;
        bool corrupt = false;
        if (! t.isObject ("'tdmImage'") || ! t.knownKeys ({ "version", "length", "corrupt" })
            || ! t.number ("version", 0xFFFF, version) || ! t.number ("length", 0xFFFF, length)
            || ! t.boolean ("corrupt", corrupt))
            return t.result();
        // The image goes to extended flash at the QEL-T image address, where seedMemory writes it
        // and QEL-T modules load it.
        u.flashSeeds.push_back ({ SimMemory::Region::extendedFlash, SimModule::tdmImageAddress,
                                  makeTdmImage (length, version, corrupt) });
    }

    // Only reached once every check has passed.
    unit = std::move (u);
    return SimResult::success();
}

// Emits the full state in the same shape read() accepts, so a state written here can be read back
// with `scenario` false.
json SimUnitJson::write (const SimUnit& unit)
{
    json slots = json::array();
    // Running offsets into the unit's flat channel lists: slot 0's channels start at 0, slot 1's
    // right after them.
    size_t firstInput = 0, firstOutput = 0;
    for (size_t s = 0; s < 2; ++s)
    {
        const SimModule& m = unit.modules[s];
        json slot = { { "module", SimModule::labelOf (m.kind()) }, { "reported", m.reportedCode }, { "actual", m.actualCode } };
        json ins = json::array(), outs = json::array();
        for (int i = 0; i < m.numInputs(); ++i)
        {
            const SimUnit::Input& in = unit.inputs[firstInput + static_cast<size_t> (i)];
            json item = { { "signal", writeSignal (in.signal) } };
            // Gain and constant current appear only on microphone inputs, because read() rejects
            // them on any other input.
            if (m.isMicrophoneInput (i))
            {
                item["micGain"] = in.micGain;
                item["constantCurrent"] = in.constantCurrent;
            }
            if (in.teds)
                item["teds"] = toHex (in.teds->data(), in.teds->size());
            ins.push_back (std::move (item));
        }
        for (int o = 0; o < m.numOutputs(); ++o)
        {
            const SimUnit::Output& out = unit.outputs[firstOutput + static_cast<size_t> (o)];
            outs.push_back ({ { "ampGain", out.ampGain }, { "signal", writeSignal (out.signal) } });
        }
        firstInput += static_cast<size_t> (m.numInputs());
        firstOutput += static_cast<size_t> (m.numOutputs());
        if (! ins.empty())
            slot["inputs"] = std::move (ins);
        if (! outs.empty())
            slot["outputs"] = std::move (outs);
        if (m.kind() == SimModule::Kind::h)
            slot["headphoneMonitor"] = unit.headphoneMonitor[s];
        // Both register sets are written so that a reread state keeps the power-on values apart
        // from the current ones.
        if (m.hasRegisters())
        {
            slot["registers"] = writeRegisters (m.registers);
            slot["powerOnRegisters"] = writeRegisters (m.powerOnRegisters);
        }
        if (m.kind() == SimModule::Kind::c)
            slot["loadCurrent"] = m.loadCurrent;
        // Flash contents themselves live in SimMemory; only the written flag is part of the unit's
        // state.
        if (m.hasFlash())
        {
            slot["flashWritten"] = m.flashWritten;
        }
        if (m.kind() == SimModule::Kind::t || m.kind() == SimModule::Kind::c)
        {
            slot["readyDelayMs"] = m.readyDelayMs;
            slot["readyAtMs"] = m.readyAtMs;
        }
        // Written only for QEL-T, matching the kinds readModuleState accepts it for in a state.
        if (m.kind() == SimModule::Kind::t)
            slot["tdmVersion"] = hex16 (m.tdmVersion);
        slots.push_back (std::move (slot));
    }

    // Calibration is written as the whole block, so rereading takes the verbatim path and keeps
    // the stored checksum bytes.
    json out = {
        { "name", unit.name },
        { "firmwareRevision", hex16 (unit.firmwareRevision) },
        { "factoryRevision", hex16 (unit.factoryRevision) },
        { "instanceId", unit.instanceId },
        { "usbMode", unit.usbMode },
        { "sampleRate", unit.sampleRate },
        { "supportedSampleRates", unit.supportedSampleRates },
        { "asio", { { "instanceId", unit.asioInstanceId }, { "sizes", unit.asioSizes }, { "preferredSize", unit.asioPreferredSize } } },
        { "streamFormats", { { "input", unit.inputFormatId }, { "output", unit.outputFormatId } } },
        { "soundDeviceProfiles", { { "input", unit.inputProfile }, { "output", unit.outputProfile } } },
        { "failsToOpen", unit.failsToOpen },
        { "apiIncompatible", unit.apiIncompatible },
        { "clockSource", unit.clockSource },
        { "calibration", { { "block", toHex (unit.calibration.data(), unit.calibration.size()) } } },
        { "moduleFlashAddress", hex16 (unit.moduleFlashAddress) },
        { "slots", std::move (slots) }
    };
    // Written only when set, so a state without an override keeps computing the lock status from
    // time.
    if (unit.lockStatusOverride)
        out["lockStatus"] = *unit.lockStatusOverride;
    return out;
}
} // namespace qelsim
