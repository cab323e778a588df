#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <QELXUInterface.h>

class QELXUInterfaces;

/** A question, notice or progress dialog about one unit names that unit while more than one unit
    is listed or the window shows another one (or none): the unit's name goes before the text of a
    question or notice, and before the title of a progress dialog, whose text changes as it works.
    The name is put in or taken out again as the units listed and shown change. Message thread
    only. */
class UnitNamedDialogs
{
public:
    /** The property of a dialog marked that holds the device instance id of the unit it is about. */
    static const juce::Identifier aboutUnitProperty;

    /** Marks the dialog (an alert window; anything else is left alone) as about the unit with this
        device instance id, called `unitName` (kept for when it has gone), and names it if it must.
        `text` is the dialog's message as asked (a progress dialog's is not used). */
    static void markAbout (juce::Component& dialog, const juce::String& unitId, const juce::String& unitName,
                           const juce::String& text, const QELXUInterfaces& units);

    /** Names or unnames the unit in a marked dialog, as the units listed and shown now ask. */
    static void update (juce::Component& dialog, const QELXUInterfaces& units);

    /** The same for every dialog marked that is open now (modal), and for `alsoThis` (may be null). */
    static void updateAll (const QELXUInterfaces& units, juce::Component* alsoThis);

    /** Whether a text about this unit must name it: more than one unit is listed, or the unit
        selected (shown) is another, or none. */
    static bool mustName (const QELXUInterfaces& units, const juce::String& unitId);

    /** The unit's name for texts (its custom name, else "Zelk", its product and serial number). */
    static juce::String nameOfListed (const QELXUInterfaces& units, const juce::String& unitId);

private:
    static QELXUInterface::Ptr listedUnit (const QELXUInterfaces& units, const juce::String& unitId);
};
