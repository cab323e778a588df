#include "ComboModuleAPI.h"

#include "ZelkQELInterface.h"

#include <cmath>

namespace
{
constexpr int versionRegister = 0;
constexpr int valueHighRegister = 1;
constexpr int valueLowRegister = 2;
constexpr int auxRegister = 3;
constexpr int powerRegister = 4;
constexpr int measuredVoltageRegister = 5;
constexpr int currentRangeRegister = 6;
constexpr int currentRegister = 7;

constexpr juce::uint16 fiveVoltBit = 0x8000;
constexpr juce::uint16 variableSupplyBit = 0x4000;
constexpr juce::uint16 millivoltMask = 0x1FFF;
constexpr juce::uint16 stepsMask = 0x0FFF;
constexpr juce::uint16 overCurrentBit = 0x8000;

constexpr int minimumMillivolts = 600;
constexpr int maximumMillivolts = 5000;

int rangeIndexOf (juce::uint16 rangeRegister) { return rangeRegister >> 12; }
}

ComboModuleAPI::ComboModuleAPI (QELXUInterface::Ptr unitToUse, juce::String* lastErrorText, int slotIndex, bool* changedFlag)
    : ModuleAPI (std::move (unitToUse), lastErrorText, slotIndex, changedFlag)
{
}

double ComboModuleAPI::getAmperesPerStep (int rangeIndex) noexcept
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

int ComboModuleAPI::thresholdToSteps (double amperes, double amperesPerStep) noexcept
{
    if (amperesPerStep <= 0.0)
        return maximumThresholdSteps;

    // Nearest step, so that a value read back (steps x step) gives the same steps again.
    const double steps = std::round (amperes / amperesPerStep);
    return steps >= maximumThresholdSteps ? maximumThresholdSteps : (int) steps;
}

int ComboModuleAPI::getIntParameter (int id, int* value)
{
    *value = 0;

    switch (id)
    {
        case QEL_COMBO_FIRMWARE_VERSION:
            return readField (versionRegister, value, [] (juce::uint16 reg) { return (int) reg; });

        case QEL_COMBO_REGISTER_1_2:
        {
            juce::uint16 high = 0, low = 0;
            if (! readRegister (valueHighRegister, high) || ! readRegister (valueLowRegister, low))
                return QEL_ERROR_INVALID_PARAMETER;
            *value = (int) (((juce::uint32) high << 16) | low);
            return QEL_SUCCESS;
        }

        case QEL_COMBO_AUX_OUTPUT:
            return readField (auxRegister, value, [] (juce::uint16 reg) { return reg >> 8; });

        case QEL_COMBO_AUX_INPUT:
            return readField (auxRegister, value, [] (juce::uint16 reg) { return reg & 0xFF; });

        case QEL_COMBO_DC5V_POWER_ENABLED:
            return readField (powerRegister, value, [] (juce::uint16 reg) { return (reg & fiveVoltBit) != 0 ? 1 : 0; });

        case QEL_COMBO_VARIABLE_DC_POWER_ENABLED:
            return readField (powerRegister, value, [] (juce::uint16 reg) { return (reg & variableSupplyBit) != 0 ? 1 : 0; });

        case QEL_COMBO_TARGET_MILLIVOLTS:
            return readField (powerRegister, value, [] (juce::uint16 reg) { return reg & millivoltMask; });

        case QEL_COMBO_MEASURED_MILLIVOLTS:
            return readField (measuredVoltageRegister, value, [] (juce::uint16 reg) { return reg & millivoltMask; });

        case QEL_COMBO_DC_CURRENT_RANGE:
            return readField (currentRangeRegister, value, [] (juce::uint16 reg) { return rangeIndexOf (reg); });

        case QEL_COMBO_OVER_CURRENT_DETECTED:
            return readField (currentRegister, value, [] (juce::uint16 reg) { return reg & overCurrentBit; });

        default:
            return QEL_ERROR_INVALID_PARAMETER;
    }
}

int ComboModuleAPI::readField (int registerNumber, int* value, int (*field) (juce::uint16 reg))
{
    juce::uint16 reg = 0;

    if (! readRegister (registerNumber, reg))
        return QEL_ERROR_INVALID_PARAMETER;

    *value = field (reg);
    return QEL_SUCCESS;
}

int ComboModuleAPI::updateRegister (int registerNumber, juce::uint16 mask, juce::uint16 bits)
{
    juce::uint16 reg = 0;

    if (! readRegister (registerNumber, reg))
        return QEL_ERROR_INVALID_PARAMETER;

    return writeChanged (registerNumber, (juce::uint16) ((reg & ~mask) | (bits & mask)));
}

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
            return updateRegister (auxRegister, 0xFF00, (juce::uint16) ((value & 0xFF) << 8));

        case QEL_COMBO_DC5V_POWER_ENABLED:
            return updateRegister (powerRegister, fiveVoltBit, (value & 1) != 0 ? fiveVoltBit : 0);

        case QEL_COMBO_VARIABLE_DC_POWER_ENABLED:
            return updateRegister (powerRegister, variableSupplyBit, (value & 1) != 0 ? variableSupplyBit : 0);

        case QEL_COMBO_TARGET_MILLIVOLTS:
            return updateRegister (powerRegister, millivoltMask,
                                   (juce::uint16) juce::jlimit (minimumMillivolts, maximumMillivolts, value));

        case QEL_COMBO_DC_CURRENT_RANGE:
            return updateRegister (currentRangeRegister, 0xF000, (juce::uint16) ((value & 0x0F) << 12));

        case QEL_COMBO_OVER_CURRENT_DETECTED:
            // Writing 0 clears the over-current flag; the value is not used.
            return writeChanged (currentRegister, 0);

        default:
            return QEL_ERROR_INVALID_PARAMETER;
    }
}

int ComboModuleAPI::getDoubleParameter (int id, double* value)
{
    *value = 0.0;

    if (id != QEL_COMBO_MEASURED_CURRENT_AMPERES && id != QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES)
        return QEL_ERROR_INVALID_PARAMETER;

    juce::uint16 range = 0;

    if (! readRegister (currentRangeRegister, range))
        return QEL_ERROR_INVALID_PARAMETER;

    const double step = getAmperesPerStep (rangeIndexOf (range));

    if (id == QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES)
    {
        *value = (range & stepsMask) * step;
        return QEL_SUCCESS;
    }

    juce::uint16 current = 0;

    if (! readRegister (currentRegister, current))
        return QEL_ERROR_INVALID_PARAMETER;

    *value = (current & stepsMask) * step;
    return QEL_SUCCESS;
}

int ComboModuleAPI::setDoubleParameter (int id, double value)
{
    if (id != QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES)
        return QEL_ERROR_INVALID_PARAMETER;

    if (! std::isfinite (value) || value < 0.0)
        return QEL_ERROR_INVALID_PARAMETER;

    juce::uint16 range = 0;

    if (! readRegister (currentRangeRegister, range))
        return QEL_ERROR_INVALID_PARAMETER;

    const auto steps = (juce::uint16) thresholdToSteps (value, getAmperesPerStep (rangeIndexOf (range)));

    return writeChanged (currentRangeRegister, (juce::uint16) ((range & 0xF000) | steps));
}
