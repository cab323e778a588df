#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** Keeps every user setting and the remembered state of the user interface in the settings tree
    (type "Settings"): read from the settings file at construction, completed with defaults, and
    written back only by save(). The file is the framework's properties-file format with the one
    value "Settings" holding the tree's XML. Message thread only. */
class SettingsStore
{
public:
    /** Reads the user's settings file (see getDefaultFile). */
    SettingsStore();

    /** Reads the given settings file. */
    explicit SettingsStore (const juce::File& settingsFile);

    /** Saves. */
    ~SettingsStore();

    /** <user configuration folder>/Zelk/ZelkQELControlPanel.xml. */
    static juce::File getDefaultFile();

    /** The settings tree (shared, not copied). */
    juce::ValueTree getTree() const { return tree; }

    const juce::File& getFile() const { return file; }

    /** Sets every missing default, creates "UserInterface" and the channels-tab state. */
    void applyDefaults();

    /** Sets the property when the tree is valid and lacks it; an existing value, even an empty
        one, stays. */
    static void setDefault (juce::ValueTree tree, const juce::Identifier& name, const juce::var& value);

    /** Completes "UserInterface"/"ChannelsTab": "InputGroups" and "OutputGroups" (two slots,
        expanded) when missing, then "Outputs" and "Inputs"; existing entries stay as they are. */
    void initialiseChannelsTabState();

    juce::ValueTree getUserInterfaceState() const;
    juce::ValueTree getChannelsTabState() const;

    /** A slot's entry of "InputGroups" (or "OutputGroups"), invalid when missing. */
    juce::ValueTree getInputGroupState (int slot) const;
    juce::ValueTree getOutputGroupState (int slot) const;

    /** Entry `index` of the channels-tab list `listType` ("Inputs" or "Outputs"), appending empty
        entries of type `itemType` until it exists; invalid (and nothing appended) when the list
        is missing or the index is negative. */
    juce::ValueTree getChannelState (const juce::Identifier& listType, const juce::Identifier& itemType, int index);

    /** Copies the groups' "Expanded" flags of a session file's "UserInterface" tree onto this
        store's entries of the same slots; entries the file lacks stay unchanged. */
    void applyUserInterfaceState (const juce::ValueTree& userInterface);

    /** "LastSessionFile" followed at once by the unit's product name. */
    static juce::Identifier lastSessionFileKey (const juce::String& model);

    /** Writes the tree to the settings file at once: a complete, checked write that replaces the
        file only when it succeeded. A failure is logged and returned. */
    juce::Result save();

private:
    void load();
    static juce::ValueTree makeGroupState (const juce::Identifier& type);
    juce::ValueTree getGroupState (const juce::Identifier& groupsType, int slot) const;

    juce::ValueTree tree;
    juce::File file;

    JUCE_DECLARE_NON_COPYABLE (SettingsStore)
};
