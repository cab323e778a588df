#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include "Library.h"

/** Saves the unit's configuration to one session file, or loads one into the unit,
    through the interface library. Lives for one call of the config command. Main thread only. */
class SessionFile
{
public:
    SessionFile (const juce::File& file, Library::Ptr library);

    /** Reads the unit into a tree and, when every read of the inputs and the clock succeeded,
        replaces the file. A module whose settings cannot be taken from the unit now (a failed
        read, answers no load would take, a module not ready or without firmware) keeps the
        element the replaced file holds for it; without one it is left out as an empty "Module".
        A line after the confirmation names each such slot and why. */
    juce::Result save();

    /** Parses the file and checks every value it holds against the unit; only then applies
        inputs, modules and clock source, in that order. A file with a value that cannot be used
        is refused with nothing written; a module that answers all ones is left as it is. */
    juce::Result load();

    /** The tree that save() writes, read from the unit; notes gets a line per module whose
        settings were kept from the replaced file or left out. */
    juce::Result readSession (juce::ValueTree& session, juce::StringArray& notes);

private:
    struct LoadPlan;
    struct PlannedModule;

    juce::Result readInputs (juce::ValueTree& session);
    juce::ValueTree readReplacedModules() const;
    void readModule (int slot, juce::ValueTree& modules, const juce::ValueTree& replaced, juce::StringArray& notes);
    juce::Result readModuleSettings (int slot, juce::ValueTree& module, juce::String& kind);
    juce::Identifier moduleElementType (int slot) const;

    // againstUnit: also asks the module whether it answers with settings, and checks what the
    // file leaves to the module's own values (a load); without it only the values (a save's check).
    juce::Result checkInputs (const juce::ValueTree& inputs, LoadPlan& plan);
    juce::Result checkModule (int slot, const juce::ValueTree& module, LoadPlan& plan, bool againstUnit);
    juce::Result checkModuleAnswers (int slot, LoadPlan& plan);
    juce::Result checkTModule (int slot, const juce::ValueTree& module, LoadPlan& plan, bool againstUnit);
    juce::Result checkComboModule (int slot, const juce::ValueTree& module, LoadPlan& plan, bool againstUnit);
    juce::Result checkHeadphoneModule (int slot, const juce::ValueTree& module, LoadPlan& plan);

    juce::Result apply (const LoadPlan& plan);
    juce::Result applyTModule (const PlannedModule& module);
    juce::Result applyComboModule (const PlannedModule& module);
    juce::Result applyHeadphoneModule (const PlannedModule& module);

    juce::File file;
    Library::Ptr library;
};
