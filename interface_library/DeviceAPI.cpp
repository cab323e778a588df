/*
 * Serves the unit-wide clock source parameter. Reads and writes go through the unit, and a
 * successful set tells the notifier so that the broadcast waits for the unit to settle.
 */
#include "DeviceAPI.h"

#include "ControlChangeNotifier.h"
#include "ZelkQELInterface.h"

DeviceAPI::DeviceAPI (QELXUInterface::Ptr unitToUse, juce::String* lastErrorText, ControlChangeNotifier* changeNotifier)
    : unit (std::move (unitToUse)), lastError (lastErrorText), notifier (changeNotifier)
{
}

int DeviceAPI::getIntParameter (int id, int* value)
{
    *value = 0;

    if (id != QEL_DEVICE_CLOCK_SOURCE)
        return QEL_ERROR_INVALID_PARAMETER;

    if (unit == nullptr)
        return QEL_ERROR_NO_DEVICE;

    juce::uint8 source = 0;

    if (unit->getClockSource (source).failed())
        return QEL_ERROR_INVALID_PARAMETER;

    // A reported source outside the known range still returns success, but the value stays 0.
    if (source >= QEL_CLOCK_SOURCE_INTERNAL && source <= QEL_CLOCK_SOURCE_TDM_SLOT1)
        *value = source;

    return QEL_SUCCESS;
}

int DeviceAPI::setIntParameter (int id, int value)
{
    // The id and range are checked before the unit, so a bad request gets the parameter error even
    // when there is no unit.
    if (id != QEL_DEVICE_CLOCK_SOURCE || value < QEL_CLOCK_SOURCE_INTERNAL || value > QEL_CLOCK_SOURCE_TDM_SLOT1)
        return QEL_ERROR_INVALID_PARAMETER;

    if (unit == nullptr)
        return QEL_ERROR_NO_DEVICE;

    // Units before generation 3 have only the internal clock: nothing is sent, yet it succeeds.
    if (unit->setClockSource ((juce::uint8) value).failed())
        return QEL_ERROR_REQUEST_FAILED;

    // This runs only after a successful set and sets the broadcast delay to the clock-change
    // pause.
    notifier->clockSourceChanged();
    return QEL_SUCCESS;
}
