/*
 * Maps the QEL-H headphone monitor select onto the unit's per-slot monitor mode. Everything else
 * is handled by the analog module base.
 */
#include "HeadphoneModuleAPI.h"

#include "ZelkQELInterface.h"

HeadphoneModuleAPI::HeadphoneModuleAPI (QELXUInterface::Ptr unitToUse, juce::String* lastErrorText, int slotIndex, bool* changedFlag)
    : AnalogModuleAPI (qelHModuleCode, std::move (unitToUse), lastErrorText, slotIndex, changedFlag)
{
}

int HeadphoneModuleAPI::getIntParameter (int id, int* value)
{
    *value = 0;

    if (id != QEL_HEADPHONE_MONITOR_SELECT)
        return QEL_ERROR_INVALID_PARAMETER;

    int mode = 0;

    // Every mode other than 1 reads as 2, so the caller only ever sees 1 or 2.
    if (unit->getHeadphoneMonitor (slot, mode).failed())
        return QEL_ERROR_INVALID_PARAMETER;

    *value = mode == 1 ? 1 : 2;
    return QEL_SUCCESS;
}

int HeadphoneModuleAPI::setIntParameter (int id, int value)
{
    if (id != QEL_HEADPHONE_MONITOR_SELECT)
        return QEL_ERROR_INVALID_PARAMETER;

    // Any value other than 1 selects monitor 2, so 0 or 5 both send 2. The shared change flag is
    // set only after the unit accepted the request.
    if (unit->setHeadphoneMonitor (slot, value == 1 ? 1 : 2).failed())
        return QEL_ERROR_INVALID_PARAMETER;

    markChanged();
    return QEL_SUCCESS;
}
