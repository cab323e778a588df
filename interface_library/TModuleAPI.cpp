#include "TModuleAPI.h"

#include "TDMRegisters.h"
#include "ZelkQELInterface.h"

namespace
{
using Reg = TDMRegisters;

/** The one-bit field of the control register that a parameter names, or null. */
const Reg::Field* flagOf (int id)
{
    switch (id)
    {
        case QEL_TDM_PHASE_DELAY: return &Reg::phaseDelay;
        case QEL_TDM_SCLK_POLARITY: return &Reg::sclkPolarity;
        case QEL_TDM_SHIFT_ENABLE: return &Reg::shiftEnable;
        case QEL_TDM_CLOCK_SINK: return &Reg::clockSink;
        case QEL_TDM_LOGIC_LEVEL_TOGGLE: return &Reg::logicLevel;
        default: return nullptr;
    }
}
}

TModuleAPI::TModuleAPI (QELXUInterface::Ptr unitToUse, juce::String* lastErrorText, int slotIndex, bool* changedFlag)
    : ModuleAPI (std::move (unitToUse), lastErrorText, slotIndex, changedFlag)
{
}

TModuleAPI::~TModuleAPI()
{
    // Failures here cannot be reported: the context is going away.
    if (dirty && loaded && writeRegister (Reg::control, controlRegister))
        writeRegister (Reg::fsyncFormat, fsyncFormatRegister);
}

int TModuleAPI::loadRegisters()
{
    if (loaded)
        return QEL_SUCCESS;

    juce::uint16 control = 0, fsync = 0;

    if (! readRegister (Reg::control, control) || ! readRegister (Reg::fsyncFormat, fsync))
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

            if (! readRegister (Reg::version, version))
                return QEL_ERROR_REQUEST_FAILED;

            *value = version;
            return QEL_SUCCESS;
        }

        case QEL_TDM_BITS_PER_WORD:
            switch (Reg::wordLength.get (controlRegister))
            {
                case Reg::wordLength24: *value = 24; return QEL_SUCCESS;
                case Reg::wordLength32: *value = 32; return QEL_SUCCESS;
                default: return QEL_ERROR_INVALID_PARAMETER;
            }

        case QEL_TDM_BITS_PER_FRAME:
        {
            const int code = Reg::frameLength.get (controlRegister);

            if (code == 0)
                return QEL_ERROR_INVALID_PARAMETER;

            *value = 32 << code;
            return QEL_SUCCESS;
        }

        case QEL_TDM_SHIFT_BIT_COUNT:
        {
            const int count = Reg::shiftCount.get (controlRegister);
            *value = count == 0 ? Reg::minimumShiftCount : count;
            return QEL_SUCCESS;
        }

        case QEL_TDM_FSYNC_POSITION:
            *value = Reg::fsyncPosition.get (fsyncFormatRegister);
            return QEL_SUCCESS;

        case QEL_TDM_FSYNC_WIDTH:
            *value = Reg::fsyncWidth.get (fsyncFormatRegister);
            return QEL_SUCCESS;

        default:
            if (const auto* flag = flagOf (id))
            {
                *value = flag->get (controlRegister);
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

            controlRegister = Reg::wordLength.with (controlRegister, value == 24 ? Reg::wordLength24 : Reg::wordLength32);
            break;

        case QEL_TDM_BITS_PER_FRAME:
            if (value != 64 && value != 128 && value != 256)
                return QEL_ERROR_INVALID_VALUE;

            controlRegister = Reg::frameLength.with (
                controlRegister,
                value == 64 ? Reg::frameLength64 : (value == 128 ? Reg::frameLength128 : Reg::frameLength256));
            break;

        case QEL_TDM_SHIFT_BIT_COUNT:
            controlRegister = Reg::shiftCount.with (controlRegister, value);
            break;

        case QEL_TDM_FSYNC_POSITION:
            fsyncFormatRegister = Reg::fsyncPosition.with (fsyncFormatRegister, value);
            break;

        case QEL_TDM_FSYNC_WIDTH:
            fsyncFormatRegister = Reg::fsyncWidth.with (fsyncFormatRegister, value);
            break;

        default:
            if (const auto* flag = flagOf (id))
            {
                controlRegister = flag->with (controlRegister, value);
                break;
            }

            return QEL_ERROR_INVALID_PARAMETER;
    }

    dirty = true;
    markChanged();
    return QEL_SUCCESS;
}
