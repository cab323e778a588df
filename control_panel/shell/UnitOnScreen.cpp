#include "UnitOnScreen.h"

#include "DialogTaskPresenter.h"
#include "FirmwareTask.h"
#include "Session.h"
#include "TaskQueue.h"
#include "UnitNamedDialogs.h"

#include <QELXUInterfaces.h>

UnitOnScreen::UnitOnScreen (QELXUInterfaces& list, TaskQueue& taskQueue) : units (list), queue (taskQueue)
{
    units.addChangeListener (this);
}

UnitOnScreen::~UnitOnScreen()
{
    units.removeChangeListener (this);
}

void UnitOnScreen::dialogShowing (Task& task)
{
    auto* dialog = task.getComponent();
    if (dialog == nullptr)
        return;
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
    const auto current = queue.getCurrentTask();
    UnitNamedDialogs::updateAll (units, current != nullptr ? current->getComponent() : nullptr);
}
