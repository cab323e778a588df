/*
 * Tests the settings store against the private configuration folder that ModelTestFixture sets up.
 * It covers where the file lives, the defaults on a first start and how stored values merge with
 * them, and byte-for-byte agreement with JUCE's XML PropertiesFile. It also covers files that are
 * not settings files, writing through a link to a named pipe, and lists of channel and group state
 * that grow on demand.
 */
#include "Identifiers.h"
#include "ModelTestFixture.h"
#include "SettingsStore.h"

#include <juce_data_structures/juce_data_structures.h>

#include <sys/stat.h>
#include <unistd.h>

namespace
{
// Single-line XML without a header gives a string that compares two trees exactly, property order
// included; createXml's result is used directly, so the tree must be valid.
juce::String xmlOf (const juce::ValueTree& tree)
{
    return tree.createXml()->toString (juce::XmlElement::TextFormat().singleLine().withoutHeader());
}

/** A settings file written by the framework's own properties code. */
void writeWithFramework (const juce::File& file, const juce::String& settingsXml)
{
    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    // A negative delay means the file is written only by the explicit save below, never in the
    // background.
    options.millisecondsBeforeSaving = -1;
    juce::PropertiesFile properties (file, options);
    properties.setValue ("Settings", settingsXml);
    ASSERT_TRUE (properties.save());
}
} // namespace

class SettingsStoreTest : public ModelTestFixture
{
protected:
    // The path is asked for anew on each call, so a test that changes the environment sees it
    // move.
    juce::File settingsFile() const { return SettingsStore::getDefaultFile(); }

    const Identifiers& ids = Identifiers::get();
};

TEST_F (SettingsStoreTest, TheFileLivesUnderTheUsersConfigurationFolder)
{
    const juce::String home (settingsHome.string());
    EXPECT_EQ (settingsFile().getFullPathName(), home + "/Zelk/ZelkQELControlPanel.xml");

    // Unset, or relative (invalid by the XDG rules): the home folder's ".config".
    ::setenv ("HOME", home.toRawUTF8(), 1);
    ::setenv ("XDG_CONFIG_HOME", "relative/config", 1);
    // HOME is pointed at the temporary folder first, so the fallback path lies inside it and the
    // expected value is predictable.
    EXPECT_EQ (settingsFile().getFullPathName(), home + "/.config/Zelk/ZelkQELControlPanel.xml");
    ::unsetenv ("XDG_CONFIG_HOME");
    EXPECT_EQ (settingsFile().getFullPathName(), home + "/.config/Zelk/ZelkQELControlPanel.xml");
}

TEST_F (SettingsStoreTest, FirstStartGivesExactlyTheDefaultsAndASecondStoreReadsThemBack)
{
    SettingsStore first;
    const auto tree = first.getTree();
    EXPECT_EQ (tree.getType(), ids.Settings);
    // Seven properties: the five flags checked true below, the logging flag that is off, and the
    // log folder.
    EXPECT_EQ (tree.getNumProperties(), 7);
    for (auto* name : { &ids.HardwareRenderer, &ids.ShowTrayIcon, &ids.ShowMainWindowOnDeviceArrival,
                        &ids.ShowInverseUnits, &ids.AutoFirmwareUpdate })
        EXPECT_TRUE ((bool) tree[*name]) << name->toString();
    EXPECT_FALSE ((bool) tree[ids.DiagnosticLoggingEnabled]);
    EXPECT_TRUE (tree[ids.DiagnosticLoggingDirectory].toString().endsWith ("/Zelk QEL Control Panel"));

    const auto channelsTab = first.getChannelsTabState();
    // Inputs and Outputs are two of these four children, and both start empty as checked below.
    ASSERT_EQ (channelsTab.getNumChildren(), 4);
    for (int slot = 0; slot < 2; ++slot)
    {
        EXPECT_TRUE ((bool) first.getInputGroupState (slot)[ids.Expanded]);
        EXPECT_TRUE ((bool) first.getOutputGroupState (slot)[ids.Expanded]);
    }
    // Only two group slots exist by default, so slot 2 yields an invalid tree rather than a new
    // one.
    EXPECT_FALSE (first.getInputGroupState (2).isValid());
    EXPECT_EQ (channelsTab.getChildWithName (ids.Outputs).getNumChildren(), 0);
    EXPECT_EQ (channelsTab.getChildWithName (ids.Inputs).getNumChildren(), 0);
    EXPECT_FALSE (settingsFile().exists()); // nothing is written until a save

    ASSERT_TRUE (first.save().wasOk());
    SettingsStore second;
    // The second store reads the saved file and must rebuild the same tree, so a save and a load
    // neither add nor drop anything.
    EXPECT_EQ (xmlOf (second.getTree()), xmlOf (first.getTree()));
}

TEST_F (SettingsStoreTest, StoredValuesStayAndMissingPartsGetTheirDefaults)
{
    // "ShowTrayIcon" off, an empty log folder, slot 1's input group collapsed, no output groups.
    writeWithFramework (settingsFile(),
                        "<Settings ShowTrayIcon=\"0\" DiagnosticLoggingDirectory=\"\"><UserInterface><ChannelsTab>"
                        "<InputGroups><Modules><Module Expanded=\"1\"/><Module Expanded=\"0\"/></Modules></InputGroups>"
                        "</ChannelsTab></UserInterface></Settings>");
    SettingsStore store;
    const auto tree = store.getTree();
    EXPECT_FALSE ((bool) tree[ids.ShowTrayIcon]);
    // An empty stored value is kept as an empty string rather than replaced by the default folder.
    EXPECT_TRUE (tree.hasProperty (ids.DiagnosticLoggingDirectory));
    EXPECT_EQ (tree[ids.DiagnosticLoggingDirectory].toString(), "");
    // Absent from the file, so it takes its default of true.
    EXPECT_TRUE ((bool) tree[ids.AutoFirmwareUpdate]);
    EXPECT_TRUE ((bool) store.getInputGroupState (0)[ids.Expanded]);
    EXPECT_FALSE ((bool) store.getInputGroupState (1)[ids.Expanded]);
    // The file has no output groups, so both output slots come back expanded, while input slot 1
    // keeps its stored collapse.
    EXPECT_TRUE ((bool) store.getOutputGroupState (1)[ids.Expanded]);
}

TEST_F (SettingsStoreTest, TheStoreSavesWhatTheFrameworksPropertiesCodeWritesAndReads)
{
    juce::String savedXml;
    {
        SettingsStore store;
        // The space and the ampersand make both writers escape the value, so the byte comparison
        // below also tests that escaping.
        store.getTree().setProperty (ids.LastFolder, "/home/user/sessions & more", nullptr);
        // Captured inside the block, before the destructor saves the file.
        savedXml = xmlOf (store.getTree());
    } // saved by the destructor

    // The same bytes as the framework's own file with the same value.
    const auto frameworkFile = settingsFile().getSiblingFile ("framework.xml");
    writeWithFramework (frameworkFile, savedXml);
    EXPECT_EQ (settingsFile().loadFileAsString(), frameworkFile.loadFileAsString());

    juce::PropertiesFile::Options options;
    options.storageFormat = juce::PropertiesFile::storeAsXML;
    juce::PropertiesFile properties (settingsFile(), options);
    // Reading back with PropertiesFile shows the tree is stored as XML text under the "Settings"
    // key.
    const auto stored = juce::ValueTree::fromXml (properties.getValue ("Settings"));
    EXPECT_EQ (stored.getType(), ids.Settings);
    EXPECT_EQ (stored[ids.LastFolder].toString(), "/home/user/sessions & more");
    EXPECT_TRUE (properties.getValue ("Settings").startsWith ("<Settings "));
}

TEST_F (SettingsStoreTest, AFileThatIsNotASettingsFileLeavesTheDefaultsAndStaysUntilSaved)
{
    // Four cases: text that is not XML, XML whose root is not PROPERTIES, a file that relies on an
    // entity declaration, and a properties file whose Settings value is not XML.
    const char* const contents[] = {
        "not xml at all",
        "<?xml version=\"1.0\"?><SOMETHING><VALUE name=\"Settings\"><Settings ShowTrayIcon=\"0\"/></VALUE></SOMETHING>",
        "<!DOCTYPE PROPERTIES [<!ENTITY a \"aaaa\">]><PROPERTIES><VALUE name=\"Settings\" val=\"&a;\"/></PROPERTIES>",
        "<PROPERTIES><VALUE name=\"Settings\" val=\"not xml\"/></PROPERTIES>",
    };
    for (auto* text : contents)
    {
        SCOPED_TRACE (text);
        ASSERT_TRUE (settingsFile().getParentDirectory().createDirectory().wasOk());
        ASSERT_TRUE (settingsFile().replaceWithText (text));
        {
            SettingsStore store;
            // The default is true, so true here shows the second case's value of 0 was not taken.
            EXPECT_TRUE ((bool) store.getTree()[ids.ShowTrayIcon]);
            // Loading leaves the unusable file as it was; only an explicit save replaces it.
            EXPECT_EQ (settingsFile().loadFileAsString(), text);
            ASSERT_TRUE (store.save().wasOk());
        }
        // After the save the file is a well-formed properties file again.
        EXPECT_TRUE (settingsFile().loadFileAsString().contains ("<PROPERTIES>"));
    }
}

TEST_F (SettingsStoreTest, ASettingsFileLinkedToAPipeIsWrittenIntoIt)
{
    // As a settings file linked to a device: the link's target is written, never replaced.
    const auto pipe = settingsFile().getSiblingFile ("pipe");
    ASSERT_TRUE (pipe.getParentDirectory().createDirectory().wasOk());
    // mkfifo makes a named pipe with owner-only access, and the settings path becomes a relative
    // link to it in the same folder.
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    ASSERT_EQ (::symlink ("pipe", settingsFile().getFullPathName().toRawUTF8()), 0);

    // The store also saves as it goes: a reader is there before then.
    std::future<std::string> atEnd;
    {
        SettingsStore store;
        // With no program reading, the save fails at once.
        EXPECT_EQ (store.save().getErrorMessage(),
                   "Unable to write " + settingsFile().getFullPathName() + ": no program is reading from this pipe");
        // The reader runs in the background and hands back what it received, so the next save
        // finds a program on the other end.
        auto received = zelk::test::readPipe (pipe.getFullPathName().toStdString());
        EXPECT_TRUE (store.save().wasOk());
        EXPECT_TRUE (juce::String (received.get()).contains ("<VALUE name=\"Settings\">"));
        // This reader waits for the save that the destructor makes when the store leaves this
        // block.
        atEnd = zelk::test::readPipe (pipe.getFullPathName().toStdString());
    }
    EXPECT_TRUE (juce::String (atEnd.get()).contains ("<VALUE name=\"Settings\">"));

    struct stat info
    {};
    // lstat does not follow links, so these show that the pipe and the link are both still in
    // place and neither was replaced by a regular file.
    EXPECT_TRUE (::lstat (pipe.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode));
    EXPECT_TRUE (::lstat (settingsFile().getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode));
}

TEST_F (SettingsStoreTest, ChannelStateGrowsItsListOnDemand)
{
    SettingsStore store;
    // Asking for index 5 of an empty list fills indices 0 to 5, giving six children of type Input.
    const auto input5 = store.getChannelState (ids.Inputs, ids.Input, 5);
    const auto inputs = store.getChannelsTabState().getChildWithName (ids.Inputs);
    EXPECT_EQ (inputs.getNumChildren(), 6);
    EXPECT_EQ (input5, inputs.getChild (5));
    EXPECT_EQ (input5.getType(), ids.Input);
    // An index already present returns the existing child and leaves the count at six.
    EXPECT_EQ (store.getChannelState (ids.Inputs, ids.Input, 2), inputs.getChild (2));
    EXPECT_EQ (inputs.getNumChildren(), 6);

    // A list that does not exist is not created.
    EXPECT_FALSE (store.getChannelState (ids.Modules, ids.Module, 0).isValid());
}

TEST_F (SettingsStoreTest, ASessionsUserInterfaceStateSetsTheGroupsItNames)
{
    SettingsStore store;
    const auto loaded = juce::ValueTree::fromXml (
        "<UserInterface><ChannelsTab><OutputGroups><Modules><Module Expanded=\"0\"/></Modules></OutputGroups>"
        "</ChannelsTab></UserInterface>");
    // Only the group the loaded state names changes; output slot 1 and the input groups keep their
    // defaults.
    store.applyUserInterfaceState (loaded);
    EXPECT_FALSE ((bool) store.getOutputGroupState (0)[ids.Expanded]);
    EXPECT_TRUE ((bool) store.getOutputGroupState (1)[ids.Expanded]);
    EXPECT_TRUE ((bool) store.getInputGroupState (0)[ids.Expanded]);
}

TEST_F (SettingsStoreTest, EachProductHasItsOwnLastSessionFileKey)
{
    // The key is a fixed prefix joined to the product name, so "QEL-A1" gives
    // "LastSessionFileQEL-A1" and each product gets a different key.
    EXPECT_EQ (SettingsStore::lastSessionFileKey ("QEL-A1").toString(), "LastSessionFileQEL-A1");
    EXPECT_NE (SettingsStore::lastSessionFileKey ("QEL-AC"), SettingsStore::lastSessionFileKey ("QEL-A1"));
}
