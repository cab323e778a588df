/*
 * Chooses the parameter class for each module slot from its type code. It also gives every class
 * the base behaviour: reads and writes of the slot's registers through the unit, and answering
 * every parameter with not supported.
 */
#include "ModuleAPI.h"

#include "AnalogModuleAPI.h"
#include "BluetoothModuleAPI.h"
#include "ComboModuleAPI.h"
#include "HeadphoneModuleAPI.h"
#include "TModuleAPI.h"
#include "ZelkQELInterface.h"

ModuleAPI::ModuleAPI (QELXUInterface::Ptr unitToUse, juce::String* lastErrorText, int slotIndex, bool* changedFlag)
    : unit (std::move (unitToUse)), lastError (lastErrorText), slot (slotIndex), changed (changedFlag)
{
    // Every object needs a unit and the shared changed flag, because markChanged writes through
    // that pointer without a check.
    jassert (unit != nullptr && changed != nullptr);
}

ModuleAPI::~ModuleAPI() = default;

// These defaults let unknown and empty slots return -9 for every parameter instead of failing.
int ModuleAPI::getIntParameter (int, int*) { return QEL_ERROR_NOT_SUPPORTED; }
int ModuleAPI::setIntParameter (int, int) { return QEL_ERROR_NOT_SUPPORTED; }
int ModuleAPI::getDoubleParameter (int, double*) { return QEL_ERROR_NOT_SUPPORTED; }
int ModuleAPI::setDoubleParameter (int, double) { return QEL_ERROR_NOT_SUPPORTED; }
int ModuleAPI::getOutputChannelIntParameter (int, int, int*) { return QEL_ERROR_NOT_SUPPORTED; }
int ModuleAPI::setOutputChannelIntParameter (int, int, int) { return QEL_ERROR_NOT_SUPPORTED; }

bool ModuleAPI::readRegister (int registerNumber, juce::uint16& value)
{
    // Each request names this object's slot, and a failed Result becomes false.
    return unit->getModuleRegister (slot, registerNumber, value).wasOk();
}

bool ModuleAPI::writeRegister (int registerNumber, juce::uint16 value)
{
    return unit->setModuleRegister (slot, registerNumber, value).wasOk();
}

bool ModuleAPI::changeRegister (int registerNumber, const std::function<juce::uint16 (juce::uint16)>& change)
{
    // The read-modify-write is handed to the unit as one step, so the change function receives the
    // register's present value.
    return unit->updateModuleRegister (slot, registerNumber, change).wasOk();
}

std::unique_ptr<ModuleAPI> ModuleAPI::create (int moduleCode, QELXUInterface::Ptr unit,
                                              juce::String* lastError, int slot, bool* changed)
{
    // Only the low 8 bits choose the class, so a code of 0x1234 is handled as 0x34.
    const int code = moduleCode & 0xFF;

    switch (code)
    {
        // All analog variants share one class, and the exact code is passed on to it.
        case qelAModuleCode:
        case qelSModuleCode:
        case qelLModuleCode:
        case qelAv3ModuleCode:
        case qelSv2ModuleCode:
        case qelLv2ModuleCode:
            return std::make_unique<AnalogModuleAPI> (code, std::move (unit), lastError, slot, changed);

        case qelTv2ModuleCode:
        case qelTv3ModuleCode:
            return std::make_unique<TModuleAPI> (std::move (unit), lastError, slot, changed);

        case qelCModuleCode:
            return std::make_unique<ComboModuleAPI> (std::move (unit), lastError, slot, changed);

        case qelHModuleCode:
            return std::make_unique<HeadphoneModuleAPI> (std::move (unit), lastError, slot, changed);

        case qelBModuleCode:
            return std::make_unique<BluetoothModuleAPI> (std::move (unit), lastError, slot, changed);

        default:
            // Unknown codes get the base object, whose operations all answer -9.
            return std::make_unique<ModuleAPI> (std::move (unit), lastError, slot, changed);
    }
}
