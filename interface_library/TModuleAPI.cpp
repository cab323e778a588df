#include "TModuleAPI.h"

#include "ZelkQELInterface.h"

namespace
{
constexpr int versionRegister = 0;
constexpr int controlRegisterNumber = 1;
constexpr int fsyncFormatRegisterNumber = 2;

/** A one-bit field of the control register. */
int bitOf (int id)
{
    switch (id)
    {
        case QEL_TDM_PHASE_DELAY: return 4;
        case QEL_TDM_SCLK_POLARITY: return 5;
        case QEL_TDM_SHIFT_ENABLE: return 7;
        case QEL_TDM_CLOCK_SINK: return 9;
        case QEL_TDM_LOGIC_LEVEL_TOGGLE: return 15;
        default: return -1;
    }
}

juce::uint16 withField (juce::uint16 reg, int shift, int width, int field)
{
    const auto mask = (juce::uint16) (((1 << width) - 1) << shift);
    return (juce::uint16) ((reg & ~mask) | ((field << shift) & mask));
}
}

TModuleAPI::TModuleAPI (QELXUInterface::Ptr unitToUse, juce::String* lastErrorText, int slotIndex, bool* changedFlag)
    : ModuleAPI (std::move (unitToUse), lastErrorText, slotIndex, changedFlag)
{
}

TModuleAPI::~TModuleAPI()
{
    // Failures here cannot be reported: the context is going away.
    if (dirty && loaded && writeRegister (controlRegisterNumber, controlRegister))
        writeRegister (fsyncFormatRegisterNumber, fsyncFormatRegister);
}

int TModuleAPI::loadRegisters()
{
    if (loaded)
        return QEL_SUCCESS;

    juce::uint16 control = 0, fsync = 0;

    if (! readRegister (controlRegisterNumber, control) || ! readRegister (fsyncFormatRegisterNumber, fsync))
        return QEL_ERROR_REQUEST_FAILED;

    controlRegister = control;
    fsyncFormatRegister = fsync;
    loaded = true;
    return QEL_SUCCESS;
}

int TModuleAPI::getIntParameter (int id, int* value)
{
    *value = 0;

    if (auto loadResult = loadRegisters(); loadResult != QEL_SUCCESS)
        return loadResult;

    switch (id)
    {
        case QEL_TDM_VERSION:
        {
            juce::uint16 version = 0;

            if (! readRegister (versionRegister, version))
                return QEL_ERROR_REQUEST_FAILED;

            *value = version;
            return QEL_SUCCESS;
        }

        case QEL_TDM_BITS_PER_WORD:
            switch (controlRegister & 3)
            {
                case 2: *value = 24; return QEL_SUCCESS;
                case 3: *value = 32; return QEL_SUCCESS;
                default: return QEL_ERROR_INVALID_PARAMETER;
            }

        case QEL_TDM_BITS_PER_FRAME:
        {
            const int code = (controlRegister >> 2) & 3;

            if (code == 0)
                return QEL_ERROR_INVALID_PARAMETER;

            *value = 32 << code;
            return QEL_SUCCESS;
        }

        case QEL_TDM_SHIFT_BIT_COUNT:
        {
            const int count = (controlRegister >> 12) & 7;
            *value = count == 0 ? 1 : count;
            return QEL_SUCCESS;
        }

        case QEL_TDM_FSYNC_POSITION:
            *value = fsyncFormatRegister & 0xFF;
            return QEL_SUCCESS;

        case QEL_TDM_FSYNC_WIDTH:
            *value = fsyncFormatRegister >> 8;
            return QEL_SUCCESS;

        default:
            if (const int bit = bitOf (id); bit >= 0)
            {
                *value = (controlRegister >> bit) & 1;
                return QEL_SUCCESS;
            }

            return QEL_ERROR_INVALID_PARAMETER;
    }
}

int TModuleAPI::setIntParameter (int id, int value)
{
    if (auto loadResult = loadRegisters(); loadResult != QEL_SUCCESS)
        return loadResult;

    switch (id)
    {
        case QEL_TDM_BITS_PER_WORD:
            if (value != 24 && value != 32)
                return QEL_ERROR_INVALID_VALUE;

            controlRegister = withField (controlRegister, 0, 2, value == 24 ? 2 : 3);
            break;

        case QEL_TDM_BITS_PER_FRAME:
            if (value != 64 && value != 128 && value != 256)
                return QEL_ERROR_INVALID_VALUE;

            controlRegister = withField (controlRegister, 2, 2, value == 64 ? 1 : (value == 128 ? 2 : 3));
            break;

        case QEL_TDM_SHIFT_BIT_COUNT:
            controlRegister = withField (controlRegister, 12, 3, value & 7);
            break;

        case QEL_TDM_FSYNC_POSITION:
            fsyncFormatRegister = withField (fsyncFormatRegister, 0, 8, value & 0xFF);
            break;

        case QEL_TDM_FSYNC_WIDTH:
            fsyncFormatRegister = withField (fsyncFormatRegister, 8, 8, value & 0xFF);
            break;

        default:
            if (const int bit = bitOf (id); bit >= 0)
            {
                controlRegister = withField (controlRegister, bit, 1, value & 1);
                break;
            }

            return QEL_ERROR_INVALID_PARAMETER;
    }

    dirty = true;
    markChanged();
    return QEL_SUCCESS;
}
