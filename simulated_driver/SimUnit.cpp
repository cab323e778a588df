/*
 * Simulates one audio interface unit: its meter signals, its JSON form (through SimUnitJson), its
 * two module slots and its answers to USB audio control requests. controlGet and controlSet route
 * on the unit ID. Requests to the interface unit go through a static table of rows, looked up by
 * interfaceControl, which checks that the control exists and that the length is right before it
 * runs the row's get or set. Requests to the module unit are decoded by moduleGet and moduleSet
 * into a slot and a function. Flash is reached through the SimMemory the caller passes in. The
 * module flash address is state kept between requests: one set request stores it, and later flash
 * data requests read or write at that address.
 */
#include "SimUnit.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "SimUnitJson.h"

namespace qelsim
{
namespace
{
    // These are the only two unit IDs that are answered; controlGet and controlSet stall requests
    // to any other ID.
    constexpr uint8_t interfaceUnit = 0xA1, moduleUnit = 0xA4;

    // Selectors of the interface unit.
    enum : uint8_t
    {
        // The sector buffer is filled one 64-byte page per set request, with the channel as the
        // page index. The commit request then copies the whole buffer to extended flash. Both
        // controls are set-only.
        selSectorBuffer = 0x12,
        selSectorCommit = 0x13,
        selModuleStatus = 0x81,
        selMicGain = 0x82,
        selConstantCurrent = 0x83,
        selAmpGain = 0x84,
        selTeds = 0x85,
        selCalibration = 0x89,
        selModuleTypes = 0x8A,
        selClockSource = 0x8B,
        selLockStatus = 0x8D,
        selHeadphoneMonitor = 0x8F,
        selActualModuleTypes = 0x91,
        selOutputPeaks = 0xA0,
        selInputPeaks = 0xA1,
        selOutputMeanSquares = 0xA2,
        selInputMeanSquares = 0xA3
    };

    // Functions of the module unit: selector = (slot << 7) | function; the address has no slot.
    enum : uint8_t
    {
        fnReset = 1,
        fnRegister = 3,
        // moduleSet compares fnFlashAddress against the whole selector, not against the function
        // bits. So selector 4 sets the address, while 0x84 (slot 1, function 4) falls through to
        // the stall.
        fnFlashAddress = 4,
        fnFlashData = 5
    };

    // The calibration control exists only on this channel, and only from firstCalibrationRevision
    // on.
    constexpr uint8_t calibrationChannel = 0x7F;
    // 64 pages of 64 bytes cover 4096 bytes of the sector buffer. A TEDS read always returns 128
    // bytes, and calibration always moves 32 bytes.
    constexpr uint16_t calibrationSize = 32, tedsSize = 128, pageSize = 64, pagesPerSector = 64;

    // Revision gates of the unit's controls.
    constexpr uint32_t firstModuleTypesRevision = 0x70;
    // Both mean-square meter selectors share this gate with the actual-module-types control.
    constexpr uint32_t firstActualTypesRevision = 0x4820; // also the first with mean-square meters
    constexpr uint32_t firstCalibrationRevision = 0x70;
    // The lock status control exists only for revisions strictly above this one, so 0x3808 itself
    // has none.
    constexpr uint32_t lastLockStatusLessRevision = 0x3808;

    // Stores the low `bytes` bytes of value, least significant first. For example, 0x1234 with 2
    // bytes gives 34 12.
    void putLE (uint8_t* out, uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out[i] = static_cast<uint8_t> (value >> (8 * i));
    }

    // Assembles a value from little-endian bytes. For example, 01 02 03 read as 3 bytes gives
    // 0x030201.
    uint32_t getLE (const uint8_t* in, int bytes)
    {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<uint32_t> (in[i]) << (8 * i);
        return value;
    }
} // namespace

// ---- signals ---------------------------------------------------------------------------

double SimSignal::amplitudeFactor (int64_t nowMs, int channel) const
{
    // With no variation the factor is a constant 1, so the meters hold steady.
    if (variation <= 0.0)
        return 1.0;
    const double twoPi = 6.28318530717958647692;
    // Two sines, with periods of 1700 ms and 230 ms, are mixed 0.6 to 0.4. Their weights sum to 1,
    // so the factor stays within 1 ± variation; variation 0.5 gives 0.5 to 1.5. The channel shifts
    // the phase, so channels move differently.
    const double slow = std::sin (twoPi * static_cast<double> (nowMs % 1700) / 1700.0 + channel);
    const double fast = std::sin (twoPi * static_cast<double> (nowMs % 230) / 230.0 + 2.0 * channel);
    return 1.0 + variation * (0.6 * slow + 0.4 * fast);
}

double SimSignal::peak (double gain, double factor) const
{
    // The peak clips at full scale. For example, level 0.5 with gain 10 and factor 1 gives 5,
    // which is reported as 1.0.
    return std::min (1.0, level * factor * gain);
}

double SimSignal::meanSquare (double gain, double factor) const
{
    const double a = level * factor * gain;
    // A square wave's mean square is its amplitude squared, clipped at 1.
    if (shape == Shape::square)
        return std::min (1.0, a * a);
    // An unclipped sine has mean square a²/2; amplitude 0.5 gives 0.125.
    if (a <= 1.0)
        return a * a / 2.0;
    // A sine clipped at full scale: the clipped part of each quarter period counts as 1.
    const double pi = 3.14159265358979323846;
    // clipAngle is the phase at which a·sin θ reaches 1. Below it the sine's squared area counts;
    // above it the value is 1. For a = 2: clipAngle = π/6, the bracket is 0.2618 − 0.2165 =
    // 0.0453, times 4 gives 0.181, plus 1.047, times 2/π gives about 0.782.
    const double clipAngle = std::asin (1.0 / a);
    return (2.0 / pi) * (a * a * (clipAngle / 2.0 - std::sin (2.0 * clipAngle) / 4.0) + (pi / 2.0 - clipAngle));
}

// ---- construction and description -----------------------------------------------------------

SimResult SimUnit::fromScenario (const nlohmann::json& scenario, SimUnit& unit)
{
    // Differs from fromJson only in the third argument it passes to SimUnitJson::read.
    return SimUnitJson::read (scenario, unit, true);
}

SimResult SimUnit::fromJson (const nlohmann::json& state, SimUnit& unit)
{
    return SimUnitJson::read (state, unit, false);
}

nlohmann::json SimUnit::toJson() const
{
    return SimUnitJson::write (*this);
}

std::vector<nlohmann::json> SimUnit::unitsOfScenario (const nlohmann::json& file)
{
    // A file that is not an object holding a "units" array is taken as a single unit, exactly as
    // given.
    if (! file.is_object() || ! file.contains ("units") || ! file["units"].is_array())
        return { file };
    std::vector<nlohmann::json> units;
    for (const auto& unit : file["units"])
    {
        nlohmann::json copy = unit;
        // Each unit without its own name takes the file's name. For example,
        // {"name":"Lab","units":[{},{"name":"B"}]} yields units named "Lab" and "B".
        if (copy.is_object() && ! copy.contains ("name") && file.contains ("name"))
            copy["name"] = file["name"];
        units.push_back (std::move (copy));
    }
    return units;
}

SimResult SimUnit::seedMemory (SimMemory& memory)
{
    // The first failed write is returned with the seeds still kept, so a later call writes all of
    // them again.
    for (const FlashSeed& seed : flashSeeds)
        if (auto written = memory.write (seed.region, seed.address, seed.bytes.data(), seed.bytes.size()); ! written)
            return written;
    // The seeds are cleared only after every write succeeded, so later calls do not overwrite
    // flash that has since changed.
    flashSeeds.clear();
    // The t modules read their image version only after seeding, so they see the seeded image.
    for (SimModule& m : modules)
        if (m.kind() == SimModule::Kind::t)
            m.tdmVersion = SimModule::tdmImageVersion (memory);
    return SimResult::success();
}

void SimUnit::powerUpModules (int64_t nowMs)
{
    for (SimModule& m : modules)
        m.powerUp (nowMs);
}

void SimUnit::restartModules (SimMemory& memory, int64_t nowMs)
{
    for (SimModule& m : modules)
        m.reset (memory, nowMs);
}

void SimUnit::resizeChannels()
{
    // meters and the control rows index inputs and outputs by channel, up to numInputs() and
    // numOutputs(). These vectors must therefore match the current modules before such requests
    // come in.
    inputs.resize (static_cast<size_t> (numInputs()));
    outputs.resize (static_cast<size_t> (numOutputs()));
}

uint16_t SimUnit::generation() const
{
    // Keeps only the top hex digit of the revision, and gives 0 below 0x3000. For example, 0x4820
    // gives 0x4000 and 0x2FFF gives 0.
    const uint32_t g = firmwareRevision & 0xF000;
    return static_cast<uint16_t> (firmwareRevision >= 0x3000 ? g : 0);
}

uint32_t SimUnit::maximumSampleRate() const
{
    // The rate stays at 192 kHz unless either slot holds an m, t or b module, which caps it at 48
    // kHz.
    uint32_t rate = 192000;
    for (const SimModule& m : modules)
        if (m.kind() == SimModule::Kind::m || m.kind() == SimModule::Kind::t || m.kind() == SimModule::Kind::b)
            rate = 48000;
    return rate;
}

int SimUnit::numInputs() const
{
    // Channels are numbered across both slots: slot 0's channels come first, then slot 1's.
    return modules[0].numInputs() + modules[1].numInputs();
}

int SimUnit::numOutputs() const
{
    return modules[0].numOutputs() + modules[1].numOutputs();
}

std::string SimUnit::describeModules() const
{
    // Slots are joined with " + ". A non-empty slot adds its actual code in parentheses; an empty
    // slot shows only its label.
    std::string text;
    for (const SimModule& m : modules)
    {
        if (! text.empty())
            text += " + ";
        text += SimModule::labelOf (m.kind());
        if (! m.isEmpty())
            text += "(" + std::to_string (m.actualCode) + ")";
    }
    return text;
}

SimResult SimUnit::setMeterLevel (bool input, int channel, double level, double variation)
{
    // The channel is checked first, then the level, then the variation. The first failure is
    // reported and nothing is changed.
    const int count = input ? numInputs() : numOutputs();
    if (channel < 0 || channel >= count)
        return SimResult::failure (std::string ("No ") + (input ? "input" : "output") + " channel "
                                   + std::to_string (channel) + " (the unit has " + std::to_string (count) + ")");
    if (! std::isfinite (level) || level < 0.0)
        return SimResult::failure ("A level must be a number of 0 or more (1 = full scale)");
    if (! std::isfinite (variation) || variation > 1.0)
        return SimResult::failure ("A variation must be a number from 0 to 1");
    SimSignal& signal = input ? inputs[static_cast<size_t> (channel)].signal : outputs[static_cast<size_t> (channel)].signal;
    signal.level = level;
    // A negative variation passes the checks but leaves the channel's variation as it was, so only
    // the level changes.
    if (variation >= 0.0)
        signal.variation = variation;
    return SimResult::success();
}

SimResult SimUnit::setLoadCurrent (int slot, double amperes)
{
    // The load current can be set only for slot 0 or 1, and only when that slot holds a c module.
    if (slot < 0 || slot > 1 || modules[static_cast<size_t> (slot)].kind() != SimModule::Kind::c)
        return SimResult::failure ("No QEL-C module in slot " + std::to_string (slot));
    if (! std::isfinite (amperes) || amperes < 0.0)
        return SimResult::failure ("A load current must be a number of 0 or more amperes");
    modules[static_cast<size_t> (slot)].setLoadCurrent (amperes);
    return SimResult::success();
}

// ---- checksum ---------------------------------------------------------------------------------

uint32_t SimUnit::checksum (const uint32_t* words, size_t count)
{
    // The register starts at all ones and gets no final inversion, so zero words give 0xFFFFFFFF.
    // Each word is fed in least significant bit first: the register shifts right, the word's next
    // bit enters at bit 31, and 0xEDB88320 is XORed in whenever the bit shifted out was 1.
    uint32_t crc = 0xFFFFFFFF;
    for (size_t i = 0; i < count; ++i)
    {
        uint32_t word = words[i];
        for (int bit = 0; bit < 32; ++bit)
        {
            const bool carry = (crc & 1) != 0;
            crc = (crc >> 1) | ((word & 1) << 31);
            word >>= 1;
            if (carry)
                crc ^= 0xEDB88320;
        }
    }
    return crc;
}

uint32_t SimUnit::checksumOfBytes (const uint8_t* bytes, size_t wordCount)
{
    // Reads 4·wordCount bytes as little-endian words, then checksums them.
    std::vector<uint32_t> words (wordCount);
    for (size_t i = 0; i < wordCount; ++i)
        words[i] = getLE (bytes + 4 * i, 4);
    return checksum (words.data(), wordCount);
}

// ---- unit rules -------------------------------------------------------------------------------

bool SimUnit::isValidClockSource (uint8_t source) const
{
    // Source 1 is always valid. Source 2 needs generation 0x3000 or later. Sources 3 and 4 need a
    // t module in slot 0 or slot 1 respectively.
    switch (source)
    {
        case 1: return true;
        case 2: return generation() >= 0x3000;
        case 3: return modules[0].kind() == SimModule::Kind::t;
        case 4: return modules[1].kind() == SimModule::Kind::t;
        default: return false;
    }
}

uint8_t SimUnit::lockStatus (int64_t nowMs) const
{
    // An override, when set, wins over everything else.
    if (lockStatusOverride)
        return *lockStatusOverride;
    // Source 3 maps to slot 0 and source 4 to slot 1. The unit reports locked (1) only while that
    // module's TDM runs; every other source reports locked.
    if (clockSource == 3 || clockSource == 4)
        return modules[static_cast<size_t> (clockSource - 3)].isTdmRunning (nowMs) ? 1 : 0;
    return 1;
}

// Before module types existed the unit reported per slot whether a QEL-A sits there:
// bit 1 clear for slot 0, bit 0 clear for slot 1.
uint8_t SimUnit::moduleStatusByte() const
{
    // For example, both slots empty gives 3, and both filled gives 0.
    return static_cast<uint8_t> ((modules[0].isEmpty() ? 2 : 0) | (modules[1].isEmpty() ? 1 : 0));
}

uint8_t SimUnit::reportedTypeByte() const
{
    // Slot 0's code goes in the low nibble and slot 1's in the high nibble. For example, codes 3
    // and 5 give 0x53.
    return static_cast<uint8_t> ((modules[0].reportedCode & 0xF) | (modules[1].reportedCode & 0xF) << 4);
}

uint8_t SimUnit::actualTypeByte() const
{
    // Packed the same way, but from the actual codes rather than the reported ones.
    return static_cast<uint8_t> ((modules[0].actualCode & 0xF) | (modules[1].actualCode & 0xF) << 4);
}

bool SimUnit::isMicrophoneChannel (int channel) const
{
    // Finds the slot that owns the channel by accumulating each slot's input count. With 4 inputs
    // in slot 0, channel 5 is slot 1's input 1. A channel past every slot is not a microphone
    // channel.
    int first = 0;
    for (const SimModule& m : modules)
    {
        const int count = m.numInputs();
        if (channel >= first && channel < first + count)
            return m.isMicrophoneInput (channel - first);
        first += count;
    }
    return false;
}

double SimUnit::inputGain (int channel) const
{
    // Microphone gain scales the meters only on microphone channels; every other input counts at
    // gain 1.
    if (isMicrophoneChannel (channel))
        return inputs[static_cast<size_t> (channel)].micGain;
    return 1.0;
}

void SimUnit::meters (uint8_t selector, uint8_t* data, int64_t nowMs) const
{
    // The selector decides both the direction and the word kind. The caller's buffer was already
    // checked against meterLength for that selector.
    const bool input = selector == selInputPeaks || selector == selInputMeanSquares;
    const bool meanSquare = selector == selOutputMeanSquares || selector == selInputMeanSquares;
    const int count = input ? numInputs() : numOutputs();
    for (int c = 0; c < count; ++c)
    {
        const SimSignal& signal = input ? inputs[static_cast<size_t> (c)].signal : outputs[static_cast<size_t> (c)].signal;
        const double gain = input ? inputGain (c) : 1.0;
        const double factor = signal.amplitudeFactor (nowMs, c);
        if (meanSquare)
        {
            // Full scale 1.0 maps to 2^63, which does not fit in int64_t, so it is clamped to the
            // maximum. For example, 0.5 gives 2^62.
            const double scaled = signal.meanSquare (gain, factor) * 9223372036854775808.0; // full scale = 2^63
            const int64_t value = scaled >= 9223372036854775807.0 ? std::numeric_limits<int64_t>::max()
                                                                  : static_cast<int64_t> (std::llround (scaled));
            putLE (data + 8 * c, static_cast<uint64_t> (value), 8);
        }
        else
        {
            // The peak is at most 1.0, so the value is at most 2147483647 and fits in 4 bytes.
            const int64_t value = std::llround (signal.peak (gain, factor) * 2147483647.0); // full scale = 2^31 - 1
            putLE (data + 4 * c, static_cast<uint64_t> (value), 4);
        }
    }
}

// ---- requests ---------------------------------------------------------------------------------

struct SimUnit::InterfaceControl
{
    // exists decides whether a request stalls, length gives the exact byte count required, and a
    // null get or set means that direction is not offered.
    uint8_t selector;
    bool (*exists) (const SimUnit&, uint8_t channel);
    size_t (*length) (const SimUnit&);
    TUsbAudioStatus (*get) (const SimUnit&, uint8_t channel, uint8_t* data, int64_t nowMs);
    TUsbAudioStatus (*set) (SimUnit&, uint8_t channel, const uint8_t* data, SimMemory& memory);
};

// The unit's rules for the controls of the interface unit, one row per selector. Every
// request first needs the control to exist for its channel (else it stalls) and then the
// control's exact length (else it is an invalid parameter); the row's get or set follows.
const std::vector<SimUnit::InterfaceControl>& SimUnit::interfaceControls()
{
    using Unit = SimUnit;
    // These helpers are static lambdas without captures, so table rows can use them where function
    // pointers are expected.
    static const auto one = [] (const Unit&) -> size_t { return 1; };
    static const auto onChannel0 = [] (const Unit&, uint8_t channel) { return channel == 0; };
    static const auto microphone = [] (const Unit& u, uint8_t channel) { return u.isMicrophoneChannel (channel); };
    static const auto headphone = [] (const Unit& u, uint8_t channel) {
        // This control uses the channel as a slot index, so only channels 0 and 1 can exist.
        return channel <= 1 && u.modules[channel].kind() == SimModule::Kind::h;
    };
    static const auto calibrationExists = [] (const Unit& u, uint8_t channel) {
        return u.firmwareRevision >= firstCalibrationRevision && channel == calibrationChannel;
    };
    // Meter words: 4 bytes a channel for peaks, 8 for mean squares.
    static const auto meterLength = [] (const Unit& u, uint8_t selector) -> size_t {
        const bool input = selector == selInputPeaks || selector == selInputMeanSquares;
        const bool meanSquare = selector == selOutputMeanSquares || selector == selInputMeanSquares;
        return static_cast<size_t> ((input ? u.numInputs() : u.numOutputs()) * (meanSquare ? 8 : 4));
    };
    static const auto getMeters = [] (const Unit& u, uint8_t selector, uint8_t* data, int64_t nowMs) {
        u.meters (selector, data, nowMs);
        return TUsbAudioStatus { statusSuccess };
    };

    // The table is built once on the first call and shared by every unit. Each row receives the
    // unit as an argument, so the table holds no unit state.
    static const std::vector<InterfaceControl> table = {
        { selModuleStatus,
          [] (const Unit& u, uint8_t channel) { return u.firmwareRevision < firstModuleTypesRevision && channel == 0; },
          one,
          [] (const Unit& u, uint8_t, uint8_t* data, int64_t) {
              data[0] = u.moduleStatusByte();
              return TUsbAudioStatus { statusSuccess };
          },
          nullptr },
        { selModuleTypes,
          [] (const Unit& u, uint8_t channel) { return u.firmwareRevision >= firstModuleTypesRevision && channel == 0; },
          one,
          [] (const Unit& u, uint8_t, uint8_t* data, int64_t) {
              data[0] = u.reportedTypeByte();
              return TUsbAudioStatus { statusSuccess };
          },
          nullptr },
        { selActualModuleTypes,
          [] (const Unit& u, uint8_t channel) { return u.firmwareRevision >= firstActualTypesRevision && channel == 0; },
          one,
          [] (const Unit& u, uint8_t, uint8_t* data, int64_t) {
              data[0] = u.actualTypeByte();
              return TUsbAudioStatus { statusSuccess };
          },
          nullptr },
        { selLockStatus,
          [] (const Unit& u, uint8_t channel) { return u.firmwareRevision > lastLockStatusLessRevision && channel == 0; },
          one,
          [] (const Unit& u, uint8_t, uint8_t* data, int64_t nowMs) {
              data[0] = u.lockStatus (nowMs);
              return TUsbAudioStatus { statusSuccess };
          },
          nullptr },
        { selClockSource, onChannel0, one,
          [] (const Unit& u, uint8_t, uint8_t* data, int64_t) {
              data[0] = u.clockSource;
              return TUsbAudioStatus { statusSuccess };
          },
          [] (Unit& u, uint8_t, const uint8_t* data, SimMemory&) {
              // An invalid source stalls and leaves clockSource unchanged.
              if (! u.isValidClockSource (data[0]))
                  return TUsbAudioStatus { statusRequestStalled };
              u.clockSource = data[0];
              return TUsbAudioStatus { statusSuccess };
          } },
        { selMicGain, microphone, one,
          [] (const Unit& u, uint8_t channel, uint8_t* data, int64_t) {
              data[0] = u.inputs[channel].micGain;
              return TUsbAudioStatus { statusSuccess };
          },
          [] (Unit& u, uint8_t channel, const uint8_t* data, SimMemory&) {
              // Only gains of 1, 10 and 100 are accepted.
              if (data[0] != 1 && data[0] != 10 && data[0] != 100)
                  return TUsbAudioStatus { statusRequestStalled };
              u.inputs[channel].micGain = data[0];
              return TUsbAudioStatus { statusSuccess };
          } },
        { selConstantCurrent, microphone, one,
          [] (const Unit& u, uint8_t channel, uint8_t* data, int64_t) {
              data[0] = u.inputs[channel].constantCurrent;
              return TUsbAudioStatus { statusSuccess };
          },
          [] (Unit& u, uint8_t channel, const uint8_t* data, SimMemory&) {
              // Only 0 and 1 are accepted.
              if (data[0] > 1)
                  return TUsbAudioStatus { statusRequestStalled };
              u.inputs[channel].constantCurrent = data[0];
              return TUsbAudioStatus { statusSuccess };
          } },
        { selTeds, microphone, [] (const Unit&) -> size_t { return tedsSize; },
          [] (const Unit& u, uint8_t channel, uint8_t* data, int64_t) {
              const auto& teds = u.inputs[channel].teds;
              // Without TEDS data, the reply is all 128 bytes set to 0xFF.
              if (teds)
                  std::memcpy (data, teds->data(), tedsSize);
              else
                  std::memset (data, 0xFF, tedsSize);
              return TUsbAudioStatus { statusSuccess };
          },
          nullptr },
        { selAmpGain, [] (const Unit& u, uint8_t channel) { return channel < u.numOutputs(); }, one,
          [] (const Unit& u, uint8_t channel, uint8_t* data, int64_t) {
              data[0] = u.outputs[channel].ampGain;
              return TUsbAudioStatus { statusSuccess };
          },
          [] (Unit& u, uint8_t channel, const uint8_t* data, SimMemory&) {
              // Any byte is accepted as the amplifier gain.
              u.outputs[channel].ampGain = data[0];
              return TUsbAudioStatus { statusSuccess };
          } },
        { selCalibration, calibrationExists, [] (const Unit&) -> size_t { return calibrationSize; },
          [] (const Unit& u, uint8_t, uint8_t* data, int64_t) {
              // The 32 calibration bytes are always read or written whole, since the length check
              // demands exactly calibrationSize.
              std::memcpy (data, u.calibration.data(), calibrationSize);
              return TUsbAudioStatus { statusSuccess };
          },
          [] (Unit& u, uint8_t, const uint8_t* data, SimMemory&) {
              std::memcpy (u.calibration.data(), data, calibrationSize);
              return TUsbAudioStatus { statusSuccess };
          } },
        { selHeadphoneMonitor, headphone, one,
          [] (const Unit& u, uint8_t channel, uint8_t* data, int64_t) {
              data[0] = u.headphoneMonitor[channel];
              return TUsbAudioStatus { statusSuccess };
          },
          [] (Unit& u, uint8_t channel, const uint8_t* data, SimMemory&) {
              // Only 0 and 1 are accepted.
              if (data[0] > 1)
                  return TUsbAudioStatus { statusRequestStalled };
              u.headphoneMonitor[channel] = data[0];
              return TUsbAudioStatus { statusSuccess };
          } },
        { selOutputPeaks, onChannel0, [] (const Unit& u) { return meterLength (u, selOutputPeaks); },
          [] (const Unit& u, uint8_t, uint8_t* data, int64_t nowMs) { return getMeters (u, selOutputPeaks, data, nowMs); }, nullptr },
        { selInputPeaks, onChannel0, [] (const Unit& u) { return meterLength (u, selInputPeaks); },
          [] (const Unit& u, uint8_t, uint8_t* data, int64_t nowMs) { return getMeters (u, selInputPeaks, data, nowMs); }, nullptr },
        { selOutputMeanSquares,
          [] (const Unit& u, uint8_t channel) { return channel == 0 && u.firmwareRevision >= firstActualTypesRevision; },
          [] (const Unit& u) { return meterLength (u, selOutputMeanSquares); },
          [] (const Unit& u, uint8_t, uint8_t* data, int64_t nowMs) { return getMeters (u, selOutputMeanSquares, data, nowMs); }, nullptr },
        { selInputMeanSquares,
          [] (const Unit& u, uint8_t channel) { return channel == 0 && u.firmwareRevision >= firstActualTypesRevision; },
          [] (const Unit& u) { return meterLength (u, selInputMeanSquares); },
          [] (const Unit& u, uint8_t, uint8_t* data, int64_t nowMs) { return getMeters (u, selInputMeanSquares, data, nowMs); }, nullptr },
        { selSectorBuffer, [] (const Unit&, uint8_t channel) { return channel < pagesPerSector; },
          [] (const Unit&) -> size_t { return pageSize; }, nullptr,
          [] (Unit&, uint8_t channel, const uint8_t* data, SimMemory& memory) {
              // The channel selects the page: channel 3 writes at offset 192. A failed write
              // stalls.
              return memory.write (SimMemory::Region::sectorBuffer, channel * uint32_t { pageSize }, data, pageSize)
                         ? TUsbAudioStatus { statusSuccess }
                         : TUsbAudioStatus { statusRequestStalled };
          } },
        { selSectorCommit, onChannel0, [] (const Unit&) -> size_t { return 4; }, nullptr,
          [] (Unit&, uint8_t, const uint8_t* data, SimMemory& memory) {
              // The address must be sector-aligned, and the whole sector must end within extended
              // flash; the 64-bit sum keeps the bound check from wrapping. The first sectorSize
              // bytes of the buffer are copied, and the buffer is left as it was.
              const uint32_t address = getLE (data, 4);
              if (address % SimMemory::sectorSize != 0
                  || uint64_t { address } + SimMemory::sectorSize > SimMemory::extendedFlashSize)
                  return TUsbAudioStatus { statusRequestStalled };
              std::vector<uint8_t> sector (SimMemory::sectorSize);
              if (! memory.read (SimMemory::Region::sectorBuffer, 0, sector.data(), sector.size())
                  || ! memory.write (SimMemory::Region::extendedFlash, address, sector.data(), sector.size()))
                  return TUsbAudioStatus { statusRequestStalled };
              return TUsbAudioStatus { statusSuccess };
          } },
    };
    return table;
}

const SimUnit::InterfaceControl* SimUnit::interfaceControl (bool isSet, uint8_t selector, uint8_t channel,
                                                            uint16_t length, TUsbAudioStatus& status) const
{
    // Stall is the answer for an unknown selector or a direction the row does not offer; it is
    // replaced once a row passes every check.
    status = statusRequestStalled; // unknown, or not in this direction
    for (const InterfaceControl& control : interfaceControls())
    {
        if (control.selector != selector)
            continue;
        // Existence is checked before length, so a wrong length on a control that does not exist
        // stalls rather than giving invalid parameter.
        if ((isSet ? control.set == nullptr : control.get == nullptr) || ! control.exists (*this, channel))
            return nullptr;
        // For example, output peaks on a unit with 6 outputs need exactly 24 bytes.
        if (length != control.length (*this))
        {
            status = statusInvalidParameter;
            return nullptr;
        }
        status = statusSuccess;
        return &control;
    }
    return nullptr;
}

TUsbAudioStatus SimUnit::controlGet (uint8_t unitId, uint8_t selector, uint8_t channel, uint8_t* data,
                                     uint16_t length, const SimMemory& memory, int64_t nowMs) const
{
    // A null buffer is accepted only when no bytes are asked for.
    if (data == nullptr && length > 0)
        return statusInvalidParameter;
    if (unitId == interfaceUnit)
    {
        TUsbAudioStatus status = statusSuccess;
        const InterfaceControl* control = interfaceControl (false, selector, channel, length, status);
        return control != nullptr ? control->get (*this, channel, data, nowMs) : status;
    }
    if (unitId == moduleUnit)
        return moduleGet (selector, channel, data, length, memory, nowMs);
    return statusRequestStalled;
}

TUsbAudioStatus SimUnit::controlSet (uint8_t unitId, uint8_t selector, uint8_t channel, const uint8_t* data,
                                     uint16_t length, SimMemory& memory, int64_t nowMs)
{
    if (data == nullptr && length > 0)
        return statusInvalidParameter;
    if (unitId == interfaceUnit)
    {
        TUsbAudioStatus status = statusSuccess;
        const InterfaceControl* control = interfaceControl (true, selector, channel, length, status);
        return control != nullptr ? control->set (*this, channel, data, memory) : status;
    }
    if (unitId == moduleUnit)
        return moduleSet (selector, channel, data, length, memory, nowMs);
    return statusRequestStalled;
}

TUsbAudioStatus SimUnit::moduleGet (uint8_t selector, uint8_t channel, uint8_t* data, uint16_t length,
                                    const SimMemory& memory, int64_t nowMs) const
{
    // The top bit of the selector picks the slot and the low 7 bits pick the function. For
    // example, 0x83 means slot 1, register.
    const int slot = selector >> 7;
    const uint8_t function = selector & 0x7F;
    const SimModule& m = modules[static_cast<size_t> (slot)];
    if (function == fnRegister)
    {
        // The channel is passed on as the register number. The 16-bit value is returned
        // little-endian, and only on success.
        if (m.isEmpty() || ! m.hasRegisters())
            return statusRequestStalled;
        if (length != 2)
            return statusInvalidParameter;
        uint16_t value = 0;
        const TUsbAudioStatus status = m.readRegister (channel, value, nowMs);
        if (status == statusSuccess)
            putLE (data, value, 2);
        return status;
    }
    if (function == fnFlashData)
    {
        // The channel carries the byte count, and the length must equal it. Reading starts at
        // moduleFlashAddress as last set, and the address is not advanced afterwards.
        if (! m.hasFlash() || channel == 0)
            return statusRequestStalled;
        if (length != channel)
            return statusInvalidParameter;
        return memory.read (SimMemory::moduleFlash (slot), moduleFlashAddress, data, length) ? statusSuccess
                                                                                             : statusRequestStalled;
    }
    // Reset and flash address are set-only, and unknown functions stall too.
    return statusRequestStalled; // reset and flash address are set-only
}

TUsbAudioStatus SimUnit::moduleSet (uint8_t selector, uint8_t channel, const uint8_t* data, uint16_t length,
                                    SimMemory& memory, int64_t nowMs)
{
    // A single address is shared by both slots' flash. It is 3 bytes little-endian: 00 10 02 gives
    // 0x021000.
    if (selector == fnFlashAddress)
    {
        if (channel != 0)
            return statusRequestStalled;
        if (length != 3)
            return statusInvalidParameter;
        moduleFlashAddress = getLE (data, 3);
        return statusSuccess;
    }
    const int slot = selector >> 7;
    const uint8_t function = selector & 0x7F;
    SimModule& m = modules[static_cast<size_t> (slot)];
    switch (function)
    {
        case fnReset:
            if (m.isEmpty() || channel != 0)
                return statusRequestStalled;
            if (length != 1)
                return statusInvalidParameter;
            // Reset runs only when the single data byte is 0.
            if (data[0] != 0)
                return statusRequestStalled;
            m.reset (memory, nowMs);
            return statusSuccess;

        case fnRegister:
            if (m.isEmpty() || ! m.hasRegisters())
                return statusRequestStalled;
            if (length != 2)
                return statusInvalidParameter;
            // The register value arrives as two little-endian bytes, and the module decides the
            // status.
            return m.writeRegister (channel, static_cast<uint16_t> (getLE (data, 2)), nowMs);

        case fnFlashData:
        {
            if (! m.hasFlash() || channel == 0)
                return statusRequestStalled;
            if (length != channel)
                return statusInvalidParameter;
            // The module is told of the write only when the memory write succeeded.
            if (! memory.write (SimMemory::moduleFlash (slot), moduleFlashAddress, data, length))
                return statusRequestStalled;
            m.noteFlashWritten();
            return statusSuccess;
        }

        default:
            return statusRequestStalled;
    }
}
} // namespace qelsim
