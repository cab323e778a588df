/*
 * Gives analogue modules fixed answers for output-channel parameters: a read stores 0 when given a
 * pointer, and both read and write return QEL_ERROR_INVALID_PARAMETER.
 */
#include "AnalogModuleAPI.h"

#include "ZelkQELInterface.h"

AnalogModuleAPI::AnalogModuleAPI (int code, QELXUInterface::Ptr unitToUse, juce::String* lastErrorText, int slotIndex, bool* changedFlag)
    : ModuleAPI (std::move (unitToUse), lastErrorText, slotIndex, changedFlag),
      moduleTypeCode (code)
{
}

int AnalogModuleAPI::getOutputChannelIntParameter (int, int, int* value)
{
    if (value != nullptr)
        *value = 0;

    return QEL_ERROR_INVALID_PARAMETER;
}

int AnalogModuleAPI::setOutputChannelIntParameter (int, int, int)
{
    return QEL_ERROR_INVALID_PARAMETER;
}
