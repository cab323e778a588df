/*
 * Stores, in an alert window's properties, which unit it is about and its original text and title,
 * then rewrites the shown message or title from those originals whenever update runs. markAbout
 * records the originals only on the first marking, so marking again never adds a second name to
 * text that already has one. update always starts from the originals, so a name added earlier is
 * taken out again once mustName turns false. updateAll walks the modal stack plus one extra
 * component, so every open dialog can be refreshed after the unit list changes.
 */
#include "UnitNamedDialogs.h"

#include "Session.h"

#include <QELXUInterfaces.h>

const juce::Identifier UnitNamedDialogs::aboutUnitProperty ("aboutUnitId");

namespace
{
// A local alias, so this file uses the same key that callers read through aboutUnitProperty.
const juce::Identifier& aboutUnitId = UnitNamedDialogs::aboutUnitProperty;
// Private keys: the unit's remembered name, the message and title as first given, and the message
// last set, which lets update skip needless setMessage calls.
const juce::Identifier aboutUnitName ("aboutUnitName"), unnamedText ("unnamedText"),
    unnamedTitle ("unnamedTitle"), shownText ("shownText");
}

void UnitNamedDialogs::markAbout (juce::Component& dialog, const juce::String& unitId, const juce::String& unitName,
                                  const juce::String& text, const QELXUInterfaces& units)
{
    auto* alert = dynamic_cast<juce::AlertWindow*> (&dialog);
    // A component that is not an alert window, or an empty id or name, leaves the dialog unmarked,
    // and update ignores it later.
    if (alert == nullptr || unitId.isEmpty() || unitName.isEmpty())
        return;
    auto& properties = alert->getProperties();
    // Originals are taken only on the first marking; a later call changes just the unit's id and
    // name.
    if (! properties.contains (aboutUnitId))
    {
        properties.set (unnamedText, text);
        properties.set (shownText, text);
        properties.set (unnamedTitle, alert->getName());
    }
    properties.set (aboutUnitId, unitId);
    properties.set (aboutUnitName, unitName);
    update (*alert, units);
}

void UnitNamedDialogs::update (juce::Component& dialog, const QELXUInterfaces& units)
{
    auto* alert = dynamic_cast<juce::AlertWindow*> (&dialog);
    if (alert == nullptr || ! alert->getProperties().contains (aboutUnitId))
        return;
    const auto& properties = alert->getProperties();
    const auto id = properties[aboutUnitId].toString();
    const bool named = mustName (units, id);
    // The unit's own name as the list knows it, else as it was known when the dialog was made (a
    // unit listed anew has not read its custom name yet), else its product and serial number.
    const auto listed = listedUnit (units, id);
    const auto custom = listed != nullptr ? listed->getCustomName() : juce::String();
    const auto kept = properties[aboutUnitName].toString();
    // A listed unit whose custom name is known is named by Session::nameOf; a listed unit whose
    // custom name is not read yet keeps the remembered name; a unit no longer listed always gets
    // the remembered name.
    const auto name = custom.isNotEmpty() || kept.isEmpty() ? (listed != nullptr ? Session::nameOf (*listed) : kept) : kept;

    // A progress dialog (no button) tells its stages in its text: the unit goes in its title.
    const bool progress = alert->getNumButtons() == 0;
    const auto text = properties[unnamedText].toString(), title = properties[unnamedTitle].toString();
    // Rebuilt from the originals each time: with the name "Bench A" and the text "Erase presets?"
    // the message becomes "Bench A: Erase presets?", and unnamed it is "Erase presets?" again.
    const auto wantedText = named && ! progress ? name + ": " + text : text;
    const auto wantedTitle = named && progress ? name + ": " + title : title;
    // Only a changed title is written, so repeated updates cause no new layout or repaint.
    if (progress && alert->getName() != wantedTitle)
    {
        alert->setName (wantedTitle);
        alert->sendLookAndFeelChange(); // lays the window out again for its new title
        alert->repaint();
    }
    // The last text set is kept in shownText and compared, so setMessage runs only when the wanted
    // text differs.
    if (! progress && properties[shownText].toString() != wantedText)
    {
        alert->getProperties().set (shownText, wantedText);
        alert->setMessage (wantedText);
    }
}

void UnitNamedDialogs::updateAll (const QELXUInterfaces& units, juce::Component* alsoThis)
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    // Dialogs are updated in modal-stack order; alsoThis is skipped here and updated once
    // afterwards, even when it is not modal.
    for (int i = 0; i < modal.getNumModalComponents(); ++i)
        if (auto* component = modal.getModalComponent (i); component != nullptr && component != alsoThis)
            update (*component, units);
    if (alsoThis != nullptr)
        update (*alsoThis, units);
}

bool UnitNamedDialogs::mustName (const QELXUInterfaces& units, const juce::String& unitId)
{
    const auto selected = units.getSelected();
    // Example: with one unit listed and selected under this id the result is false; a second
    // listed unit, no selection or another selected unit gives true.
    return units.getNumInterfaces() > 1 || selected == nullptr || selected->getDeviceInstanceId() != unitId;
}

juce::String UnitNamedDialogs::nameOfListed (const QELXUInterfaces& units, const juce::String& unitId)
{
    const auto unit = listedUnit (units, unitId);
    return unit != nullptr ? Session::nameOf (*unit) : juce::String();
}

QELXUInterface::Ptr UnitNamedDialogs::listedUnit (const QELXUInterfaces& units, const juce::String& unitId)
{
    // Linear search by device instance id; null entries are skipped, and an unknown id gives null.
    for (int i = 0; i < units.getNumInterfaces(); ++i)
        if (auto unit = units.getInterface (i); unit != nullptr && unit->getDeviceInstanceId() == unitId)
            return unit;
    return nullptr;
}
