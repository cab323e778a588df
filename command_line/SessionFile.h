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
        replaces the file. A module whose settings cannot be taken from the unit (no firmware,
        not ready, a failed read, answers no load would take) is left out as an empty "Module",
        and a line after the confirmation names its slot and why. */
    juce::Result save();

    /** Parses the file and checks every value it holds against the unit; only then applies
        inputs, modules and clock source, in that order. A file with a value that cannot be used
        is refused with nothing written. */
    juce::Result load();

    /** The tree that save() writes, read from the unit; leftOut gets a line per module left out. */
    juce::Result readSession (juce::ValueTree& session, juce::StringArray& leftOut);

private:
    struct LoadPlan;

    juce::Result readInputs (juce::ValueTree& session);
    void readModule (int slot, juce::ValueTree& modules, juce::StringArray& leftOut);
    juce::Result readModuleSettings (int slot, juce::ValueTree& module, juce::String& kind, juce::String& whyLeftOut);

    juce::Result checkInputs (const juce::ValueTree& inputs, LoadPlan& plan);
    juce::Result checkModule (int slot, const juce::ValueTree& module, LoadPlan& plan);
    juce::Result checkTModule (int slot, const juce::ValueTree& module, LoadPlan& plan);
    juce::Result checkComboModule (int slot, const juce::ValueTree& module, LoadPlan& plan);
    juce::Result checkHeadphoneModule (int slot, const juce::ValueTree& module, LoadPlan& plan);

    juce::Result apply (const LoadPlan& plan);

    juce::File file;
    Library::Ptr library;
};
