#pragma once

#include <QELXUInterface.h>

class QELXUInterfaces;

/** What an offered firmware update is for: the unit (its device instance id), the target (-1 the
    interface module, else the module slot) and, for a module, the kind of module, by the kind
    letter of the firmware images ('C' QEL-C, 'B' QEL-B, 'T' QEL-T). Kept from the question on,
    so that the answer and the task write nothing once the unit or the module has gone. Any
    thread: a check reads the device list and the unit's module objects, which never change. */
class UpdateTarget
{
public:
    static constexpr char interfaceKind = 'I', comboKind = 'C', bluetoothKind = 'B', tdmKind = 'T';

    /** No target: every check passes. */
    UpdateTarget() = default;
    UpdateTarget (QELXUInterfaces& interfaces, QELXUInterface::Ptr unit, int slot, char moduleKind);

    /** Empty while the unit is the one connected and selected and, for a module, its slot still
        holds a module of the kind; else the message that says what is no longer there. */
    juce::String findMissing() const;

    /** The unit's device instance id, empty for no target. */
    const juce::String& getUnitId() const noexcept { return unitId; }

    /** The kind letter of the module in a slot of the unit: 'C', 'B' or 'T'; 0 for any other
        module or an empty slot. */
    static char moduleKindIn (const QELXUInterface& unit, int slot);
    /** "QEL-C", "QEL-B", "QEL-T"; "QEL interface" for 'I'. */
    static juce::String kindName (char kind);
    /** "QEL-C module in the Outer slot" when both slots of the unit hold a module of the kind
        of the one in `slot`, which a message must then tell apart; else empty. */
    static juce::String nameWhenTwoOfAKind (const QELXUInterface& unit, int slot);

private:
    QELXUInterfaces* interfaces = nullptr;
    QELXUInterface::Ptr unit;
    juce::String unitId;
    int slot = -1;
    char moduleKind = 0;
};
