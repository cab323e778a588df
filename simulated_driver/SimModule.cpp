/*
 * Models the registers of a simulated module in one slot. make picks initial registers by kind and
 * keeps a power-on copy. powerUp and reset set readyAtMs, and before that time some kinds answer
 * all ones or stall. readRegister and writeRegister dispatch on kind: kind c derives voltage,
 * current and temperature from loadCurrent and keeps an over-current latch, kind b exposes a
 * read-only register 0, and kind t reports a loading or ready state and framing registers. reset
 * restores the power-on registers and takes the firmware version from a valid image read through
 * SimMemory.
 */
#include "SimModule.h"

#include <cmath>

#include "SimImage.h"
#include "SimUnit.h"

namespace qelsim
{
namespace
{
    // QEL-C register numbers and fields.
    constexpr uint8_t comboVersion = 0, comboAux = 3, comboPower = 4, comboVoltage = 5, comboOverCurrent = 6,
                      comboStatus = 7, comboLastRegister = 12;
    // Register 4 holds the set millivolts in bits 0-12, switches the variable supply with bit 14
    // and must have bit 13 clear in writes.
    constexpr uint16_t power5V = 0x8000, powerVariable = 0x4000, powerReserved = 0x2000, millivoltMask = 0x1FFF;
    constexpr uint16_t overCurrentLatch = 0x8000;
    constexpr uint8_t comboTemperatureRegister = 11;
    constexpr uint16_t temperatureMask = 0x3FF, noTemperature = 1023; // 1/16 degree C
    constexpr int minMillivolts = 600, maxMillivolts = 5000, maxThresholdSteps = 4080, maxCurrentSteps = 0xFFF;

    // QEL-T register numbers.
    constexpr uint8_t tdmVersionRegister = 0, tdmControl = 1, tdmFsync = 2, tdmState = 0xD0;

    constexpr uint16_t noValue = 0xFFFF;
} // namespace

SimModule::Kind SimModule::kindOf (uint8_t code)
{
    switch (code)
    {
        case 1: return Kind::a;
        case 2: return Kind::s;
        case 3: return Kind::m;
        case 4: return Kind::l;
        case 5:
        case 6:
        // Codes 5, 6 and 11 all map to kind t; code 8 and any unlisted code give none.
        case 11: return Kind::t;
        case 7: return Kind::c;
        case 9: return Kind::h;
        case 10: return Kind::b;
        default: return Kind::none;
    }
}

const char* SimModule::labelOf (Kind kind)
{
    static const char* const labels[] = { "empty", "QEL-A", "QEL-S", "QEL-M", "QEL-L", "QEL-T", "QEL-C", "QEL-H", "QEL-B" };
    // Indexes by the enum's value, so the table's order must match the order of Kind.
    return labels[static_cast<int> (kind)];
}

SimModule SimModule::make (int slot, uint8_t reportedCode, uint8_t actualCode)
{
    SimModule m;
    m.slot = slot;
    m.reportedCode = reportedCode;
    m.actualCode = actualCode;
    switch (m.kind())
    {
        case Kind::c:
            // Register 4 starts at 600 mV with the variable supply off. Register 6 starts at range
            // 0 with 0xFF0 threshold steps, and register 11 at 23 degrees, stored as 368
            // sixteenths.
            m.registers = { { 0, 0x00C1 }, { 1, 0x0001 }, { 2, 0x2345 }, { 3, 0xFF00 }, { 4, minMillivolts }, { 5, 0 }, { 6, 0x0FF0 }, { 7, 0 }, { 8, 0 }, { 9, 0 }, { 10, 1013 }, { 11, 23 * 16 }, { 12, 45 } };
            break;
        case Kind::b:
            m.registers = { { 0, 0x00B3 } };
            break;
        case Kind::t:
            m.registers = { { tdmControl, 0x020F }, { tdmFsync, 0x2000 } };
            break;
        default:
            break;
    }
    // reset restores registers from this copy, so values written at run time do not survive a
    // reset.
    m.powerOnRegisters = m.registers;
    return m;
}

int SimModule::numInputs() const
{
    switch (kind())
    {
        case Kind::a:
        case Kind::s:
        case Kind::l:
        case Kind::c:
        case Kind::h: return 4;
        case Kind::m:
        case Kind::t: return 10;
        case Kind::b: return 2;
        case Kind::none: return 0;
    }
    return 0;
}

int SimModule::numOutputs() const
{
    switch (kind())
    {
        case Kind::a:
        case Kind::s:
        case Kind::l:
        case Kind::c:
        case Kind::h: return 2;
        case Kind::m:
        case Kind::t: return 10;
        case Kind::b: return 2;
        case Kind::none: return 0;
    }
    return 0;
}

bool SimModule::isMicrophoneInput (int localInput) const
{
    if (localInput < 0 || localInput >= numInputs())
        return false;
    switch (kind())
    {
        case Kind::a:
        case Kind::l:
        case Kind::c: return true;
        case Kind::s:
        // For kinds s and h only the first two of the four inputs are microphone inputs.
        case Kind::h: return localInput < 2;
        default: return false;
    }
}

bool SimModule::isTdmReady (int64_t nowMs) const
{
    return kind() == Kind::t && nowMs >= readyAtMs;
}

bool SimModule::isTdmRunning (int64_t nowMs) const
{
    return isTdmReady (nowMs) && tdmVersion != noValue;
}

double SimModule::comboStepAmperes (int rangeIndex)
{
    switch (rangeIndex)
    {
        case 0: return 6.25e-8;
        case 1: return 3.125e-7;
        case 2: return 6.25e-5;
        case 3: return 3.125e-4;
        default: return 0.0;
    }
}

uint16_t SimModule::comboMeasuredCurrent() const
{
    // Bits 12-15 of register 6 choose the step size, and the answer counts steps of that size.
    const uint16_t power = registers.at (comboPower);
    const double step = comboStepAmperes (registers.at (comboOverCurrent) >> 12);
    if ((power & powerVariable) == 0 || step <= 0.0)
        return 0;
    // Example: range 0 (6.25e-8 A per step) with 100 microamperes gives 1600 steps. Results from
    // 4095 up are capped at 0xFFF.
    const double steps = std::round (loadCurrent / step);
    return static_cast<uint16_t> (steps >= maxCurrentSteps ? maxCurrentSteps : steps);
}

// A current above the threshold while the variable supply is on latches the over-current
// flag and switches the variable supply off.
void SimModule::updateComboLatch()
{
    uint16_t& power = registers[comboPower];
    const uint16_t overCurrent = registers.at (comboOverCurrent);
    // Example: register 6 = 0x0FF0 gives 4080 steps of 6.25e-8 A, a threshold of 255 microamperes.
    const double threshold = (overCurrent & 0xFFF) * comboStepAmperes (overCurrent >> 12);
    // Runs after each load change and after each write to registers 4 or 6. Switching the supply
    // on or lowering the threshold can therefore trip the latch at once.
    if ((power & powerVariable) != 0 && loadCurrent > threshold)
    {
        registers[comboStatus] |= overCurrentLatch;
        power = static_cast<uint16_t> (power & ~powerVariable);
    }
}

// The output voltage under load: the set voltage less the drop across the source resistance.
uint16_t SimModule::comboMeasuredMillivolts() const
{
    const uint16_t power = registers.at (comboPower);
    if ((power & powerVariable) == 0)
        return 0;
    // The drop is the load current times comboSourceOhms, scaled to millivolts. A drop larger than
    // the set voltage reads 0.
    const double millivolts = (power & millivoltMask) - loadCurrent * comboSourceOhms * 1000.0;
    return static_cast<uint16_t> (millivolts <= 0.0 ? 0 : std::lround (millivolts));
}

// The sensor's temperature: its resting value, warmed by the power the variable supply delivers.
uint16_t SimModule::comboTemperature() const
{
    const uint16_t resting = registers.at (comboTemperatureRegister) & temperatureMask;
    if (resting == noTemperature)
        return resting;
    // Power is measured volts times load current and is scaled by comboHeatingPerWatt. The result
    // stops at 1022, so it never reads as the no-temperature value 1023.
    const double watts = comboMeasuredMillivolts() / 1000.0 * ((registers.at (comboPower) & powerVariable) != 0 ? loadCurrent : 0.0);
    const double warmed = resting + std::round (watts * comboHeatingPerWatt);
    return static_cast<uint16_t> (warmed >= noTemperature - 1 ? noTemperature - 1 : warmed);
}

void SimModule::powerUp (int64_t nowMs)
{
    // Only kinds t and c have a start-up delay; other kinds are usable at once.
    if (kind() == Kind::t || kind() == Kind::c)
        readyAtMs = nowMs + readyDelayMs;
}

void SimModule::setLoadCurrent (double amperes)
{
    loadCurrent = amperes;
    if (kind() == Kind::c)
        updateComboLatch();
}

TUsbAudioStatus SimModule::readRegister (uint8_t reg, uint16_t& value, int64_t nowMs) const
{
    switch (kind())
    {
        case Kind::c:
            if (reg > comboLastRegister)
                return statusRequestStalled;
            // Register 0 holding 0xFFFF marks no valid firmware, which reset sets when the flashed
            // image fails its checks.
            if (registers.at (comboVersion) == noValue || nowMs < readyAtMs)
            {
                value = noValue; // no firmware running, or still starting: the relay answers all ones
                return statusSuccess;
            }
            if (reg == comboVoltage)
                value = comboMeasuredMillivolts();
            else if (reg == comboTemperatureRegister)
                value = static_cast<uint16_t> ((registers.at (reg) & ~temperatureMask) | comboTemperature());
            else if (reg == comboStatus)
                value = static_cast<uint16_t> ((registers.at (comboStatus) & overCurrentLatch) | comboMeasuredCurrent());
            else
                value = registers.at (reg);
            return statusSuccess;

        case Kind::b:
            if (reg != 0)
                return statusRequestStalled;
            value = registers.at (0);
            return statusSuccess;

        case Kind::t:
            if (reg == tdmState)
                value = ! isTdmReady (nowMs) ? tdmLoadingState : (tdmVersion == noValue ? noValue : tdmReadyState);
            else if (reg == tdmVersionRegister)
                value = isTdmReady (nowMs) ? tdmVersion : noValue;
            else if (reg == tdmControl || reg == tdmFsync)
                value = isTdmRunning (nowMs) ? registers.at (reg) : noValue;
            else
                return statusRequestStalled;
            return statusSuccess;

        default:
            return statusRequestStalled;
    }
}

TUsbAudioStatus SimModule::writeRegister (uint8_t reg, uint16_t value, int64_t nowMs)
{
    switch (kind())
    {
        case Kind::c:
            return nowMs < readyAtMs ? statusRequestStalled : writeComboRegister (reg, value);

        case Kind::t:
        {
            if ((reg != tdmControl && reg != tdmFsync) || ! isTdmRunning (nowMs))
                return statusRequestStalled;
            if (reg == tdmControl)
            {
                // Bits 0-1 are the word code and must be 2 or 3, and bits 2-3 are the frame code
                // and must be non-zero. Bits 6, 8 and 11 (0x0940) must be clear. Example: the
                // power-on value 0x020F has word code 3 and frame code 3, so it passes.
                const int wordCode = value & 3, frameCode = (value >> 2) & 3;
                if (wordCode < 2 || frameCode == 0 || (value & 0x0940) != 0)
                    return statusRequestStalled; // no such framing, or reserved bits set
            }
            registers[reg] = value;
            return statusSuccess;
        }

        default:
            return statusRequestStalled; // QEL-B register 0 is read-only; others have none
    }
}

TUsbAudioStatus SimModule::writeComboRegister (uint8_t reg, uint16_t value)
{
    // Without running firmware every write stalls.
    if (registers.at (comboVersion) == noValue)
        return statusRequestStalled;
    switch (reg)
    {
        case comboAux:
            // Bits 0-7 are the input lines, which a write cannot change.
            registers[comboAux] = static_cast<uint16_t> ((value & 0xFF00) | (registers.at (comboAux) & 0x00FF));
            return statusSuccess;

        case comboPower:
        {
            const int millivolts = value & millivoltMask;
            // Example: 0x4CE4 switches the variable supply on at 3300 mV. 0x4000 alone (0 mV)
            // stalls, as does any value with bit 13 set.
            if ((value & powerReserved) != 0 || millivolts < minMillivolts || millivolts > maxMillivolts)
                return statusRequestStalled;
            if ((value & powerVariable) != 0 && (registers.at (comboStatus) & overCurrentLatch) != 0)
                return statusRequestStalled; // the latch must be cleared first
            registers[comboPower] = value;
            updateComboLatch();
            return statusSuccess;
        }

        case comboOverCurrent:
            // A range index above 3 or more than 4080 threshold steps stalls, so 0x0FF0 is the
            // largest threshold in range 0.
            if ((value >> 12) > 3 || (value & 0xFFF) > maxThresholdSteps)
                return statusRequestStalled;
            registers[comboOverCurrent] = value;
            updateComboLatch();
            return statusSuccess;

        case comboStatus:
            // Only writing 0 is accepted. It clears the latch, while the current bits are
            // recomputed on each read.
            if (value != 0)
                return statusRequestStalled;
            registers[comboStatus] = 0;
            return statusSuccess;

        default:
            return statusRequestStalled; // read-only or absent
    }
}

void SimModule::reset (SimMemory& memory, int64_t nowMs)
{
    switch (kind())
    {
        case Kind::c:
        case Kind::b:
        {
            // Reprogrammed: the module now runs whatever image the flash holds.
            uint16_t version = registers.at (comboVersion);
            // Only when flashWritten is set is the image in flash examined; otherwise the version
            // register keeps its value.
            if (flashWritten)
            {
                version = armImageVersion (memory);
                flashWritten = false;
            }
            registers = powerOnRegisters;
            registers[comboVersion] = version;
            // The version also goes into the power-on copy, so a later reset without new flash
            // keeps it. For kind b, register 0 is this same register.
            powerOnRegisters[comboVersion] = version;
            if (kind() == Kind::c)
                readyAtMs = nowMs + readyDelayMs;
            break;
        }
        case Kind::t:
            registers = powerOnRegisters;
            // Kind t reads its version from the extended flash on every reset, not only after a
            // write.
            tdmVersion = tdmImageVersion (memory);
            readyAtMs = nowMs + readyDelayMs;
            break;
        default:
            break;
    }
}

uint16_t SimModule::armImageVersion (const SimMemory& memory) const
{
    // The whole image the header at 0x2000 describes, read only when that fits the flash.
    const char ownKind = kind() == Kind::c ? SimImage::comboKind : SimImage::bluetoothKind;
    uint8_t header[SimImage::headerSize] {};
    // When hasFlash() is false or the read fails, the result is 0xFFFF, which readRegister treats
    // as no firmware.
    if (! hasFlash() || ! memory.read (SimMemory::moduleFlash (slot), armImageAddress, header, sizeof header))
        return noValue;
    const auto length = SimImage::lengthOf (header, sizeof header, ownKind);
    // The length must cover at least the header and fit between armImageAddress and the end of the
    // 16 MiB flash, so a bad header cannot ask for an oversized buffer.
    if (! length || *length < SimImage::headerSize || *length > SimMemory::moduleFlashSize - armImageAddress)
        return noValue;
    std::vector<uint8_t> image (*length);
    if (! memory.read (SimMemory::moduleFlash (slot), armImageAddress, image.data(), image.size()))
        return noValue;
    const auto version = SimImage::versionOf (image.data(), image.size(), ownKind);
    return version ? *version : noValue;
}

uint16_t SimModule::tdmImageVersion (const SimMemory& memory)
{
    uint8_t header[8] {};
    if (! memory.read (SimMemory::Region::extendedFlash, tdmImageAddress, header, sizeof header))
        return noValue;
    // The image at tdmImageAddress starts with a stored 32-bit checksum, then a 16-bit length and
    // a 16-bit version, all little-endian.
    const uint32_t stored = header[0] | header[1] << 8 | header[2] << 16 | static_cast<uint32_t> (header[3]) << 24;
    const uint32_t length = header[4] | header[5] << 8;
    // The checked words start right after the stored checksum. Example: length 100 gives (108 / 4)
    // - 1 = 26 words, that is 104 bytes from tdmImageAddress + 4.
    const size_t wordCount = (length + 8) / 4 - 1;
    std::vector<uint8_t> covered (wordCount * 4);
    // A length that reaches beyond the extended flash makes this read fail, giving 0xFFFF.
    if (! memory.read (SimMemory::Region::extendedFlash, tdmImageAddress + 4, covered.data(), covered.size()))
        return noValue;
    if (SimUnit::checksumOfBytes (covered.data(), wordCount) != stored)
        return noValue;
    return static_cast<uint16_t> (header[6] | header[7] << 8);
}
} // namespace qelsim
