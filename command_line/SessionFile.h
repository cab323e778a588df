#pragma once

#include <juce_data_structures/juce_data_structures.h>
#include "Library.h"

/** Saves the unit's configuration to one session file, or loads one into the unit,
    through the interface library. Lives for one call of the config command. Main thread only. */
class SessionFile
{
public:
    SessionFile (const juce::File& file, Library::Ptr library);

    /** Reads the unit into a tree and, when every read succeeded, replaces the file. */
    juce::Result save();

    /** Parses the file and applies inputs, modules and clock source, in that order. */
    juce::Result load();

    /** The tree that save() writes, read from the unit. */
    juce::Result readSession (juce::ValueTree& session);

private:
    juce::Result readInputs (juce::ValueTree& session);
    juce::Result readModule (int slot, juce::ValueTree& modules);
    juce::Result applyInputs (const juce::ValueTree& inputs);
    juce::Result applyModule (int slot, const juce::ValueTree& module);
    juce::Result applyTModule (int slot, const juce::ValueTree& module);
    juce::Result applyComboModule (int slot, const juce::ValueTree& module);
    juce::Result applyHeadphoneModule (int slot, const juce::ValueTree& module);

    juce::File file;
    Library::Ptr library;
};
