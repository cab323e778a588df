#include "SimUnit.h"

#include <cmath>
#include <cstring>
#include <limits>

#include "SimUnitJson.h"

namespace qelsim
{
namespace
{
    constexpr uint8_t interfaceUnit = 0xA1, moduleUnit = 0xA4;

    // Selectors of the interface unit.
    enum : uint8_t
    {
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
        fnFlashAddress = 4,
        fnFlashData = 5
    };

    constexpr uint8_t calibrationChannel = 0x7F;
    constexpr uint16_t calibrationSize = 32, tedsSize = 128, pageSize = 64, pagesPerSector = 64;

    // Revision gates of the unit's controls.
    constexpr uint32_t firstModuleTypesRevision = 0x70;
    constexpr uint32_t firstActualTypesRevision = 0x4820; // also the first with mean-square meters
    constexpr uint32_t firstCalibrationRevision = 0x70;
    constexpr uint32_t lastLockStatusLessRevision = 0x3808;

    void putLE (uint8_t* out, uint64_t value, int bytes)
    {
        for (int i = 0; i < bytes; ++i)
            out[i] = static_cast<uint8_t> (value >> (8 * i));
    }

    uint32_t getLE (const uint8_t* in, int bytes)
    {
        uint32_t value = 0;
        for (int i = 0; i < bytes; ++i)
            value |= static_cast<uint32_t> (in[i]) << (8 * i);
        return value;
    }
} // namespace

// ---- signals ---------------------------------------------------------------------------

double SimSignal::peak (double gain) const
{
    return std::min (1.0, level * gain);
}

double SimSignal::meanSquare (double gain) const
{
    const double a = level * gain;
    if (shape == Shape::square)
        return std::min (1.0, a * a);
    if (a <= 1.0)
        return a * a / 2.0;
    // A sine clipped at full scale: the clipped part of each quarter period counts as 1.
    const double pi = 3.14159265358979323846;
    const double clipAngle = std::asin (1.0 / a);
    return (2.0 / pi) * (a * a * (clipAngle / 2.0 - std::sin (2.0 * clipAngle) / 4.0) + (pi / 2.0 - clipAngle));
}

// ---- construction and description -----------------------------------------------------------

bool SimUnit::fromScenario (const nlohmann::json& scenario, SimUnit& unit, std::string& error)
{
    return SimUnitJson::read (scenario, unit, true, error);
}

bool SimUnit::fromJson (const nlohmann::json& state, SimUnit& unit, std::string& error)
{
    return SimUnitJson::read (state, unit, false, error);
}

nlohmann::json SimUnit::toJson() const
{
    return SimUnitJson::write (*this);
}

std::vector<nlohmann::json> SimUnit::unitsOfScenario (const nlohmann::json& file)
{
    if (! file.is_object() || ! file.contains ("units") || ! file["units"].is_array())
        return { file };
    std::vector<nlohmann::json> units;
    for (const auto& unit : file["units"])
    {
        nlohmann::json copy = unit;
        if (copy.is_object() && ! copy.contains ("name") && file.contains ("name"))
            copy["name"] = file["name"];
        units.push_back (std::move (copy));
    }
    return units;
}

bool SimUnit::seedMemory (SimMemory& memory, std::string& error)
{
    for (const FlashSeed& seed : flashSeeds)
        if (! memory.write (seed.region, seed.address, seed.bytes.data(), seed.bytes.size(), error))
            return false;
    flashSeeds.clear();
    for (SimModule& m : modules)
        if (m.kind() == SimModule::Kind::t)
            m.tdmVersion = SimModule::tdmImageVersion (memory);
    return true;
}

void SimUnit::restartModules (SimMemory& memory, int64_t nowMs)
{
    for (SimModule& m : modules)
        m.reset (memory, nowMs);
}

void SimUnit::resizeChannels()
{
    inputs.resize (static_cast<size_t> (numInputs()));
    outputs.resize (static_cast<size_t> (numOutputs()));
}

uint16_t SimUnit::generation() const
{
    const uint32_t g = firmwareRevision & 0xF000;
    return static_cast<uint16_t> (firmwareRevision >= 0x3000 ? g : 0);
}

uint32_t SimUnit::maximumSampleRate() const
{
    uint32_t rate = 192000;
    for (const SimModule& m : modules)
        if (m.kind() == SimModule::Kind::m || m.kind() == SimModule::Kind::t || m.kind() == SimModule::Kind::b)
            rate = 48000;
    return rate;
}

int SimUnit::numInputs() const
{
    return modules[0].numInputs() + modules[1].numInputs();
}

int SimUnit::numOutputs() const
{
    return modules[0].numOutputs() + modules[1].numOutputs();
}

std::string SimUnit::describeModules() const
{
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

bool SimUnit::setMeterLevel (bool input, int channel, double level, std::string& error)
{
    const int count = input ? numInputs() : numOutputs();
    if (channel < 0 || channel >= count)
    {
        error = std::string ("No ") + (input ? "input" : "output") + " channel " + std::to_string (channel)
                + " (the unit has " + std::to_string (count) + ")";
        return false;
    }
    if (! std::isfinite (level) || level < 0.0)
    {
        error = "A level must be a number of 0 or more (1 = full scale)";
        return false;
    }
    (input ? inputs[static_cast<size_t> (channel)].signal : outputs[static_cast<size_t> (channel)].signal).level = level;
    return true;
}

bool SimUnit::setLoadCurrent (int slot, double amperes, std::string& error)
{
    if (slot < 0 || slot > 1 || modules[static_cast<size_t> (slot)].kind() != SimModule::Kind::c)
    {
        error = "No QEL-C module in slot " + std::to_string (slot);
        return false;
    }
    if (! std::isfinite (amperes) || amperes < 0.0)
    {
        error = "A load current must be a number of 0 or more amperes";
        return false;
    }
    modules[static_cast<size_t> (slot)].setLoadCurrent (amperes);
    return true;
}

// ---- checksum ---------------------------------------------------------------------------------

uint32_t SimUnit::checksum (const uint32_t* words, size_t count)
{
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
    std::vector<uint32_t> words (wordCount);
    for (size_t i = 0; i < wordCount; ++i)
        words[i] = getLE (bytes + 4 * i, 4);
    return checksum (words.data(), wordCount);
}

// ---- unit rules -------------------------------------------------------------------------------

bool SimUnit::isValidClockSource (uint8_t source) const
{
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
    if (lockStatusOverride)
        return *lockStatusOverride;
    if (clockSource == 3 || clockSource == 4)
        return modules[static_cast<size_t> (clockSource - 3)].isTdmRunning (nowMs) ? 1 : 0;
    return 1;
}

// Before module types existed the unit reported per slot whether a QEL-A sits there:
// bit 1 clear for slot 0, bit 0 clear for slot 1.
uint8_t SimUnit::moduleStatusByte() const
{
    return static_cast<uint8_t> ((modules[0].isEmpty() ? 2 : 0) | (modules[1].isEmpty() ? 1 : 0));
}

uint8_t SimUnit::reportedTypeByte() const
{
    return static_cast<uint8_t> ((modules[0].reportedCode & 0xF) | (modules[1].reportedCode & 0xF) << 4);
}

uint8_t SimUnit::actualTypeByte() const
{
    return static_cast<uint8_t> ((modules[0].actualCode & 0xF) | (modules[1].actualCode & 0xF) << 4);
}

bool SimUnit::isMicrophoneChannel (int channel) const
{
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
    if (isMicrophoneChannel (channel))
        return inputs[static_cast<size_t> (channel)].micGain;
    return 1.0;
}

TUsbAudioStatus SimUnit::meters (uint8_t selector, uint8_t* data, uint16_t length) const
{
    const bool input = selector == selInputPeaks || selector == selInputMeanSquares;
    const bool meanSquare = selector == selOutputMeanSquares || selector == selInputMeanSquares;
    if (meanSquare && firmwareRevision < firstActualTypesRevision)
        return statusRequestStalled;
    const int count = input ? numInputs() : numOutputs();
    const int width = meanSquare ? 8 : 4;
    if (length != count * width)
        return statusInvalidParameter;
    for (int c = 0; c < count; ++c)
    {
        const SimSignal& signal = input ? inputs[static_cast<size_t> (c)].signal : outputs[static_cast<size_t> (c)].signal;
        const double gain = input ? inputGain (c) : 1.0;
        if (meanSquare)
        {
            const double scaled = signal.meanSquare (gain) * 9223372036854775808.0; // full scale = 2^63
            const int64_t value = scaled >= 9223372036854775807.0 ? std::numeric_limits<int64_t>::max()
                                                                  : static_cast<int64_t> (std::llround (scaled));
            putLE (data + 8 * c, static_cast<uint64_t> (value), 8);
        }
        else
        {
            const int64_t value = std::llround (signal.peak (gain) * 2147483647.0); // full scale = 2^31 - 1
            putLE (data + 4 * c, static_cast<uint64_t> (value), 4);
        }
    }
    return statusSuccess;
}

// ---- requests ---------------------------------------------------------------------------------

TUsbAudioStatus SimUnit::controlGet (uint8_t unitId, uint8_t selector, uint8_t channel, uint8_t* data,
                                     uint16_t length, SimMemory& memory, int64_t nowMs)
{
    if (data == nullptr && length > 0)
        return statusInvalidParameter;
    if (unitId == interfaceUnit)
        return interfaceGet (selector, channel, data, length, nowMs);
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
        return interfaceSet (selector, channel, data, length, memory);
    if (unitId == moduleUnit)
        return moduleSet (selector, channel, data, length, memory, nowMs);
    return statusRequestStalled;
}

TUsbAudioStatus SimUnit::interfaceGet (uint8_t selector, uint8_t channel, uint8_t* data, uint16_t length,
                                       int64_t nowMs)
{
    switch (selector)
    {
        case selModuleStatus:
        case selModuleTypes:
        case selActualModuleTypes:
        case selClockSource:
        case selLockStatus:
        {
            bool exists = true;
            uint8_t value = 0;
            switch (selector)
            {
                case selModuleStatus:
                    exists = firmwareRevision < firstModuleTypesRevision;
                    value = moduleStatusByte();
                    break;
                case selModuleTypes:
                    exists = firmwareRevision >= firstModuleTypesRevision;
                    value = reportedTypeByte();
                    break;
                case selActualModuleTypes:
                    exists = firmwareRevision >= firstActualTypesRevision;
                    value = actualTypeByte();
                    break;
                case selLockStatus:
                    exists = firmwareRevision > lastLockStatusLessRevision;
                    value = lockStatus (nowMs);
                    break;
                default:
                    value = clockSource;
                    break;
            }
            if (! exists || channel != 0)
                return statusRequestStalled;
            if (length != 1)
                return statusInvalidParameter;
            data[0] = value;
            return statusSuccess;
        }

        case selMicGain:
        case selConstantCurrent:
        case selTeds:
            if (! isMicrophoneChannel (channel))
                return statusRequestStalled;
            if (length != (selector == selTeds ? tedsSize : 1))
                return statusInvalidParameter;
            if (selector == selTeds)
            {
                const auto& teds = inputs[channel].teds;
                if (teds)
                    std::memcpy (data, teds->data(), tedsSize);
                else
                    std::memset (data, 0xFF, tedsSize);
            }
            else
                data[0] = selector == selMicGain ? inputs[channel].micGain : inputs[channel].constantCurrent;
            return statusSuccess;

        case selAmpGain:
            if (channel >= numOutputs())
                return statusRequestStalled;
            if (length != 1)
                return statusInvalidParameter;
            data[0] = outputs[channel].ampGain;
            return statusSuccess;

        case selCalibration:
            if (firmwareRevision < firstCalibrationRevision || channel != calibrationChannel)
                return statusRequestStalled;
            if (length != calibrationSize)
                return statusInvalidParameter;
            std::memcpy (data, calibration.data(), calibrationSize);
            return statusSuccess;

        case selHeadphoneMonitor:
            if (channel > 1 || modules[channel].kind() != SimModule::Kind::h)
                return statusRequestStalled;
            if (length != 1)
                return statusInvalidParameter;
            data[0] = headphoneMonitor[channel];
            return statusSuccess;

        case selOutputPeaks:
        case selInputPeaks:
        case selOutputMeanSquares:
        case selInputMeanSquares:
            if (channel != 0)
                return statusRequestStalled;
            return meters (selector, data, length);

        default:
            return statusRequestStalled; // unknown, or set-only
    }
}

TUsbAudioStatus SimUnit::interfaceSet (uint8_t selector, uint8_t channel, const uint8_t* data, uint16_t length,
                                       SimMemory& memory)
{
    std::string error;
    switch (selector)
    {
        case selMicGain:
        case selConstantCurrent:
        {
            if (! isMicrophoneChannel (channel))
                return statusRequestStalled;
            if (length != 1)
                return statusInvalidParameter;
            const uint8_t value = data[0];
            if (selector == selMicGain)
            {
                if (value != 1 && value != 10 && value != 100)
                    return statusRequestStalled;
                inputs[channel].micGain = value;
            }
            else
            {
                if (value > 1)
                    return statusRequestStalled;
                inputs[channel].constantCurrent = value;
            }
            return statusSuccess;
        }

        case selAmpGain:
            if (channel >= numOutputs())
                return statusRequestStalled;
            if (length != 1)
                return statusInvalidParameter;
            outputs[channel].ampGain = data[0];
            return statusSuccess;

        case selCalibration:
            if (firmwareRevision < firstCalibrationRevision || channel != calibrationChannel)
                return statusRequestStalled;
            if (length != calibrationSize)
                return statusInvalidParameter;
            std::memcpy (calibration.data(), data, calibrationSize);
            return statusSuccess;

        case selClockSource:
            if (channel != 0)
                return statusRequestStalled;
            if (length != 1)
                return statusInvalidParameter;
            if (! isValidClockSource (data[0]))
                return statusRequestStalled;
            clockSource = data[0];
            return statusSuccess;

        case selHeadphoneMonitor:
            if (channel > 1 || modules[channel].kind() != SimModule::Kind::h)
                return statusRequestStalled;
            if (length != 1)
                return statusInvalidParameter;
            if (data[0] > 1)
                return statusRequestStalled;
            headphoneMonitor[channel] = data[0];
            return statusSuccess;

        case selSectorBuffer:
            if (channel >= pagesPerSector)
                return statusRequestStalled;
            if (length != pageSize)
                return statusInvalidParameter;
            return memory.write (SimMemory::Region::sectorBuffer, channel * uint32_t { pageSize }, data, pageSize, error)
                       ? statusSuccess
                       : statusRequestStalled;

        case selSectorCommit:
        {
            if (channel != 0)
                return statusRequestStalled;
            if (length != 4)
                return statusInvalidParameter;
            const uint32_t address = getLE (data, 4);
            if (address % SimMemory::sectorSize != 0
                || uint64_t { address } + SimMemory::sectorSize > SimMemory::extendedFlashSize)
                return statusRequestStalled;
            std::vector<uint8_t> sector (SimMemory::sectorSize);
            if (! memory.read (SimMemory::Region::sectorBuffer, 0, sector.data(), sector.size(), error)
                || ! memory.write (SimMemory::Region::extendedFlash, address, sector.data(), sector.size(), error))
                return statusRequestStalled;
            return statusSuccess;
        }

        default:
            return statusRequestStalled; // unknown, or get-only
    }
}

TUsbAudioStatus SimUnit::moduleGet (uint8_t selector, uint8_t channel, uint8_t* data, uint16_t length,
                                    SimMemory& memory, int64_t nowMs)
{
    const int slot = selector >> 7;
    const uint8_t function = selector & 0x7F;
    SimModule& m = modules[static_cast<size_t> (slot)];
    if (function == fnRegister)
    {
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
        if (! m.hasFlash() || channel == 0)
            return statusRequestStalled;
        if (length != channel)
            return statusInvalidParameter;
        std::string error;
        return memory.read (SimMemory::moduleFlash (slot), moduleFlashAddress, data, length, error) ? statusSuccess
                                                                                                    : statusRequestStalled;
    }
    return statusRequestStalled; // reset and flash address are set-only
}

TUsbAudioStatus SimUnit::moduleSet (uint8_t selector, uint8_t channel, const uint8_t* data, uint16_t length,
                                    SimMemory& memory, int64_t nowMs)
{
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
            if (data[0] != 0)
                return statusRequestStalled;
            m.reset (memory, nowMs);
            return statusSuccess;

        case fnRegister:
            if (m.isEmpty() || ! m.hasRegisters())
                return statusRequestStalled;
            if (length != 2)
                return statusInvalidParameter;
            return m.writeRegister (channel, static_cast<uint16_t> (getLE (data, 2)), nowMs);

        case fnFlashData:
        {
            if (! m.hasFlash() || channel == 0)
                return statusRequestStalled;
            if (length != channel)
                return statusInvalidParameter;
            std::string error;
            if (! memory.write (SimMemory::moduleFlash (slot), moduleFlashAddress, data, length, error))
                return statusRequestStalled;
            m.noteFlashWritten();
            return statusSuccess;
        }

        default:
            return statusRequestStalled;
    }
}
} // namespace qelsim
