/*
 * Maps the combo module's integer and double parameter ids onto bit fields of its 16-bit
 * registers. Most reads take one register; the serial number and the measured current take two.
 * Field writes pass changeRegister a function from the old register value to the new one, so a
 * field is replaced without disturbing the bits around it. Each successful write calls
 * markChanged. An unknown id or a failed register access gives QEL_ERROR_INVALID_PARAMETER, and
 * getters have already set their output to zero by then.
 */
#include "ComboModuleAPI.h"

#include "ComboRegisters.h"
#include "ZelkQELInterface.h"

#include <cmath>

namespace
{
using Reg = ComboRegisters;
}

ComboModuleAPI::ComboModuleAPI (QELXUInterface::Ptr unitToUse, juce::String* lastErrorText, int slotIndex, bool* changedFlag)
    : ModuleAPI (std::move (unitToUse), lastErrorText, slotIndex, changedFlag)
{
}

int ComboModuleAPI::getIntParameter (int id, int* value)
{
    *value = 0;

    switch (id)
    {
        case QEL_COMBO_FIRMWARE_VERSION:
            return readField (Reg::version, value, [] (juce::uint16 reg) { return (int) reg; });

        // The serial number is the high word shifted 16 left, ORed with the low word: high 0x0001
        // and low 0x0002 give 0x00010002, which is 65538.
        case QEL_COMBO_REGISTER_1_2:
        {
            juce::uint16 high = 0, low = 0;
            // The low register is read only after the high one succeeds; either failure returns an
            // error and leaves value at 0.
            if (! readRegister (Reg::serialNumberHigh, high) || ! readRegister (Reg::serialNumberLow, low))
                return QEL_ERROR_INVALID_PARAMETER;
            *value = (int) (((juce::uint32) high << 16) | low);
            return QEL_SUCCESS;
        }

        case QEL_COMBO_AUX_OUTPUT:
            // All bits above auxOutputShift are returned, unmasked; aux input shares this register
            // in its low bits.
            return readField (Reg::aux, value, [] (juce::uint16 reg) { return reg >> Reg::auxOutputShift; });

        case QEL_COMBO_AUX_INPUT:
            return readField (Reg::aux, value, [] (juce::uint16 reg) { return reg & Reg::auxInputMask; });

        case QEL_COMBO_DC5V_POWER_ENABLED:
            // Five-volt flag, variable-supply flag and target millivolts share one register; each
            // flag reads as 0 or 1.
            return readField (Reg::dcPower, value, [] (juce::uint16 reg) { return (reg & Reg::fiveVoltBit) != 0 ? 1 : 0; });

        case QEL_COMBO_VARIABLE_DC_POWER_ENABLED:
            return readField (Reg::dcPower, value, [] (juce::uint16 reg) { return (reg & Reg::variableSupplyBit) != 0 ? 1 : 0; });

        case QEL_COMBO_TARGET_MILLIVOLTS:
            return readField (Reg::dcPower, value, [] (juce::uint16 reg) { return reg & Reg::millivoltMask; });

        case QEL_COMBO_MEASURED_MILLIVOLTS:
            // Measured voltage uses the same millivolt mask as the target, but from a different
            // register.
            return readField (Reg::measuredVoltage, value, [] (juce::uint16 reg) { return reg & Reg::millivoltMask; });

        case QEL_COMBO_DC_CURRENT_RANGE:
            return readField (Reg::overCurrent, value, [] (juce::uint16 reg) { return Reg::getRangeIndex (reg); });

        case QEL_COMBO_OVER_CURRENT_DETECTED:
            // Returns the masked bit itself, not 1, so a set flag reads as that bit's value,
            // unlike the power flags above.
            return readField (Reg::status, value, [] (juce::uint16 reg) { return reg & Reg::overCurrentBit; });

        default:
            return QEL_ERROR_INVALID_PARAMETER;
    }
}

// Takes a capture-free lambda as a plain function pointer; value is written only after a
// successful read, so on failure it keeps the caller's zero.
int ComboModuleAPI::readField (int registerNumber, int* value, int (*field) (juce::uint16 reg))
{
    juce::uint16 reg = 0;

    if (! readRegister (registerNumber, reg))
        return QEL_ERROR_INVALID_PARAMETER;

    *value = field (reg);
    return QEL_SUCCESS;
}

// Bits outside mask are dropped from both sides: mask 0x00F0, old 0x1234 and bits 0x0AB0 give
// 0x1204 | 0x00B0 = 0x12B4. The module is marked changed only when the change succeeded.
int ComboModuleAPI::updateRegister (int registerNumber, juce::uint16 mask, juce::uint16 bits)
{
    if (! changeRegister (registerNumber, [mask, bits] (juce::uint16 reg) { return (juce::uint16) ((reg & ~mask) | (bits & mask)); }))
        return QEL_ERROR_INVALID_PARAMETER;

    markChanged();
    return QEL_SUCCESS;
}

// Replaces the whole register without reading it, for fields where the written value alone
// matters.
int ComboModuleAPI::writeChanged (int registerNumber, juce::uint16 value)
{
    if (! writeRegister (registerNumber, value))
        return QEL_ERROR_INVALID_PARAMETER;

    markChanged();
    return QEL_SUCCESS;
}

int ComboModuleAPI::setIntParameter (int id, int value)
{
    switch (id)
    {
        case QEL_COMBO_AUX_OUTPUT:
            // Only the low 8 bits of value are kept before shifting, and updateRegister then clips
            // the result to auxOutputMask.
            return updateRegister (Reg::aux, Reg::auxOutputMask, (juce::uint16) ((value & 0xFF) << Reg::auxOutputShift));

        case QEL_COMBO_DC5V_POWER_ENABLED:
            // Only bit 0 of value counts: 2 turns the supply off, 3 turns it on.
            return updateRegister (Reg::dcPower, Reg::fiveVoltBit, (value & 1) != 0 ? Reg::fiveVoltBit : 0);

        case QEL_COMBO_VARIABLE_DC_POWER_ENABLED:
            return updateRegister (Reg::dcPower, Reg::variableSupplyBit, (value & 1) != 0 ? Reg::variableSupplyBit : 0);

        case QEL_COMBO_TARGET_MILLIVOLTS:
            // Out-of-range millivolts are clamped to the minimum or maximum rather than refused,
            // then masked to the millivolt field.
            return updateRegister (Reg::dcPower, Reg::millivoltMask,
                                   (juce::uint16) juce::jlimit (Reg::minimumMillivolts, Reg::maximumMillivolts, value));

        case QEL_COMBO_DC_CURRENT_RANGE:
            // Only the low four bits of value are kept, so 17 selects range 1.
            return updateRegister (Reg::overCurrent, Reg::rangeMask, (juce::uint16) ((value & 0x0F) << Reg::rangeShift));

        case QEL_COMBO_OVER_CURRENT_DETECTED:
            // Writing 0 clears the over-current flag; the value is not used.
            return writeChanged (Reg::status, 0);

        default:
            return QEL_ERROR_INVALID_PARAMETER;
    }
}

// Both values are a step count times the amperes per step of the range currently stored, so the
// range register is read first. The threshold then needs one read and the measured current two.
int ComboModuleAPI::getDoubleParameter (int id, double* value)
{
    *value = 0.0;

    if (id != QEL_COMBO_MEASURED_CURRENT_AMPERES && id != QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES)
        return QEL_ERROR_INVALID_PARAMETER;

    juce::uint16 range = 0;

    if (! readRegister (Reg::overCurrent, range))
        return QEL_ERROR_INVALID_PARAMETER;

    const double step = Reg::getAmperesPerStep (Reg::getRangeIndex (range));

    if (id == QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES)
    {
        *value = (range & Reg::thresholdStepsMask) * step;
        return QEL_SUCCESS;
    }

    juce::uint16 current = 0;

    // The measured current steps sit in the status register, alongside the over-current flag.
    if (! readRegister (Reg::status, current))
        return QEL_ERROR_INVALID_PARAMETER;

    *value = (current & Reg::currentStepsMask) * step;
    return QEL_SUCCESS;
}

int ComboModuleAPI::setDoubleParameter (int id, double value)
{
    // Only the threshold can be set; NaN, infinity and negative amperes are refused before the
    // register is touched.
    if (id != QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES)
        return QEL_ERROR_INVALID_PARAMETER;

    if (! std::isfinite (value) || value < 0.0)
        return QEL_ERROR_INVALID_PARAMETER;

    // The steps depend on the range held in the same register: both are taken in one step.
    const auto withThreshold = [value] (juce::uint16 range) {
        // Converts amperes with the step of the range already stored; a later range change keeps
        // the step count, so the threshold in amperes then follows the new step.
        const auto steps = (juce::uint16) Reg::thresholdToSteps (value, Reg::getAmperesPerStep (Reg::getRangeIndex (range)));
        // Keeps only the range bits of the old value; every other bit comes from the new step
        // count.
        return (juce::uint16) ((range & Reg::rangeMask) | steps);
    };

    // The range is read and the threshold written within one changeRegister call, not as a
    // separate read and write.
    if (! changeRegister (Reg::overCurrent, withThreshold))
        return QEL_ERROR_INVALID_PARAMETER;

    markChanged();
    return QEL_SUCCESS;
}
