/*
 * Records the unit, slot and module kind an update was offered for, and checks later that they are
 * still there. findMissing first finds the unit as the selected interface, by object or device
 * instance id, telling apart a unit still listed from one gone. For a module target it then
 * compares the kind of module in the slot. The static helpers map a slot's module name to a kind
 * letter and back, and tell when both slots hold the same kind.
 */
#include "UpdateTarget.h"

#include <QELXUInterfaces.h>

UpdateTarget::UpdateTarget (QELXUInterfaces& list, QELXUInterface::Ptr u, int s, char kind)
    : interfaces (&list),
      unit (std::move (u)),
      unitId (unit != nullptr ? unit->getDeviceInstanceId() : juce::String()),
      slot (s),
      moduleKind (kind)
{
}

juce::String UpdateTarget::findMissing() const
{
    if (interfaces == nullptr)
        return {};

    // The same unit plugged in again is a new object with the same id.
    const auto isTheUnit = [this] (const QELXUInterface::Ptr& candidate) {
        return candidate != nullptr && (candidate == unit || (unitId.isNotEmpty() && candidate->getDeviceInstanceId() == unitId));
    };

    const auto selected = interfaces->getSelected();
    if (! isTheUnit (selected))
    {
        for (int i = 0, n = interfaces->getNumInterfaces(); i < n; ++i)
            if (isTheUnit (interfaces->getInterface (i)))
                return "The QEL this update was for is no longer selected.";
        return "The QEL this update was for is no longer connected.";
    }

    // Slot -1, the interface itself, skips the module check.
    if (slot >= 0 && moduleKindIn (*selected, slot) != moduleKind)
        return "The " + kindName (moduleKind) + " module this update was for is no longer in the " + QELModule::getSlotName (slot) + ".";
    return {};
}

char UpdateTarget::moduleKindIn (const QELXUInterface& unit, int slot)
{
    const auto& modules = unit.getModules();
    if (auto* module = modules[slot])
    {
        const auto name = module->getName();
        for (char kind : { comboKind, bluetoothKind, tdmKind })
            if (name == kindName (kind))
                return kind;
    }
    return 0;
}

juce::String UpdateTarget::kindName (char kind)
{
    switch (kind)
    {
        case comboKind: return "QEL-C";
        case bluetoothKind: return "QEL-B";
        case tdmKind: return "QEL-T";
        case interfaceKind: return "QEL interface";
        default: return {};
    }
}

juce::String UpdateTarget::nameWhenTwoOfAKind (const QELXUInterface& unit, int slot)
{
    const char kind = moduleKindIn (unit, slot);
    // Only slots 0 and 1 are compared, each with the other; an unknown kind gives empty even when
    // both slots match.
    if (kind == 0 || moduleKindIn (unit, 1 - slot) != kind)
        return {};
    return QELModule::describeInSlot (kindName (kind), slot);
}
