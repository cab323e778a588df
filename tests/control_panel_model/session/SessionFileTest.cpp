#include "SessionTestSupport.h"

#include "ComboSessionConfiguration.h"
#include "HeadphoneSessionConfiguration.h"
#include "SessionDocument.h"
#include "Task.h"
#include "TestSupport.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
juce::String xmlOf (const juce::ValueTree& tree)
{
    return tree.createXml()->toString();
}
}

class SessionFileTest : public SessionTest
{
protected:
    void startWithFiles (const std::string& scenario)
    {
        start (scenario);
        document = session->getDocument();
        ASSERT_NE (document, nullptr);
    }

    juce::File file (const juce::String& name) const { return stateFolder.getChildFile (name); }

    // Saves the session, lets `change` edit the file's tree and writes it back.
    juce::File savedAndChanged (const juce::String& name, std::function<void (juce::ValueTree&)> change)
    {
        const auto target = file (name);
        EXPECT_TRUE (document->saveDocument (target).wasOk());
        auto tree = juce::ValueTree::fromXml (*juce::parseXML (target));
        change (tree);
        EXPECT_TRUE (target.replaceWithText (xmlOf (tree)));
        return target;
    }

    Session::Document* document = nullptr;
};

TEST_F (SessionFileTest, SavingWritesTheFrameworksLayoutAndTwiceTheSameBytes)
{
    startWithFiles ("qel-a1-empty");
    const auto first = file ("first.qelsession"), second = file ("second.qelsession");

    ASSERT_TRUE (document->saveDocument (first).wasOk());
    ASSERT_TRUE (document->saveDocument (second).wasOk());
    juce::MemoryBlock a, b;
    ASSERT_TRUE (first.loadFileAsData (a) && second.loadFileAsData (b));
    EXPECT_EQ (a, b);
    EXPECT_TRUE (logger.contains ("\r\nSaved " + first.getFullPathName() + "\r\n"));

    const auto text = first.loadFileAsString();
    EXPECT_TRUE (text.startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"
                                  "\r\n"
                                  "<ZelkQELSession QELModel=\"QEL-A1\" SampleRate=\"48000\" ASIOBufferSize=\"512\" WASAPIEnabled=\"1\"\r\n"
                                  "                ClockSource=\"1\">\r\n"
                                  "  <Inputs>\r\n"
                                  "    <Input ConstantCurrent=\"0\" MicGain=\"1\"/>\r\n"))
        << text;
    EXPECT_TRUE (text.endsWith ("  </UserInterface>\r\n</ZelkQELSession>\r\n")) << text;
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\n'), -1);
    EXPECT_EQ (text.replace ("\r\n", "").indexOfChar ('\r'), -1);

    const auto saved = juce::ValueTree::fromXml (*juce::parseXML (first));
    juce::StringArray children, modules;
    for (const auto& child : saved)
        children.add (child.getType().toString());
    for (const auto& module : saved.getChildWithName (ids.Modules))
        modules.add (module.getType().toString() + (module.getNumProperties() == 0 ? "" : "+"));
    EXPECT_EQ (children, juce::StringArray ({ "Inputs", "Outputs", "Modules", "UserInterface" }));
    EXPECT_EQ (modules, juce::StringArray ({ "Module", "Module" }));

    // Neither the live tree nor the settings took anything from the save.
    EXPECT_FALSE (session->getTree().getChildWithName (ids.UserInterface).isValid());

    const auto unreachable = file ("missing/folder.qelsession");
    const auto failed = document->saveDocument (unreachable);
    EXPECT_EQ (failed.getErrorMessage(), "Unable to save '" + unreachable.getFullPathName() + "': " + juce::String (std::strerror (ENOENT)));
    EXPECT_TRUE (logger.contains ("\r\nFailed to save " + unreachable.getFullPathName() + "\r\n"));
}

TEST_F (SessionFileTest, ASaveThroughALinkToAPipeWritesThePipeAndAFolderIsRefused)
{
    startWithFiles ("qel-a1-empty");
    const auto pipe = file ("pipe");
    ASSERT_EQ (::mkfifo (pipe.getFullPathName().toRawUTF8(), 0600), 0);
    const auto link = file ("link.qelsession");
    ASSERT_EQ (::symlink ("pipe", link.getFullPathName().toRawUTF8()), 0);

    // With no program reading, the save fails at once and says why.
    const auto noReader = "Unable to save '" + link.getFullPathName() + "': no program is reading from this pipe";
    EXPECT_EQ (document->saveDocument (link).getErrorMessage(), noReader);
    EXPECT_EQ (document->getLastSaveFailure(), noReader);

    auto received = zelk::test::readPipe (pipe.getFullPathName().toStdString());
    EXPECT_TRUE (document->saveDocument (link).wasOk());
    EXPECT_EQ (document->getLastSaveFailure(), "");
    EXPECT_TRUE (juce::String (received.get()).startsWith ("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n"));
    struct stat info
    {};
    EXPECT_TRUE (::lstat (pipe.getFullPathName().toRawUTF8(), &info) == 0 && S_ISFIFO (info.st_mode));
    EXPECT_TRUE (::lstat (link.getFullPathName().toRawUTF8(), &info) == 0 && S_ISLNK (info.st_mode));

    const auto folder = file ("folder.qelsession");
    ASSERT_TRUE (folder.createDirectory().wasOk());
    EXPECT_EQ (document->saveDocument (folder).getErrorMessage(), "Unable to save '" + folder.getFullPathName() + "': it is a folder");
    EXPECT_TRUE (folder.isDirectory());
}

TEST_F (SessionFileTest, SaveAsOnAFreshAccountOffersAFolderThatExists)
{
    startWithFiles ("qel-a1-empty");

    // A home folder without "Documents", where the framework starts its save dialog.
    const auto home = file ("fresh home");
    ASSERT_TRUE (home.createDirectory().wasOk());
    const zelk::test::ScopedEnvironmentVariable homeVariable ("HOME", home.getFullPathName().toStdString());
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    ASSERT_EQ (documents, home.getChildFile ("Documents"));

    const auto offered = document->getSuggestedSaveAsFile (documents.getChildFile ("unnamed"));
    EXPECT_EQ (offered, documents.getChildFile ("unnamed.qelsession"));
    EXPECT_EQ (document->getSaveAsStartFile(), offered) << "where the save dialog starts";
    EXPECT_TRUE (documents.isDirectory());
    EXPECT_TRUE (document->saveDocument (offered).wasOk());
    EXPECT_EQ (document->getSuggestedSaveAsFile (documents.getChildFile ("unnamed")), documents.getChildFile ("unnamed(2).qelsession"));

    // When it cannot be made, the home folder is offered.
    ASSERT_TRUE (documents.deleteRecursively());
    ASSERT_TRUE (documents.replaceWithText ("not a folder"));
    EXPECT_EQ (document->getSuggestedSaveAsFile (documents.getChildFile ("unnamed")), home.getChildFile ("unnamed.qelsession"));
}

// Save as on a session with a file offers that file's own name, as a save writes it: a name
// with a second dot keeps it, and a file with the other ending Open offers gets the session
// ending added (the framework's suggestion replaced the last ending, a second file).
TEST_F (SessionFileTest, SaveAsOffersTheOpenFilesOwnName)
{
    startWithFiles ("qel-a1-empty");
    for (const auto& [open, offered] : { std::pair<const char*, const char*> { "report.txt.qelsession", "report.txt.qelsession" },
                                         { "bench.QEL-A1", "bench.QEL-A1.qelsession" } })
    {
        const auto target = file (open);
        ASSERT_TRUE (document->saveDocument (target).wasOk());
        ASSERT_TRUE (document->loadDocument (target).wasOk());
        document->setFile (target);
        EXPECT_EQ (document->getSaveAsStartFile(), file (offered)) << open;
    }
}

// The name chosen in the save dialog, as the file written: it always ends in ".qelsession".
TEST (SessionFileNameTest, ANameChosenForSavingEndsInTheSessionFilesEnding)
{
    const auto folder = juce::File ("/bench");
    const struct
    {
        const char* chosen;
        const char* written;
    } cases[] = {
        { "run", "run.qelsession" },
        { "run.qelsession", "run.qelsession" },
        { "run.QELSESSION", "run.QELSESSION" }, // offered by Open all the same
        { "run.v2", "run.v2.qelsession" },
        { "run.QEL-A2", "run.QEL-A2.qelsession" }, // the ending Open also offers
        { "..sess", "..sess.qelsession" },
        { "run.", "run.qelsession" },
        { "qelsession", "qelsession.qelsession" },
        // Dots and blanks at the end are dropped alike, also before an ending already there.
        { "sp   ", "sp.qelsession" },
        { "dots...", "dots.qelsession" },
        { "mixed. .\t", "mixed.qelsession" },
        { "run.qelsession  ", "run.qelsession" },
        { "run.qelsession.", "run.qelsession" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (Session::Document::withSessionFileEnding (folder.getChildFile (c.chosen)), folder.getChildFile (c.written)) << c.chosen;
}

TEST_F (SessionFileTest, ARoundTripWritesTheSavedStateBack)
{
    startWithFiles ("qel-ah");
    auto tree = session->getTree();
    tree.setProperty (ids.ASIOBufferSize, 256, nullptr);
    tree.setProperty (ids.ClockSource, 2, nullptr);
    tree.setProperty (ids.WASAPIEnabled, false, nullptr);
    session->setMicGain ({ 0, 1, 1 }, 10);
    session->setConstantCurrent ({ 0, 0, 0 }, true);
    session->setMicGain ({ 1, 0, 4 }, 100);
    dynamic_cast<HeadphoneSessionConfiguration&> (*session->getModuleConfiguration (1)).setHeadphoneImpedanceSelect (2);
    const auto saved = xmlOf (session->getTree());

    const auto target = file ("round trip.qelsession");
    ASSERT_TRUE (document->saveDocument (target).wasOk());
    session->newSession();
    tree.setProperty (ids.WASAPIEnabled, true, nullptr);
    clearJournal();

    ASSERT_TRUE (document->loadDocument (target).wasOk());
    EXPECT_EQ (session->status.getText(), "");
    EXPECT_TRUE (logger.contains ("\r\nLoad session file " + target.getFullPathName()));
    EXPECT_TRUE (logger.contains ("   load OK"));
    EXPECT_FALSE (document->hasChangedSinceSaved());

    // The load writes each value once, also those that differ from the tree's: the clock source,
    // then every microphone input's gain and supply, each output's amp gain, and the headphone select.
    std::vector<std::string> expected { "a1 8b 0 02" };
    const int gains[] = { 1, 10, 1, 1, 100, 1 };
    for (int channel = 0; channel < 6; ++channel)
    {
        expected.push_back (juce::String::formatted ("a1 82 %d %02x", channel, gains[channel]).toStdString());
        expected.push_back (juce::String::formatted ("a1 83 %d 0%d", channel, channel == 0 ? 1 : 0).toStdString());
    }
    for (int channel = 0; channel < 4; ++channel)
        expected.push_back (juce::String::formatted ("a1 84 %d ff", channel).toStdString());
    expected.push_back ("a1 8f 1 01");
    EXPECT_EQ (controlSets(), expected);
    EXPECT_EQ (countCalls ("SetASIOBufferPreferredSize"), 1); // likewise the buffer size
    EXPECT_EQ (countCalls ("SetSoundDeviceProfile"), 1);      // and the sound-device setting

    // Read back from the unit, the tree is the one that was saved.
    refreshSession();
    EXPECT_EQ (xmlOf (session->getTree()), saved);
}

TEST_F (SessionFileTest, AUnitValueThatCouldNotBeReadIsUnknownLeftOutOfASaveAndLeftAsItIsByTheFile)
{
    // The clock on USB (not the internal one a made-up value would claim).
    plugUnit ({ { "clockSource", 2 } });

    struct Case
    {
        const char* name;
        std::function<void()> fault;
        const juce::Identifier& property;
    };
    const Case cases[] = {
        { "clock source", [&] { addFault ("AudioControlRequestGet", 0x8b, -1, 0xa1); }, ids.ClockSource },
        { "sample rate", [&] { addFault ("GetCurrentSampleRate"); }, ids.SampleRate },
        { "ASIO buffer size", [&] { addFault ("GetASIOInstanceInfo"); }, ids.ASIOBufferSize },
        { "sound devices", [&] { addFault ("GetExtendedInfo"); }, ids.WASAPIEnabled },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        session.reset();
        host.reset();
        ASSERT_TRUE (control->clearFaults().ok());
        c.fault();
        startWithFiles ({});
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! session->isReadingModules(); }));

        EXPECT_TRUE (session->getTree().hasProperty (c.property));
        EXPECT_TRUE (session->getTree()[c.property].isVoid());

        const auto target = file ("unread.qelsession");
        ASSERT_TRUE (document->saveDocument (target).wasOk());
        const auto saved = juce::parseXML (target);
        ASSERT_NE (saved, nullptr);
        EXPECT_FALSE (saved->hasAttribute (c.property.toString()));
        for (const auto* other : { &ids.SampleRate, &ids.ASIOBufferSize, &ids.WASAPIEnabled, &ids.ClockSource })
            EXPECT_TRUE (*other == c.property || saved->hasAttribute (other->toString())) << other->toString();

        // Opened again, the file leaves the value as the unit has it and applies the rest.
        ASSERT_TRUE (control->clearFaults().ok());
        clearJournal();
        ASSERT_TRUE (document->loadDocument (target).wasOk());
        EXPECT_EQ (session->status.getText(), "");
        const auto sets = controlSets();
        EXPECT_EQ (std::find (sets.begin(), sets.end(), "a1 8b 0 01"), sets.end());
        EXPECT_EQ (std::count_if (sets.begin(), sets.end(), [] (const auto& set) { return set.rfind ("a1 8b", 0) == 0; }),
                   c.property == ids.ClockSource ? 0 : 1);
        EXPECT_EQ (countCalls ("SetASIOBufferPreferredSize"), c.property == ids.ASIOBufferSize ? 0 : 1);
        EXPECT_EQ (countCalls ("SetSoundDeviceProfile"), c.property == ids.WASAPIEnabled ? 0 : 1);
    }
}

TEST_F (SessionFileTest, RefusedFilesStopWithTheirTextAndWriteNothingAfterTheStop)
{
    startWithFiles ("qel-ah");

    struct Case
    {
        const char* name;
        std::function<juce::File()> makeFile;
        juce::String result, status;
        std::vector<std::string> sets;
    };

    const Case cases[] = {
        { "other model", [&] { return savedAndChanged ("model", [&] (auto& t) { t.setProperty (ids.QELModel, "QEL-A2", nullptr); }); }, "This session is for a different QEL type.", "", {} },
        { "root Settings", [&] { auto f = file ("settings.qelsession"); f.replaceWithText ("<?xml version=\"1.0\"?>\n<Settings QELModel=\"QEL-AH\"/>\n"); return f; }, "Invalid file format", "", {} },
        { "entities", [&] { auto f = file ("entities.qelsession"); f.replaceWithText ("<?xml version=\"1.0\"?>\n<!DOCTYPE z [<!ENTITY a \"aaaa\">]>\n<ZelkQELSession QELModel=\"&a;\"/>\n"); return f; }, "Invalid file format", "", {} },
        { "missing", [&] { return file ("nothing here.qelsession"); }, "Invalid file format", "", {} },
        { "clock source 5", [&] { return savedAndChanged ("clock", [&] (auto& t) { t.setProperty (ids.ClockSource, 5, nullptr); }); }, "", "Invalid file format - unsupported clock source", {} },
        { "mic gain 7", [&] { return savedAndChanged ("gain", [&] (auto& t) { t.getChildWithName (ids.Inputs).getChild (1).setProperty (ids.MicGain, 7, nullptr); }); }, "", "Invalid file format - unsupported mic gain", { "a1 8b 0 01", "a1 82 0 01", "a1 83 0 00" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        const auto target = c.makeFile();
        clearJournal();
        logger.clear();

        const auto result = document->loadDocument (target);
        EXPECT_EQ (result.getErrorMessage(), c.result);
        EXPECT_EQ (session->status.getText(), c.status);
        EXPECT_EQ (controlSets(), c.sets);
        EXPECT_TRUE (logger.contains (c.result.isNotEmpty() ? c.result : juce::String ("   load OK")));

        // A refused file reaches neither the ASIO settings nor the sound devices.
        const int applied = c.result.isEmpty() ? 1 : 0;
        EXPECT_EQ (countCalls ("SetSoundDeviceProfile"), applied);
    }
}

TEST_F (SessionFileTest, AFileOfTheCommandLineProgramIsRefusedWithAUnitAndStopsEarlyWithout)
{
    plug ("qel-ah");
    const auto cliFile = file ("cli.qelsession");
    juce::ChildProcess zelkqel;
    juce::StringArray command;
    command.add (getBinFolder().getChildFile ("zelkqel").getFullPathName());
    command.add ("config");
    command.add ("--save-file=" + cliFile.getFullPathName());
    ASSERT_TRUE (zelkqel.start (command));
    zelkqel.waitForProcessToFinish (20000);
    ASSERT_TRUE (cliFile.existsAsFile()) << zelkqel.readAllProcessOutput();
    ASSERT_FALSE (juce::parseXML (cliFile)->hasAttribute ("QELModel"));

    start ({});
    clearJournal();
    EXPECT_EQ (session->getDocument()->loadDocument (cliFile).getErrorMessage(), "This session is for a different QEL type.");
    EXPECT_TRUE (controlSets().empty());

    // Without a unit ever connected the model check passes; a value the file does not hold (the
    // buffer size) is left as it is, and nothing reaches a unit.
    session.reset();
    host.reset();
    ASSERT_TRUE (control->unplug ("0").ok());
    start ({});
    EXPECT_EQ (session->getDocument(), nullptr);
    Session::Document unconnected (*session, "QEL");
    EXPECT_TRUE (unconnected.loadDocument (cliFile).wasOk());
    EXPECT_EQ (session->status.getText(), "");
    EXPECT_TRUE (readJournal ("AudioControlRequestSet").empty());
    EXPECT_EQ (countCalls ("SetSoundDeviceProfile"), 0);
}

TEST_F (SessionFileTest, OnlyTheExpandedFlagsOfAFileReachTheSettings)
{
    startWithFiles ("qel-ah");
    const auto target = savedAndChanged ("ui", [&] (auto& t) {
        auto tab = t.getChildWithName (ids.UserInterface).getChildWithName (ids.ChannelsTab);
        tab.getChildWithName (ids.InputGroups).getChildWithName (ids.Modules).getChild (0).setProperty (ids.Expanded, 0, nullptr);
        tab.getChildWithName (ids.OutputGroups).getChildWithName (ids.Modules).getChild (1).removeProperty (ids.Expanded, nullptr);
        tab.getChildWithName (ids.Inputs).appendChild (juce::ValueTree (ids.Input, { { ids.MeterUnits, 3 } }), nullptr);
        tab.setProperty (ids.SelectedTab, "Planted", nullptr);
    });
    auto settingsTab = host->settings.getTree().getChildWithName (ids.UserInterface).getChildWithName (ids.ChannelsTab);
    settingsTab.getChildWithName (ids.OutputGroups).getChildWithName (ids.Modules).getChild (1).setProperty (ids.Expanded, false, nullptr);

    ASSERT_TRUE (document->loadDocument (target).wasOk());
    EXPECT_FALSE ((bool) settingsTab.getChildWithName (ids.InputGroups).getChildWithName (ids.Modules).getChild (0)[ids.Expanded]);
    EXPECT_TRUE ((bool) settingsTab.getChildWithName (ids.InputGroups).getChildWithName (ids.Modules).getChild (1)[ids.Expanded]);
    EXPECT_FALSE ((bool) settingsTab.getChildWithName (ids.OutputGroups).getChildWithName (ids.Modules).getChild (1)[ids.Expanded]);
    EXPECT_EQ (settingsTab.getChildWithName (ids.Inputs).getNumChildren(), 0);
    EXPECT_FALSE (settingsTab.hasProperty (ids.SelectedTab));
    EXPECT_FALSE (session->getTree().getChildWithName (ids.UserInterface).isValid());
}

TEST_F (SessionFileTest, TheLastFileIsRememberedPerProductName)
{
    startWithFiles ("qel-ah");
    const auto target = file ("last.qelsession");

    EXPECT_EQ (document->getLastDocumentOpened(), juce::File());
    document->setLastDocumentOpened (target);
    EXPECT_EQ (host->settings.getTree()["LastSessionFileQEL-AH"].toString(), target.getFullPathName());
    EXPECT_EQ (document->getLastDocumentOpened(), target);

    host->settings.getTree().setProperty ("LastSessionFileQEL-AH", "relative/name.qelsession", nullptr);
    EXPECT_EQ (document->getLastDocumentOpened(), juce::File());

    document->setFile (target);
    EXPECT_EQ (document->getDocumentTitle(), "last");
}

// A save that waits for a module read: those waiting for the saves to end (a quit) hear of it
// once the save's own completion has run, with the reason of a failed save. Only a file that
// was written becomes the last session file.
TEST_F (SessionFileTest, WaitersHearWhenTheSavesEndAndOnlyAWrittenFileIsTheLast)
{
    const zelk::test::ScopedEnvironmentVariable pause (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable, "20");
    start ("default");
    ASSERT_TRUE (zelk::test::pumpUntil ([this] { return host->taskQueue.getCurrentTask() == nullptr; }));
    const auto earlier = file ("earlier.qelsession");
    session->getDocument()->setLastDocumentOpened (earlier);

    std::optional<juce::String> nothingWaits;
    session->whenSavesEnded ([&] (const juce::String& failure) { nothingWaits = failure; });
    EXPECT_EQ (nothingWaits, juce::String()) << "called at once";

    struct Case
    {
        juce::File target;
        bool written;
    };
    for (const auto& [target, written] : { Case { file ("nodir").getChildFile ("x.qelsession"), false }, Case { file ("x.qelsession"), true } })
    {
        SCOPED_TRACE (target.getFullPathName());
        refreshSession(); // the QEL-C module is read again
        std::vector<juce::String> order;
        session->getDocument()->saveAsAsync (target, false, false, false, [&] (auto) { order.push_back ("saved"); });
        ASSERT_TRUE (session->isSaving());
        std::optional<juce::String> failure;
        session->whenSavesEnded ([&] (const juce::String& reason) {
            order.push_back ("ended");
            failure = reason;
        });
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return failure.has_value(); }));
        EXPECT_EQ (order, (std::vector<juce::String> { "saved", "ended" }));
        EXPECT_FALSE (session->isSaving());
        EXPECT_EQ (failure->isEmpty(), written) << *failure;
        EXPECT_TRUE (written || failure->startsWith ("Unable to save '" + target.getFullPathName() + "'")) << *failure;
        EXPECT_EQ (session->getDocument()->getLastDocumentOpened(), written ? target : earlier);
    }
}

// Save, Save as and the save offered before Exit, New session or closing the window all save
// through the framework's asynchronous save, as here.
TEST_F (SessionFileTest, ASaveWaitsForTheModuleReadsAndWritesTheUnitsValuesOrLeavesTheModuleOut)
{
    const zelk::test::ScopedEnvironmentVariable pause (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable, "20");
    start ("default");
    ASSERT_TRUE (zelk::test::pumpUntil ([this] { return host->taskQueue.getCurrentTask() == nullptr; }));
    std::optional<juce::FileBasedDocument::SaveResult> answer;
    const auto save = [&] (const juce::File& target) {
        answer.reset();
        session->getDocument()->saveAsAsync (target, false, false, false, [&] (auto result) { answer = result; });
    };

    // Another program switches the 5 V supply on at 2300 mV: the rebuilt QEL-C tree holds the
    // defaults until its read has ended, and a save made then waits for that read. A second
    // outside change meanwhile replaces the document; the save still ends, with the values
    // the last read found, and the document shown takes the file.
    ASSERT_TRUE (host->interfaces.getSelected()->setModuleRegister (1, 4, 0x88FC).wasOk());
    refreshSession();
    const auto target = file ("at once.qelsession");
    save (target);
    EXPECT_FALSE (answer.has_value());
    refreshSession();
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return answer.has_value(); }));
    EXPECT_EQ (*answer, juce::FileBasedDocument::savedOk);
    const auto text = target.loadFileAsString();
    EXPECT_TRUE (text.contains ("TARGET_MILLIVOLTS=\"2300\"")) << text;
    EXPECT_TRUE (text.contains ("DC5V_POWER_ENABLED=\"1\"")) << text;
    EXPECT_TRUE (logger.contains ("Save of " + target.getFullPathName() + " waits for the module reads"));
    EXPECT_EQ (session->getDocument()->getFile(), target);
    EXPECT_FALSE (session->getDocument()->hasChangedSinceSaved());

    // A read that fails leaves the defaults in the tree: the save reads the module again and,
    // when that fails too, writes the rest without that module's settings and says so once.
    addFault ("AudioControlRequestGet", 0x83, 5);
    refreshSession();
    const int failuresBefore = session->status.getFailureCount();
    const auto partial = file ("partial.qelsession");
    save (partial);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return answer.has_value(); }));
    EXPECT_EQ (*answer, juce::FileBasedDocument::savedOk);
    const auto partialText = partial.loadFileAsString();
    EXPECT_FALSE (partialText.contains ("ComboModule")) << partialText;
    EXPECT_TRUE (partialText.contains ("<Module/>\r\n  </Modules>")) << partialText;
    EXPECT_EQ (session->status.getFailureCount(), failuresBefore + 1);
    EXPECT_TRUE (session->status.getText().startsWith (
        "Saved '" + partial.getFullPathName()
        + "' without the settings of the module in the Outer slot, which could not be read from the unit (Error getting module register"))
        << session->status.getText();
}

class SessionSaveTest : public SessionFileTest
{
protected:
    void SetUp() override
    {
        ::setenv (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable, "20", 1);
        SessionFileTest::SetUp();
    }

    void TearDown() override
    {
        SessionFileTest::TearDown();
        ::unsetenv (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable);
    }

    void save (const juce::File& target)
    {
        answer.reset();
        // As the commands do: a failure is shown with the text of the document shown then.
        session->getDocument()->saveAsAsync (target, false, false, false, [this] (auto result) {
            answer = result;
            failure = session->getDocument()->getLastSaveFailure();
        });
    }

    bool saved()
    {
        return zelk::test::pumpUntil ([this] { return answer.has_value(); });
    }

    bool idle()
    {
        return zelk::test::pumpUntil ([this] { return host->taskQueue.getCurrentTask() == nullptr; });
    }

    std::optional<juce::FileBasedDocument::SaveResult> answer;
    juce::String failure;
};

TEST_F (SessionSaveTest, ASaveAfterAFailedReadReadsAgainAndAFileWithoutTheModuleLeavesItAlone)
{
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "100");
    start ("default");
    ASSERT_TRUE (idle());

    // The unit at 5 V on and 1500 mV; the read after an outside change fails, and says so once.
    ASSERT_TRUE (host->interfaces.getSelected()->setModuleRegister (1, 4, 0x85DC).wasOk());
    addFault ("AudioControlRequestGet", 0x83, 8);
    refreshSession();
    auto combo = session->getComboSessionConfiguration (1);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return combo->hasUnreadTree(); }));
    const int failuresShown = session->status.getFailureCount();

    // The fault is gone: a save reads the module again, waits for it and writes its values.
    ASSERT_TRUE (control->clearFaults().ok());
    clearJournal();
    const auto whole = file ("whole.qelsession");
    save (whole);
    ASSERT_TRUE (saved());
    EXPECT_EQ (*answer, juce::FileBasedDocument::savedOk);
    EXPECT_GE (countModuleReads (0x83, 8), 1);
    EXPECT_TRUE (whole.loadFileAsString().contains ("TARGET_MILLIVOLTS=\"1500\"")) << whole.loadFileAsString();
    EXPECT_TRUE (whole.loadFileAsString().contains ("DC5V_POWER_ENABLED=\"1\""));
    EXPECT_EQ (session->status.getFailureCount(), failuresShown);

    // A save asked while a read fails for good says so once: the read's notice is the save's.
    addFault ("AudioControlRequestGet", 0x83, 8);
    refreshSession();
    const auto partial = file ("partial.qelsession");
    save (partial);
    ASSERT_TRUE (saved());
    EXPECT_EQ (*answer, juce::FileBasedDocument::savedOk);
    EXPECT_EQ (session->status.getFailureCount(), failuresShown + 1);
    EXPECT_TRUE (session->status.getText().startsWith ("Saved '" + partial.getFullPathName() + "' without the settings"));
    EXPECT_FALSE (partial.loadFileAsString().contains ("ComboModule"));
    // The file is not the whole session: the document stays changed, so closing it asks.
    EXPECT_EQ (session->getDocument()->getFile(), partial);
    EXPECT_TRUE (session->getDocument()->hasChangedSinceSaved());

    // The read tried again a little later fails too, and adds no second message to the save's.
    clearJournal();
    ASSERT_TRUE (zelk::test::pumpUntil ([&] {
        return countModuleReads (0x83, 8) >= 1 && ! session->getComboSessionConfiguration (1)->isReadingTree();
    }));
    EXPECT_EQ (session->status.getFailureCount(), failuresShown + 1) << session->status.getText();

    // Opening that file writes nothing to the module and says that the module was left as it is.
    ASSERT_TRUE (control->clearFaults().ok());
    refreshSession();
    ASSERT_TRUE (idle());
    clearJournal();
    ASSERT_TRUE (session->getDocument()->loadDocument (partial).wasOk());
    for (const auto& set : controlSets())
        EXPECT_EQ (set.rfind ("a4 83 ", 0), std::string::npos) << set;
    EXPECT_EQ (session->status.getText(), "The file holds no settings for the module in the Outer slot, which was left as it is");
    EXPECT_EQ (session->getComboSessionConfiguration (1)->getTargetMillivolts(), 1500);
}

TEST_F (SessionSaveTest, ASaveWhileOutsideChangesGoOnEndsAfterOneReadAndShowsThatItWaits)
{
    start ("default");
    ASSERT_TRUE (idle());

    // Another program switches the 5 V supply on at 2300 mV and goes on changing the unit every
    // 30 ms, faster than a read (20 + 13 x 20 ms): each change rebuilds the session.
    ASSERT_TRUE (host->interfaces.getSelected()->setModuleRegister (1, 4, 0x88FC).wasOk());
    refreshSession();
    const auto target = file ("busy.qelsession");
    save (target);
    EXPECT_EQ (host->taskQueue.getTree()[ids.SaveWaiting].toString(), "Saving busy.qelsession ...");

    const auto until = juce::Time::getMillisecondCounter() + 4000;
    while (! answer.has_value() && juce::Time::getMillisecondCounter() < until)
    {
        refreshSession();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (30);
    }

    // Before, the save waited for a read that every change stopped, as long as they went on.
    ASSERT_TRUE (answer.has_value());
    EXPECT_EQ (*answer, juce::FileBasedDocument::savedOk);
    EXPECT_TRUE (target.loadFileAsString().contains ("TARGET_MILLIVOLTS=\"2300\"")) << target.loadFileAsString();
    EXPECT_TRUE (target.loadFileAsString().contains ("DC5V_POWER_ENABLED=\"1\""));
    EXPECT_FALSE (host->taskQueue.getTree().hasProperty (ids.SaveWaiting));
}

TEST_F (SessionSaveTest, ASaveWhoseUnitGoesOrIsReplacedIsRefusedAndWritesNothing)
{
    ::setenv (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable, "100", 1);
    start ("two-units", true);
    ASSERT_TRUE (idle());
    ASSERT_NE (session->getComboSessionConfiguration (1), nullptr);

    // The unit with the QEL-C is unplugged while the save waits for its read; the other unit
    // takes its place.
    refreshSession();
    const auto gone = Session::nameOf (*host->interfaces.getSelected());
    const auto target = file ("gone.qelsession");
    save (target);
    ASSERT_FALSE (answer.has_value());
    ASSERT_TRUE (control->unplug ("0").ok());
    ASSERT_TRUE (saved());
    EXPECT_EQ (*answer, juce::FileBasedDocument::failedToWriteToFile);
    EXPECT_FALSE (target.exists());
    EXPECT_EQ (failure, "Unable to save '" + target.getFullPathName() + "': " + gone + " is no longer connected");
    ASSERT_TRUE (zelk::test::pumpUntil ([this] { return session->getComboSessionConfiguration (1) == nullptr; }));
    EXPECT_EQ (session->getDocument()->getFile(), juce::File());
}

TEST_F (SessionSaveTest, ASaveWaitsNoLongerThanItsLimitAndLeavesOutAModuleStillUnread)
{
    // A task that never ends (as a question nobody answers) holds up the module read behind it.
    struct EndlessTask : Task
    {
        void start() override {}
        void cancel() override { finished(); }
        juce::Component* getComponent() override { return nullptr; }
    };
    const zelk::test::ScopedEnvironmentVariable limit (Session::Document::saveWaitLimitOverrideVariable, "300");
    start ("default");
    ASSERT_TRUE (idle());
    host->taskQueue.addTask (new EndlessTask());
    refreshSession();

    const auto target = file ("late.qelsession");
    const auto asked = juce::Time::getMillisecondCounter();
    save (target);
    ASSERT_TRUE (saved());
    EXPECT_LT (juce::Time::getMillisecondCounter() - asked, 3000u);
    EXPECT_EQ (*answer, juce::FileBasedDocument::savedOk);
    EXPECT_FALSE (target.loadFileAsString().contains ("ComboModule"));
    EXPECT_TRUE (session->status.getText().endsWith (
        "could not be read from the unit (its read had not started, other work on the unit came first)"))
        << session->status.getText();

    host->taskQueue.getCurrentTask()->cancel();
}

// A save reads the QEL-C's status on the poll worker: while the unit holds that read the message
// thread goes on, and past the save's limit the save is refused with its reason, the file left as
// it was and the session still changed. Answered in time, the same save is written.
TEST_F (SessionSaveTest, ASaveReadsTheModulesStatusOffTheMessageThreadAndIsRefusedPastItsLimit)
{
    const zelk::test::ScopedEnvironmentVariable limit (Session::Document::saveWaitLimitOverrideVariable, "1000");
    start ("default");
    ASSERT_TRUE (idle());
    const auto target = file ("status.qelsession");
    save (target);
    ASSERT_TRUE (saved());
    ASSERT_EQ (*answer, juce::FileBasedDocument::savedOk);
    const auto before = target.loadFileAsString();
    session->setMicGain (session->getInputChannel (0), 10);
    ASSERT_TRUE (session->getDocument()->hasChangedSinceSaved());

    qelsim::SimFault slow;
    slow.kind = qelsim::SimFault::Kind::slow;
    slow.entryPoint = "AudioControlRequestGet";
    slow.selector = 0x83;
    slow.channel = ComboRegisters::status;
    slow.delayMs = 6000;
    ASSERT_TRUE (control->addFault (slow).ok());
    const auto asked = juce::Time::getMillisecondCounterHiRes();
    save (target);
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - asked, 1000.0) << "the save waited on the message thread";
    ASSERT_TRUE (saved());
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - asked, 4000.0) << "the save outlasted its limit";
    EXPECT_EQ (*answer, juce::FileBasedDocument::failedToWriteToFile);
    EXPECT_EQ (failure, "Unable to save '" + target.getFullPathName() + "': " + Session::Document::statusUnreadReason);
    EXPECT_EQ (target.loadFileAsString(), before);
    EXPECT_TRUE (session->getDocument()->hasChangedSinceSaved());

    // The held read comes back; the next save is answered in time and written.
    ASSERT_TRUE (control->clearFaults().ok());
    save (target);
    ASSERT_TRUE (saved());
    EXPECT_EQ (*answer, juce::FileBasedDocument::savedOk);
    EXPECT_TRUE (target.loadFileAsString().contains ("MicGain=\"10\""));
    EXPECT_FALSE (session->getDocument()->hasChangedSinceSaved());
}

// A save asked while a notice is open does not wait for the notice: the module read it needs runs
// beside it, and the save writes the module's values long before its limit.
TEST_F (SessionSaveTest, ASaveAskedWhileANoticeIsOpenDoesNotWaitForTheNotice)
{
    const zelk::test::ScopedEnvironmentVariable limit (Session::Document::saveWaitLimitOverrideVariable, "3000");
    start ("default");
    ASSERT_TRUE (idle());
    ASSERT_TRUE (host->interfaces.getSelected()->setModuleRegister (1, 4, 0x85DC).wasOk());
    host->taskQueue.showMessage ("A notice nobody has closed yet", 2, nullptr);
    refreshSession(); // its read of the QEL-C queues behind the notice

    const auto target = file ("notice.qelsession");
    const auto asked = juce::Time::getMillisecondCounter();
    save (target);
    ASSERT_TRUE (saved());
    EXPECT_LT (juce::Time::getMillisecondCounter() - asked, 2500u);
    EXPECT_EQ (*answer, juce::FileBasedDocument::savedOk);
    EXPECT_TRUE (target.loadFileAsString().contains ("TARGET_MILLIVOLTS=\"1500\"")) << target.loadFileAsString();
    EXPECT_FALSE (session->status.getText().contains ("without")) << session->status.getText();
    host->taskQueue.getCurrentTask()->cancel();
}

// A QEL-C without firmware takes nothing from a file: opening one leaves the session changed,
// and saving over a file keeps what that file holds for the module (3300 mV) instead of erasing
// it; a file without such settings (an empty slot, another model, no session at all) gets none.
TEST_F (SessionSaveTest, ASaveKeepsWhatTheFileHoldsForAModuleItCouldNotRead)
{
    const zelk::test::ScopedEnvironmentVariable hold (ModuleSessionConfiguration::noFirmwareHoldOverrideVariable, "0");
    plugUnit ({ { "slots",
                  { { { "module", "QEL-A" }, { "reported", 1 }, { "actual", 8 } },
                    { { "module", "QEL-C" }, { "reported", 7 }, { "actual", 7 }, { "registers", { { "0", "0xFFFF" } } } } } } });
    start ("");
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return session->getComboSessionConfiguration (1)->hasNoFirmware(); }));

    auto stored = ComboSessionConfiguration::createDefaultTree();
    stored.setProperty (ids.TARGET_MILLIVOLTS, 3300, nullptr);
    const auto sessionFile = [&] (const juce::String& name, const juce::ValueTree& tree) {
        const auto target = file (name);
        EXPECT_TRUE (target.replaceWithText (Session::Document::createFileText (tree, host->settings.getTree())));
        return target;
    };
    const auto bench = sessionFile ("bench.qelsession", treeWithModule (1, stored));

    auto* document = session->getDocument();
    ASSERT_TRUE (document->loadFrom (bench, false).wasOk());
    EXPECT_EQ (session->status.getText(), "The settings for the QEL-C module in the Outer slot were not applied (the module has no firmware)");
    EXPECT_TRUE (document->hasChangedSinceSaved()) << "the session is not what the unit has";

    save (bench);
    ASSERT_TRUE (saved());
    EXPECT_EQ (*answer, juce::FileBasedDocument::savedOk);
    EXPECT_TRUE (bench.loadFileAsString().contains ("TARGET_MILLIVOLTS=\"3300\"")) << bench.loadFileAsString();
    EXPECT_EQ (session->status.getText(),
               "Saved '" + bench.getFullPathName()
                   + "' with the settings of the module in the Outer slot kept from the file, since they could not be read from "
                     "the unit (the module has no firmware)");
    EXPECT_FALSE (document->hasChangedSinceSaved()) << "the file holds the whole session";

    auto otherModel = treeWithModule (1, stored);
    otherModel.setProperty (ids.QELModel, "QEL-AT", nullptr);
    const struct
    {
        const char* what;
        juce::File target;
    } nothingToKeep[] = {
        { "an empty slot", sessionFile ("empty slot.qelsession", treeWithModule (1, juce::ValueTree (ids.Module))) },
        { "another model", sessionFile ("other model.qelsession", otherModel) },
        { "no session", [&] { auto f = file ("notes.qelsession"); f.replaceWithText ("TARGET_MILLIVOLTS=\"3300\""); return f; }() },
    };
    for (const auto& c : nothingToKeep)
    {
        save (c.target);
        ASSERT_TRUE (saved()) << c.what;
        EXPECT_FALSE (c.target.loadFileAsString().contains ("ComboModule")) << c.what;
        EXPECT_TRUE (session->status.getText().contains ("without the settings of the module in the Outer slot")) << c.what;
        EXPECT_TRUE (session->getDocument()->hasChangedSinceSaved()) << c.what;
    }
}
