/*
 * Listens to the session and, on each change, remembers the selected unit's instance id. When it
 * is armed for a unit that went away, or for any next unit, it posts the firmware check once when
 * such a unit is selected.
 */
#include "FirmwareRetry.h"

#include "InterfaceModuleFirmwareThread.h"

#include <QELXUInterfaces.h>
#include <Session.h>

namespace
{
juce::String selectedUnitOf (const QELXUInterfaces& interfaces)
{
    const auto unit = interfaces.getSelected();
    return unit != nullptr ? unit->getDeviceInstanceId() : juce::String();
}
} // namespace

// lastUnit starts as the unit selected at construction, so armIfUnitAway works even before the
// first session change.
FirmwareRetry::FirmwareRetry (Session& s, QELXUInterfaces& list, std::function<void()> checkAgain)
    : session (s), interfaces (list), check (std::move (checkAgain)), lastUnit (selectedUnitOf (list))
{
    session.addChangeListener (this);
}

FirmwareRetry::~FirmwareRetry()
{
    session.removeChangeListener (this);
}

void FirmwareRetry::armIfUnitAway()
{
    // Nothing is armed while a unit is listed, or when no unit was ever seen.
    if (interfaces.getSelected() != nullptr || lastUnit.isEmpty())
        return;

    awaitedUnit = lastUnit;
    juce::Logger::writeToLog ("QELFirmware: checking again once the QEL is back: " + awaitedUnit);
}

void FirmwareRetry::checkTheNextUnit()
{
    anyUnitAwaited = true;
    // Running the callback now means that a unit already listed is checked at once.
    changeListenerCallback (nullptr);
}

void FirmwareRetry::changeListenerCallback (juce::ChangeBroadcaster*)
{
    const auto unit = selectedUnitOf (interfaces);
    if (unit.isEmpty())
        return;
    lastUnit = unit;

    // The unit may come back under another product number, as after a download.
    using Thread = InterfaceModuleFirmwareThread;
    const auto awaitedIsBack = awaitedUnit.isNotEmpty()
                               && Thread::isSameUnit (Thread::splitInstanceId (awaitedUnit), Thread::splitInstanceId (unit));
    if (! awaitedIsBack && ! anyUnitAwaited)
        return;

    juce::Logger::writeToLog ("QELFirmware: checking the QEL now connected: " + unit);
    // Both waits are cleared before posting, so a single return of the unit runs the check only
    // once.
    awaitedUnit.clear();
    anyUnitAwaited = false;
    // The weak reference drops the posted check when this object is destroyed before the check
    // runs.
    juce::WeakReference<FirmwareRetry> self (this);
    juce::MessageManager::callAsync ([self] {
        if (self != nullptr && self->check)
            self->check();
    });
}
