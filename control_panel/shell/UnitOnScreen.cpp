/*
 * Stands between the unit list and the window. On each change of the list it tries to select the
 * chosen unit again, notes whether the unit shown changed, and renames the unit in open dialogs. A
 * timer polls every checkMilliseconds while the chosen unit's return or a refresh waits for the
 * user, and stops once neither does. The constructor asks the list to hold back the chosen unit's
 * return and the destructor releases that hold, so the return happens only through
 * bringChosenUnitBack.
 */
#include "UnitOnScreen.h"

#include "DialogTaskPresenter.h"
#include "FirmwareTask.h"
#include "Session.h"
#include "TaskQueue.h"
#include "UnitNamedDialogs.h"
#include "UserActivity.h"

#include <QELXUInterfaces.h>

UnitOnScreen::UnitOnScreen (QELXUInterfaces& list, TaskQueue& taskQueue) : units (list), queue (taskQueue)
{
    units.holdChosenUnitsReturn (true);
    // The unit shown at the start counts as already shown, so it gets no notice.
    shownUnit = units.getSelected();
    units.addChangeListener (this);
}

UnitOnScreen::~UnitOnScreen()
{
    stopTimer();
    units.removeChangeListener (this);
    units.holdChosenUnitsReturn (false);
    shownUnit = nullptr;
}

void UnitOnScreen::refreshWhenNoValueIsBeingChanged (std::function<void()> refresh)
{
    if (! UserActivity::isChangingAValue())
    {
        // Running at once drops any refresh still waiting, so it will not run later as well.
        waitingRefresh = nullptr;
        refresh();
        return;
    }
    if (waitingRefresh == nullptr)
        juce::Logger::writeToLog ("The QEL is read again once the value being changed is entered");
    // A newer refresh replaces the one waiting; only the first wait is logged.
    waitingRefresh = std::move (refresh);
    startTimer (checkMilliseconds);
}

void UnitOnScreen::dialogShowing (Task& task)
{
    auto* dialog = task.getComponent();
    if (dialog == nullptr)
        return;
    // A firmware task's own unit replaces the task's id, and its name is taken from that unit
    // directly.
    auto id = task.getAboutUnit();
    juce::String name;
    if (auto* firmware = dynamic_cast<FirmwareTask*> (&task))
        if (const auto unit = firmware->getUnit())
        {
            id = unit->getDeviceInstanceId();
            name = Session::nameOf (*unit);
        }
    if (name.isEmpty())
        name = UnitNamedDialogs::nameOfListed (units, id);
    UnitNamedDialogs::markAbout (*dialog, id, name, dialog->getProperties()[DialogTaskPresenter::messageProperty].toString(), units);
}

void UnitOnScreen::changeListenerCallback (juce::ChangeBroadcaster*)
{
    if (! bringChosenUnitBack())
        startTimer (checkMilliseconds);
    noteUnitShown();
    const auto current = queue.getCurrentTask();
    // The current task's dialog is passed on its own, so it is updated even when it is not on the
    // modal stack.
    UnitNamedDialogs::updateAll (units, current != nullptr ? current->getComponent() : nullptr);
}

void UnitOnScreen::timerCallback()
{
    const bool returned = bringChosenUnitBack();
    if (waitingRefresh != nullptr && ! UserActivity::isChangingAValue())
        std::exchange (waitingRefresh, nullptr)();
    // The timer stops only when nothing waits: the chosen unit is back (or none waited) and no
    // refresh is pending.
    if (returned && waitingRefresh == nullptr)
        stopTimer();
}

bool UnitOnScreen::bringChosenUnitBack()
{
    // Nothing waiting counts as done, which lets the timer stop.
    if (! units.isChosenUnitWaiting())
        return true;
    const auto chosen = units.getChosenInstanceId();
    if (UserActivity::isWorking (chosen))
        return false;
    // Records whether the selection happened, so that noteUnitShown can say the unit is connected
    // again.
    returning = units.selectChosenUnit();
    return true;
}

void UnitOnScreen::noteUnitShown()
{
    const auto unit = units.getSelected();
    if (unit == nullptr)
        return; // the window says that no unit is connected
    const auto id = unit->getDeviceInstanceId();
    const auto shownId = shownUnit != nullptr ? shownUnit->getDeviceInstanceId() : juce::String();
    // Same unit: the pointer is updated to the list's current object, and the notice is left as it
    // is.
    if (id == shownId)
    {
        shownUnit = unit;
        return;
    }

    const auto name = Session::nameOf (*unit);
    juce::String text;
    // Example: if Bench A was shown and has left the list, selecting Bench B gives "Showing Bench
    // B: Bench A was disconnected"; a change the user chose matches neither case and leaves the
    // text empty.
    if (returning && id == units.getChosenInstanceId())
        text = "Showing " + name + ": it is connected again";
    else if (shownId.isNotEmpty() && UnitNamedDialogs::nameOfListed (units, shownId).isEmpty())
        text = "Showing " + name + ": " + Session::nameOf (*shownUnit) + " was disconnected";
    // Cleared on every change of the unit shown; an empty text also empties the notice.
    returning = false;
    if (text.isNotEmpty())
        juce::Logger::writeToLog (text);
    notice = text;
    shownUnit = unit;
}
