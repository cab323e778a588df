/*
 * Keeps copies of the QEL-T control and FSYNC format registers, read once on first use. Settings
 * change only the copies and note which bits they touched. writeBack then merges just those bits
 * into the registers' present values. This happens when the context is released, or in the
 * destructor if that step was skipped, and the control register is written first.
 */
#include "TModuleAPI.h"

#include "TDMRegisters.h"
#include "ZelkQELInterface.h"

namespace
{
using Reg = TDMRegisters;

/** The one-bit field of the control register that a parameter names, or null. */
const Reg::Field* flagOf (int id)
{
    // These five ids each name a one-bit field of the control register, read and set without any
    // value check.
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

/** Sets a field of a register copy and notes its bits among the fields set. */
void setField (juce::uint16& reg, juce::uint16& fieldsSet, const Reg::Field& field, int value)
{
    // The mask is accumulated, so setting two fields in turn marks the bits of both for the merge.
    reg = field.with (reg, value);
    fieldsSet = (juce::uint16) (fieldsSet | field.getMask());
}

/** What a register becomes when the fields set in a copy are merged into its present value. */
std::function<juce::uint16 (juce::uint16)> mergeFields (juce::uint16 copy, juce::uint16 fieldsSet)
{
    // Bits outside fieldsSet keep the unit's present value. With present 0x00F0, copy 0x000F and
    // fieldsSet 0x0003, the result is 0x00F3.
    return [copy, fieldsSet] (juce::uint16 present) { return (juce::uint16) ((present & ~fieldsSet) | (copy & fieldsSet)); };
}
}

TModuleAPI::TModuleAPI (QELXUInterface::Ptr unitToUse, juce::String* lastErrorText, int slotIndex, bool* changedFlag)
    : ModuleAPI (std::move (unitToUse), lastErrorText, slotIndex, changedFlag)
{
}

// After an earlier writeBack this writes nothing, because that call cleared dirty.
TModuleAPI::~TModuleAPI()
{
    // A context released at unloading has no one to tell of a failure.
    writeBack();
}

juce::String TModuleAPI::writeBack()
{
    if (! dirty || ! loaded)
        return {};

    // Dirty is cleared before the writes, so a failed write is not tried again by the destructor.
    dirty = false;
    auto result = unit->updateModuleRegister (slot, Reg::control, mergeFields (controlRegister, controlFieldsSet));
    // The FSYNC format register is written only when the control register write succeeded.
    if (result.wasOk())
        result = unit->updateModuleRegister (slot, Reg::fsyncFormat, mergeFields (fsyncFormatRegister, fsyncFormatFieldsSet));
    // The error message is empty when both writes succeeded.
    return result.getErrorMessage();
}

int TModuleAPI::loadRegisters()
{
    if (loaded)
        return QEL_SUCCESS;

    juce::uint16 control = 0, fsync = 0;

    // Both registers are read before either copy is set, so a failed second read leaves loaded
    // false and the next call reads both again.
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

    // Even the version read needs both registers loaded first, and a failed load returns -7.
    if (auto loadResult = loadRegisters(); loadResult != QEL_SUCCESS)
        return loadResult;

    switch (id)
    {
        case QEL_TDM_VERSION:
        {
            // The version is read from the unit on every call rather than kept.
            juce::uint16 version = 0;

            if (! readRegister (Reg::version, version))
                return QEL_ERROR_REQUEST_FAILED;

            *value = version;
            return QEL_SUCCESS;
        }

        case QEL_TDM_BITS_PER_WORD:
            // Any word-length code other than the 24 and 32 ones is reported as an invalid
            // parameter.
            switch (Reg::wordLength.get (controlRegister))
            {
                case Reg::wordLength24: *value = 24; return QEL_SUCCESS;
                case Reg::wordLength32: *value = 32; return QEL_SUCCESS;
                default: return QEL_ERROR_INVALID_PARAMETER;
            }

        case QEL_TDM_BITS_PER_FRAME:
        {
            // Code 0 has no frame length. Other codes shift 32 left, so 1 reads as 64 and 3 as
            // 256.
            const int code = Reg::frameLength.get (controlRegister);

            if (code == 0)
                return QEL_ERROR_INVALID_PARAMETER;

            *value = 32 << code;
            return QEL_SUCCESS;
        }

        case QEL_TDM_SHIFT_BIT_COUNT:
        {
            // A count field of 0 reads as the minimum shift count rather than 0.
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
            // Ids not listed above are looked up among the one-bit flags before being rejected.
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
    // Setting needs loaded copies so that unchanged fields keep the unit's values in the copy.
    if (auto loadResult = loadRegisters(); loadResult != QEL_SUCCESS)
        return loadResult;

    switch (id)
    {
        case QEL_TDM_BITS_PER_WORD:
            if (value != 24 && value != 32)
                return QEL_ERROR_INVALID_VALUE;

            // Only 24 and 32 are accepted; any other width returns the invalid-value error with
            // nothing changed.
            setField (controlRegister, controlFieldsSet, Reg::wordLength, value == 24 ? Reg::wordLength24 : Reg::wordLength32);
            break;

        case QEL_TDM_BITS_PER_FRAME:
            if (value != 64 && value != 128 && value != 256)
                return QEL_ERROR_INVALID_VALUE;

            // Only 64, 128 and 256 are accepted, each mapped to its frame-length code.
            setField (controlRegister, controlFieldsSet, Reg::frameLength, value == 64 ? Reg::frameLength64 : (value == 128 ? Reg::frameLength128 : Reg::frameLength256));
            break;

        case QEL_TDM_SHIFT_BIT_COUNT:
            // The shift count, FSYNC position and width are stored as given.
            setField (controlRegister, controlFieldsSet, Reg::shiftCount, value);
            break;

        case QEL_TDM_FSYNC_POSITION:
            setField (fsyncFormatRegister, fsyncFormatFieldsSet, Reg::fsyncPosition, value);
            break;

        case QEL_TDM_FSYNC_WIDTH:
            setField (fsyncFormatRegister, fsyncFormatFieldsSet, Reg::fsyncWidth, value);
            break;

        default:
            if (const auto* flag = flagOf (id))
            {
                setField (controlRegister, controlFieldsSet, *flag, value);
                break;
            }

            return QEL_ERROR_INVALID_PARAMETER;
    }

    // Nothing is sent to the unit here. Dirty holds the copies for writeBack, and markChanged sets
    // the shared flag so the context broadcasts on release.
    dirty = true;
    markChanged();
    return QEL_SUCCESS;
}
