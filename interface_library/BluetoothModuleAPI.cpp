/*
 * Refuses every integer parameter whatever the id: a read stores 0 first, then both calls return
 * QEL_ERROR_NOT_SUPPORTED.
 */
#include "BluetoothModuleAPI.h"

#include "ZelkQELInterface.h"

BluetoothModuleAPI::BluetoothModuleAPI (QELXUInterface::Ptr unitToUse, juce::String* lastErrorText, int slotIndex, bool* changedFlag)
    : ModuleAPI (std::move (unitToUse), lastErrorText, slotIndex, changedFlag)
{
}

int BluetoothModuleAPI::getIntParameter (int, int* value)
{
    *value = 0;
    return QEL_ERROR_NOT_SUPPORTED;
}
int BluetoothModuleAPI::setIntParameter (int, int) { return QEL_ERROR_NOT_SUPPORTED; }
