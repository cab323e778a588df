/*
 * Loads the settings tree from a properties-format XML file, completes it with defaults and the
 * channels-tab structure, and writes the whole tree back on save and on destruction. The
 * constructor's order matters: load copies the stored properties and children in first, so
 * applyDefaults only fills what the file lacked. Getters walk UserInterface, ChannelsTab, the
 * group list, Modules and the slot, and yield an invalid tree as soon as a step is missing;
 * getChannelState alone grows its list. applyUserInterfaceState takes only the Expanded flags of a
 * session file into the slots that already exist.
 */
#include "SettingsStore.h"

#include "Identifiers.h"
#include "SafeXmlReader.h"
#include "TextFileReplacer.h"
#include "UserConfigFolder.h"

namespace
{
// The framework's properties-file format: a "PROPERTIES" root with one "VALUE" element per key,
// holding the value in "val" or, when the value is XML, as its one child element.
const char* const propertiesTag = "PROPERTIES";
const char* const valueTag = "VALUE";
const char* const nameAttribute = "name";
const char* const valueAttribute = "val";
const int numSlots = 2;
} // namespace

SettingsStore::SettingsStore() : SettingsStore (getDefaultFile())
{
}

SettingsStore::SettingsStore (const juce::File& settingsFile)
    : tree (Identifiers::get().Settings), file (settingsFile)
{
    // The copy in load replaces the tree's properties and children, so defaults set before it
    // would be lost; after it, setDefault only fills gaps.
    load();
    applyDefaults();
}

SettingsStore::~SettingsStore()
{
    // The result is dropped here; a failed write is only logged by save.
    save();
}

juce::File SettingsStore::getDefaultFile()
{
    return UserConfigFolder::get().getChildFile ("Zelk").getChildFile ("ZelkQELControlPanel.xml");
}

void SettingsStore::load()
{
    if (! file.existsAsFile())
        return;

    // A file that cannot be read, is not XML or is not a properties file leaves the tree empty;
    // the defaults then complete it, and the file stays as it is until the next save.
    juce::String failure;
    const auto document = SafeXmlReader::readFile (file, failure);
    if (document == nullptr || ! document->hasTagName (propertiesTag))
    {
        juce::Logger::writeToLog ("Settings file " + file.getFullPathName() + " not read: "
                                  + (document == nullptr ? failure : juce::String ("not a properties file")));
        return;
    }

    const auto key = Identifiers::get().Settings.toString();
    std::unique_ptr<juce::XmlElement> settingsXml;
    // Every VALUE entry named "Settings" is read, so a later match replaces an earlier result,
    // even when its text fails to parse and yields null.
    for (auto* entry : document->getChildWithTagNameIterator (valueTag))
    {
        if (entry->getStringAttribute (nameAttribute) != key)
            continue;

        // A nested element is copied because the document that owns it goes out of scope at the
        // end of load.
        if (auto* nested = entry->getFirstChildElement())
            settingsXml = std::make_unique<juce::XmlElement> (*nested);
        else
            settingsXml = SafeXmlReader::parseText (entry->getStringAttribute (valueAttribute), failure);
    }

    if (settingsXml == nullptr)
        return;

    // The tree keeps its type "Settings" whatever the stored root element is called.
    const auto stored = juce::ValueTree::fromXml (*settingsXml);
    // An invalid tree from the XML leaves the tree empty, and applyDefaults then builds it all.
    if (stored.isValid())
        tree.copyPropertiesAndChildrenFrom (stored, nullptr);
}

void SettingsStore::applyDefaults()
{
    const auto& ids = Identifiers::get();
    setDefault (tree, ids.HardwareRenderer, true);
    setDefault (tree, ids.ShowTrayIcon, true);
    setDefault (tree, ids.ShowMainWindowOnDeviceArrival, true);
    setDefault (tree, ids.DiagnosticLoggingEnabled, false);
    setDefault (tree, ids.ShowInverseUnits, true);
    setDefault (tree, ids.AutoFirmwareUpdate, true);
    tree.getOrCreateChildWithName (ids.UserInterface, nullptr);
    initialiseChannelsTabState();

    auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    // An empty documents path falls back to the home folder, so the logging directory default is
    // never a bare relative name.
    if (documents.getFullPathName().isEmpty())
        documents = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    setDefault (tree, ids.DiagnosticLoggingDirectory, documents.getChildFile ("Zelk QEL Control Panel").getFullPathName());
}

void SettingsStore::setDefault (juce::ValueTree target, const juce::Identifier& name, const juce::var& value)
{
    if (target.isValid() && ! target.hasProperty (name))
        target.setProperty (name, value, nullptr);
}

juce::ValueTree SettingsStore::makeGroupState (const juce::Identifier& type)
{
    const auto& ids = Identifiers::get();
    juce::ValueTree groups (type);
    juce::ValueTree modules (ids.Modules);
    // Each of the two slots starts expanded.
    for (int slot = 0; slot < numSlots; ++slot)
        modules.appendChild (juce::ValueTree (ids.Module, { { ids.Expanded, true } }), nullptr);
    groups.appendChild (modules, nullptr);
    return groups;
}

void SettingsStore::initialiseChannelsTabState()
{
    const auto& ids = Identifiers::get();
    auto channelsTab = tree.getOrCreateChildWithName (ids.UserInterface, nullptr)
                           .getOrCreateChildWithName (ids.ChannelsTab, nullptr);

    // An existing group state is kept whole, even one with another number of slots.
    for (const auto& groupsType : { ids.InputGroups, ids.OutputGroups })
        if (! channelsTab.getChildWithName (groupsType).isValid())
            channelsTab.appendChild (makeGroupState (groupsType), nullptr);

    channelsTab.getOrCreateChildWithName (ids.Outputs, nullptr);
    channelsTab.getOrCreateChildWithName (ids.Inputs, nullptr);
}

juce::ValueTree SettingsStore::getUserInterfaceState() const
{
    return tree.getChildWithName (Identifiers::get().UserInterface);
}

juce::ValueTree SettingsStore::getChannelsTabState() const
{
    return getUserInterfaceState().getChildWithName (Identifiers::get().ChannelsTab);
}

juce::ValueTree SettingsStore::getGroupState (const juce::Identifier& groupsType, int slot) const
{
    return getChannelsTabState().getChildWithName (groupsType).getChildWithName (Identifiers::get().Modules).getChild (slot);
}

juce::ValueTree SettingsStore::getInputGroupState (int slot) const
{
    return getGroupState (Identifiers::get().InputGroups, slot);
}

juce::ValueTree SettingsStore::getOutputGroupState (int slot) const
{
    return getGroupState (Identifiers::get().OutputGroups, slot);
}

juce::ValueTree SettingsStore::getChannelState (const juce::Identifier& listType, const juce::Identifier& itemType, int index)
{
    auto list = getChannelsTabState().getChildWithName (listType);
    if (! list.isValid() || index < 0)
        return {};

    // Example: a list with one child and index 3 gets three empty entries appended (indices 1 to
    // 3), then child 3 is returned.
    while (list.getNumChildren() <= index)
        list.appendChild (juce::ValueTree (itemType), nullptr);
    return list.getChild (index);
}

void SettingsStore::applyUserInterfaceState (const juce::ValueTree& userInterface)
{
    const auto& ids = Identifiers::get();
    const auto channelsTab = userInterface.getChildWithName (ids.ChannelsTab);

    for (const auto& groupsType : { ids.InputGroups, ids.OutputGroups })
    {
        const auto modules = channelsTab.getChildWithName (groupsType).getChildWithName (ids.Modules);
        for (int slot = 0; slot < numSlots; ++slot)
        {
            // When the file lacks any level down to Modules, `loaded` is invalid and has no
            // property, so the slot keeps its flag.
            const auto loaded = modules.getChild (slot);
            auto entry = getGroupState (groupsType, slot);
            if (loaded.hasProperty (ids.Expanded) && entry.isValid())
                entry.setProperty (ids.Expanded, loaded[ids.Expanded], nullptr);
        }
    }
}

juce::Identifier SettingsStore::lastSessionFileKey (const juce::String& model)
{
    return juce::Identifier ("LastSessionFile" + model);
}

juce::Result SettingsStore::save()
{
    if (! tree.isValid())
        return juce::Result::ok();

    juce::XmlElement document (propertiesTag);
    auto* entry = document.createNewChildElement (valueTag);
    entry->setAttribute (nameAttribute, Identifiers::get().Settings.toString());
    // createXml names the root element after the tree's type, and load reads it back as the
    // entry's first child element.
    entry->addChildElement (tree.createXml().release());

    // Creating the folder succeeds when it already exists; only a failure there skips the write.
    auto result = file.getParentDirectory().createDirectory();
    if (result.wasOk())
        result = TextFileReplacer::replaceWithText (file, document.toString());

    if (result.failed())
        juce::Logger::writeToLog ("Settings not saved to " + file.getFullPathName() + ": " + result.getErrorMessage());
    return result;
}
