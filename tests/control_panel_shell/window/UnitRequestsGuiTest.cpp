// What the user asks of the selected unit goes to that unit or to none: a session file's module
// settings still being written, the revert questions, New session's save question, the session
// file choosers and the ASIO buffer size, on a whole Controller over simulated units that go
// while the request is on its way.

#include "ComboSessionConfiguration.h"
#include "ControllerGuiTest.h"
#include "Identifiers.h"
#include "MessageLoopSupport.h"
#include "SessionDocument.h"
#include "TDMSessionConfiguration.h"
#include "Task.h"

#include <cstdlib>
#include <fstream>
#include <optional>

namespace
{
/** A copy of the default unit with its own serial number and custom name. */
nlohmann::json unitNamed (const std::string& serial, const std::string& name)
{
    std::ifstream in (qelsim::SimControl::scenarioFolder() + "/default.json");
    auto unit = nlohmann::json::parse (in);
    unit["instanceId"] = "USB\\VID_2B5A&PID_0100\\" + serial;
    unit["calibration"]["customName"] = name;
    return unit;
}

/** The unit with a QEL-T (its image current) in the center slot, ready that long after the
    plug, and a QEL-A in the outer slot. */
nlohmann::json withTDM (nlohmann::json unit, int readyDelayMs)
{
    unit["slots"] = { { { "module", "QEL-T" },
                        { "reported", 6 },
                        { "actual", 6 },
                        { "registers", { { "1", "0x020F" }, { "2", "0x2000" } } },
                        { "readyDelayMs", readyDelayMs } },
                      { { "module", "QEL-A" } } };
    unit["tdmImage"] = { { "version", "0x022C" }, { "length", 20740 } };
    return unit;
}

class UnitRequestsTest : public zelk::test::ControllerGuiTest
{
protected:
    void SetUp() override
    {
        ControllerGuiTest::SetUp();
        if (! isReady())
            return;
        ::setenv (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable, "20", 1);
        ::setenv (TDMSessionConfiguration::pauseOverrideVariable, "5", 1);
    }

    void TearDown() override
    {
        Controller::dismissModalComponents();
        ControllerGuiTest::TearDown();
        ::unsetenv (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable);
        ::unsetenv (TDMSessionConfiguration::pauseOverrideVariable);
    }

    /** Plugs the units in this order (device index 0 first) and starts the Controller on them. */
    void start (const std::vector<nlohmann::json>& units)
    {
        int n = 0;
        for (const auto& unit : units)
        {
            const auto file = stateFolder.getChildFile ("unit" + juce::String (n++) + ".json");
            ASSERT_TRUE (file.replaceWithText (unit.dump (2)));
            plug (file.getFullPathName().toStdString());
        }
        Controller::Options options;
        options.settingsFile = stateFolder.getChildFile ("settings.xml");
        options.devices = listOptions (true);
        controller = std::make_unique<Controller> (owner, options);
        // The log lines come to the test (the program's log takes them otherwise).
        juce::Logger::setCurrentLogger (&logger);
        ASSERT_TRUE (zelk::test::refreshSessionAndReadUnit (controller->getSession()));
        controller->listenToSession();
        ASSERT_TRUE (idle());
    }

    bool idle()
    {
        return zelk::test::pumpUntil ([this] {
            return controller->getTaskQueue().getCurrentTask() == nullptr && ! controller->getSession().isReadingModules();
        });
    }

    /** Selects the unit with this serial number, as the unit box does, and waits for its session
        and the unit's own settings in it. */
    void select (const juce::String& serial)
    {
        auto& interfaces = controller->getInterfaces();
        for (int i = 0; i < interfaces.getNumInterfaces(); ++i)
            if (interfaces.getInterface (i)->getDeviceInstanceId().endsWith (serial))
                interfaces.select (i);
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return selectedSerialIs (serial) && controller->getSession().isConnected(); }));
        ASSERT_TRUE (zelk::test::deliverPendingMessages());
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! controller->getSession().isReadingUnit(); }));
    }

    bool selectedSerialIs (const juce::String& serial) const
    {
        const auto unit = controller->getSelectedUnit();
        return unit != nullptr && unit->getDeviceInstanceId().endsWith (serial);
    }

    /** Unplugs the unit with this serial number and waits until another is selected. */
    void unplug (const std::string& serial)
    {
        ASSERT_TRUE (control->unplug (serial).ok());
        ASSERT_TRUE (zelk::test::pumpUntil ([&] {
            return ! controller->getInterfaces().getListedInstanceIds().joinIntoString (" ").contains (serial)
                   && ! selectedSerialIs (serial) && controller->getSession().isConnected();
        }));
        ASSERT_TRUE (zelk::test::deliverPendingMessages());
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! controller->getSession().isReadingUnit(); }));
    }

    /** Plugs C2 back at another sample rate (so a file shows whose session it holds) and waits
        until it is selected again, its session read. */
    void plugBackC2()
    {
        auto unit = unitNamed ("QEL0000C2", "Bench C2");
        unit["sampleRate"] = 96000;
        const auto file = stateFolder.getChildFile ("c2-back.json");
        ASSERT_TRUE (file.replaceWithText (unit.dump (2)));
        plug (file.getFullPathName().toStdString());
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return selectedSerialIs ("QEL0000C2") && controller->getSession().isConnected(); }));
        ASSERT_TRUE (idle());
        ASSERT_EQ (controller->getSession().getSampleRate(), 96000);
    }

    void invoke (juce::CommandID command) { controller->getCommander().getCommandManager().invokeDirectly (command, false); }

    /** What the queue shows: "question" (two buttons), "notice" (one), empty for nothing. */
    juce::String shownDialog() const
    {
        const auto task = controller->getTaskQueue().getCurrentTask();
        const auto* alert = task != nullptr ? dynamic_cast<juce::AlertWindow*> (task->getComponent()) : nullptr;
        return alert == nullptr ? juce::String() : alert->getNumButtons() == 1 ? "notice"
                                                                               : "question";
    }

    /** Whether the log has a line that holds `text`. */
    bool logged (const juce::String& text) const
    {
        for (const auto& line : logger.getLines())
            if (line.contains (text))
                return true;
        return false;
    }

    /** Answers the question or notice the queue shows with its button `answer` (1: the first). */
    bool answerShown (int answer)
    {
        const auto task = controller->getTaskQueue().getCurrentTask();
        auto* alert = task != nullptr ? dynamic_cast<juce::AlertWindow*> (task->getComponent()) : nullptr;
        if (alert == nullptr || ! zelk::test::pumpUntil ([&] { return alert->isCurrentlyModal(); }))
            return false;
        alert->exitModalState (answer);
        return zelk::test::deliverPendingMessages();
    }

    /** Chooses the file in the command's file chooser, as typed into its name box, and presses
        its "Open" or "Save" button; false when no chooser shows. */
    bool chooseFile (const juce::File& file)
    {
        auto* manager = juce::ModalComponentManager::getInstance();
        juce::FileChooserDialogBox* dialog = nullptr;
        if (! zelk::test::pumpUntil ([&] {
                for (int i = 0; i < manager->getNumModalComponents() && dialog == nullptr; ++i)
                    dialog = dynamic_cast<juce::FileChooserDialogBox*> (manager->getModalComponent (i));
                return dialog != nullptr;
            }))
            return false;
        auto* browser = findChild<juce::FileBrowserComponent> (*dialog);
        if (browser == nullptr)
            return false;
        browser->setRoot (file.getParentDirectory());
        browser->setFileName (file.getFileName());
        for (auto* button : findChildren<juce::TextButton> (*dialog))
            if (button->getButtonText() == "Open" || button->getButtonText() == "Save")
                button->triggerClick();
        return zelk::test::pumpUntil ([&] { return manager->getNumModalComponents() == 0 || shownDialog().isNotEmpty(); });
    }

    template <typename Kind>
    static std::vector<Kind*> findChildren (juce::Component& parent)
    {
        std::vector<Kind*> found;
        for (auto* child : parent.getChildren())
        {
            if (auto* kind = dynamic_cast<Kind*> (child))
                found.push_back (kind);
            const auto below = findChildren<Kind> (*child);
            found.insert (found.end(), below.begin(), below.end());
        }
        return found;
    }

    template <typename Kind>
    static Kind* findChild (juce::Component& parent)
    {
        const auto found = findChildren<Kind> (parent);
        return found.empty() ? nullptr : found.front();
    }

    /** A picture of the screen, in ZELK_PICTURE_DIR when that is set (to look at after the run). */
    void picture (const std::string& name) const
    {
        // The dialog shown is painted first (one that the queue has just moved on to may not be).
        const auto task = controller->getTaskQueue().getCurrentTask();
        if (auto* alert = task != nullptr ? task->getComponent() : nullptr)
        {
            EXPECT_TRUE (zelk::test::pumpUntil ([&] { return alert->isCurrentlyModal() && alert->getPeer() != nullptr; }));
            if (auto* peer = alert->getPeer())
                peer->performAnyPendingRepaintsNow();
            EXPECT_TRUE (zelk::test::deliverPendingMessages());
        }
        const char* kept = std::getenv ("ZELK_PICTURE_DIR");
        const auto folder = kept != nullptr && *kept != 0 ? juce::File (kept) : stateFolder;
        EXPECT_TRUE (zelk::test::GuiProgram::screenshot (folder.getChildFile (name).getFullPathName().toStdString()));
    }

    /** Starts on C1 and C2, C1 selected, with every read of C1 answered that late, and has C1's
        own settings read again, so that a read of C1 is on its way. */
    void startWithC1sReadsLate (int delayMs)
    {
        start ({ unitNamed ("QEL0000C1", "Bench C1"), unitNamed ("QEL0000C2", "Bench C2") });
        ASSERT_TRUE (selectedSerialIs ("QEL0000C1"));
        qelsim::SimFault slow;
        slow.kind = qelsim::SimFault::Kind::slow;
        slow.entryPoint = "AudioControlRequestGet";
        slow.unit = "QEL0000C1";
        slow.delayMs = delayMs;
        ASSERT_TRUE (control->addFault (slow).ok());
        ASSERT_TRUE (control->clearJournal().ok());
        auto& session = controller->getSession();
        session.refresh();
        ASSERT_TRUE (session.isReadingUnit());
    }

    /** The control requests written to the unit with this serial number since the journal was cleared. */
    std::vector<qelsim::SimJournalEntry> setsTo (const std::string& serial)
    {
        std::vector<qelsim::SimJournalEntry> sets;
        for (auto& entry : readJournal ("AudioControlRequestSet"))
            if (entry.unitKey == serial)
                sets.push_back (entry);
        return sets;
    }
};
} // namespace

// A session file opened onto a unit whose QEL-T is still starting: its QEL-T settings wait for
// the module. The unit goes; the session is rebuilt for the other unit, whose QEL-T gets nothing
// of them, and a notice that stays says which unit the settings were for.
TEST_F (UnitRequestsTest, AStartingModulesSettingsFromAFileAreNotWrittenToTheUnitThatTakesItsPlace)
{
    if (! isReady())
        return;
    start ({ withTDM (unitNamed ("QEL0000A1", "Bench A"), 60000), withTDM (unitNamed ("QEL0000B2", "Bench B"), 0) });
    auto& session = controller->getSession();

    // The file: B's session, its QEL-T read.
    select ("QEL0000B2");
    ASSERT_TRUE (idle());
    ASSERT_TRUE (session.getTDMSessionConfiguration (0)->holdsModuleValues());
    const auto file = stateFolder.getChildFile ("tdm.qelsession");
    ASSERT_TRUE (session.getDocument()->saveAs (file, false, false, false) == juce::FileBasedDocument::savedOk);

    // A's QEL-T waits for its module a few seconds at most: on a busy machine its wait can end
    // before the unplugging is seen, and the settings are then no longer waiting. That is tried
    // again: the settings go to B (before) or to nobody, with the notice.
    const juce::String notice ("The session file's settings for the module in the Center slot were not written: Bench A is no longer connected");
    bool told = false;
    for (int attempt = 0; attempt < 4 && ! told; ++attempt)
    {
        if (attempt > 0)
        {
            plug (stateFolder.getChildFile ("unit0.json").getFullPathName().toStdString());
            ASSERT_TRUE (zelk::test::pumpUntil ([&] { return controller->getInterfaces().getNumInterfaces() == 2; }));
        }
        select ("QEL0000A1");
        ASSERT_TRUE (session.getDocument()->loadFrom (file, false).wasOk());
        ASSERT_TRUE (session.getTDMSessionConfiguration (0)->getStoredTreeBeingApplied().isValid()) << "A's QEL-T is still starting";
        ASSERT_TRUE (control->clearJournal().ok());

        unplug ("QEL0000A1");
        ASSERT_TRUE (selectedSerialIs ("QEL0000B2"));
        told = zelk::test::pumpUntil ([&] { return shownDialog() == "notice" && logged (notice); }, std::chrono::seconds (3));
        // B's QEL-T read (and whatever else) has had its time, or waits behind the notice: it
        // wrote nothing to B.
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! session.isReadingModules() || shownDialog().isNotEmpty(); }));
        EXPECT_TRUE (setsTo ("QEL0000B2").empty()) << setsTo ("QEL0000B2").front().selector;
        EXPECT_EQ (session.getTDMSessionConfiguration (0)->getStoredTreeBeingApplied().isValid(), false);
    }
    ASSERT_TRUE (told) << logger.joined();
    picture ("unit-went-stored-tree.png");

    // The notice is about the file, not about B: it stays when B goes too.
    ASSERT_TRUE (control->unplug ("QEL0000B2").ok());
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return controller->getInterfaces().getListedInstanceIds().isEmpty(); }));
    ASSERT_TRUE (zelk::test::deliverPendingMessages());
    EXPECT_EQ (shownDialog(), "notice");
}

// The revert questions asked on C2 go with C2: once it has gone, nothing is left to answer, and
// an answer given all the same reverts no other unit.
TEST_F (UnitRequestsTest, TheRevertQuestionsGoWithTheirUnit)
{
    if (! isReady())
        return;
    start ({ unitNamed ("QEL0000C1", "Bench C1"), unitNamed ("QEL0000C2", "Bench C2"), unitNamed ("QEL0000C3", "Bench C3") });
    for (const int unplugAfter : { 1, 2 })
    {
        SCOPED_TRACE (unplugAfter == 1 ? "unplugged while the first question shows" : "unplugged while the second shows");
        select ("QEL0000C2");
        ASSERT_TRUE (control->clearJournal().ok());
        invoke (Commander::revertFirmware);
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return shownDialog() == "question"; }));
        if (unplugAfter == 2)
        {
            ASSERT_TRUE (answerShown (1));
            ASSERT_TRUE (zelk::test::pumpUntil ([&] { return shownDialog() == "question"; })) << "Please disconnect all outputs";
        }
        unplug ("QEL0000C2");
        EXPECT_EQ (shownDialog(), "") << "the question went with its unit";
        EXPECT_FALSE (controller->getCommander().isAsking (Commander::revertFirmware));

        // Whatever still shows is answered yes, twice.
        for (int i = 0; i < 2 && shownDialog().isNotEmpty(); ++i)
            answerShown (1);
        ASSERT_TRUE (idle());
        EXPECT_TRUE (readJournal ("StartDfuRevertToFactoryImage").empty()) << "no other unit was reverted";
        plug (stateFolder.getChildFile ("unit1.json").getFullPathName().toStdString());
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return controller->getInterfaces().getNumInterfaces() == 3; }));
    }
}

// New session's save question asked on C2, C2 unplugged while it shows (and plugged back,
// restarted at another sample rate). "Discard changes" resets no other unit: after the unplug no
// new session starts and a notice says why; after the plug back the new session starts on C2.
// "Save" writes the session as it was when the question was asked (the 10x gain, not the
// restarted unit's values), reads nothing of any unit, and says so; the new session then starts
// as after "Discard changes".
TEST_F (UnitRequestsTest, NewSessionsAnswerAfterItsUnitWentResetsNoOtherUnit)
{
    if (! isReady())
        return;
    start ({ unitNamed ("QEL0000C1", "Bench C1"), unitNamed ("QEL0000C2", "Bench C2") });
    auto& session = controller->getSession();
    const auto file = stateFolder.getChildFile ("c2.qelsession");
    const juce::String refused ("No new session was started: Bench C2 is no longer connected");
    const struct
    {
        const char* what;
        int answer;
        bool plugBack;
    } cases[] = {
        { "Discard after the unplug", 2, false },
        { "Discard after a plug back", 2, true },
        { "Save after the unplug", 1, false },
        { "Save after a plug back", 1, true },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        select ("QEL0000C2");
        ASSERT_TRUE (idle());
        ASSERT_TRUE (session.getDocument()->saveAs (file, false, false, false) == juce::FileBasedDocument::savedOk);
        const auto saved = file.loadFileAsString();
        ASSERT_FALSE (saved.contains ("MicGain=\"10\""));
        session.setMicGain (session.getInputChannel (0), 10);
        ASSERT_TRUE (control->clearJournal().ok());
        logger.clear();

        invoke (Commander::newSession);
        ASSERT_TRUE (zelk::test::deliverPendingMessages());
        ASSERT_TRUE (controller->getCommander().isSaveQuestionShowing());
        unplug ("QEL0000C2");
        if (c.plugBack)
            plugBackC2();
        ASSERT_TRUE (selectedSerialIs (c.plugBack ? "QEL0000C2" : "QEL0000C1"));
        ASSERT_TRUE (controller->getCommander().isSaveQuestionShowing());
        const auto setsToC2 = setsTo ("QEL0000C2").size();
        // The QEL-C's status, which a save reads of the unit it writes.
        const auto statusReadsOfC2 = [&] {
            size_t count = 0;
            for (auto& entry : readJournal ("AudioControlRequestGet"))
                count += entry.unitKey == "QEL0000C2" && entry.unitId == 0xA4 && entry.channel == ComboRegisters::status ? 1 : 0;
            return count;
        };
        const auto statusReadsBefore = statusReadsOfC2();
        juce::ModalComponentManager::getInstance()->getModalComponent (0)->exitModalState (c.answer);
        const bool saves = c.answer == 1;
        if (saves || ! c.plugBack)
        {
            ASSERT_TRUE (zelk::test::pumpUntil ([&] { return shownDialog().isNotEmpty(); })) << logger.joined();
            EXPECT_EQ (shownDialog(), "notice");
        }
        if (saves)
        {
            EXPECT_TRUE (logged ("Saved '" + file.getFullPathName() + "' as the session was when the question was asked, reading nothing of the QEL (Bench C2 "))
                << logger.joined();
            EXPECT_EQ (statusReadsOfC2(), statusReadsBefore) << "the save read nothing of the unit";
        }
        EXPECT_EQ (logged (refused), ! c.plugBack) << logger.joined();
        if (c.plugBack)
        {
            ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! controller->getCommander().isSaveQuestionShowing(); }));
            ASSERT_TRUE (zelk::test::pumpUntil ([&] { return setsTo ("QEL0000C2").size() > setsToC2; })) << "no new session on C2";
        }
        picture (std::string ("new-session-") + (saves ? "save" : "discard") + (c.plugBack ? "-plugged-back" : "") + ".png");
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! session.isReadingModules(); }));
        EXPECT_TRUE (setsTo ("QEL0000C1").empty()) << "C1 was reset";
        const auto now = file.loadFileAsString();
        EXPECT_EQ (now == saved, ! saves);
        EXPECT_EQ (now.contains ("MicGain=\"10\""), saves) << "the session the question asked about";
        EXPECT_FALSE (now.contains ("SampleRate=\"96000\"")) << "not the restarted unit's";
        while (shownDialog().isNotEmpty())
            ASSERT_TRUE (answerShown (1));
        if (! c.plugBack)
        {
            plug (stateFolder.getChildFile ("unit1.json").getFullPathName().toStdString());
            ASSERT_TRUE (zelk::test::pumpUntil ([&] { return controller->getInterfaces().getNumInterfaces() == 2; }));
        }
    }
}

// The unit chosen is read at once, whatever another unit holds: C1 answers every request 2 s late
// while its own settings are being read again (a dozen requests, some 24 s); C2, chosen then, has
// its own settings read, its name among them, within seconds, not after C1's.
TEST_F (UnitRequestsTest, ASlowUnitsReadsDoNotHoldTheUnitChosenNext)
{
    if (! isReady())
        return;
    ASSERT_NO_FATAL_FAILURE (startWithC1sReadsLate (2000));

    const auto chosen = juce::Time::getMillisecondCounter();
    select ("QEL0000C2");
    EXPECT_LT (juce::Time::getMillisecondCounter() - chosen, 8000u) << "C2's settings waited for C1's";
    EXPECT_EQ (Session::nameOf (*controller->getSelectedUnit()), "Bench C2");
    ASSERT_TRUE (control->clearFaults().ok());
}

// C1's reads held a minute by the unit: C1 unplugged, the window follows at once to C2, as the
// held read ends with the unit that went instead of holding the driver until its time.
TEST_F (UnitRequestsTest, AnUnplugIsFollowedAtOnceWhileAReadOfTheUnitIsHeld)
{
    if (! isReady())
        return;
    ASSERT_NO_FATAL_FAILURE (startWithC1sReadsLate (60000));
    ASSERT_TRUE (zelk::test::pumpUntil ([&] {
        for (auto& entry : readJournal ("AudioControlRequestGet"))
            if (entry.unitKey == "QEL0000C1")
                return true;
        return false;
    }));

    ASSERT_TRUE (control->unplug ("QEL0000C1").ok());
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return selectedSerialIs ("QEL0000C2") && controller->getSession().isConnected(); },
                                        std::chrono::seconds (15)))
        << "the window waited for the read the unplugged unit held";
    ASSERT_TRUE (control->clearFaults().ok());
}

// The session file choosers opened on C2: C2 goes while one is open. "Open" applies the file to
// no other unit, "Save" writes no other unit's session under the name chosen for C2's; each says
// that C2 is no longer connected. Once C2 is plugged back, each acts on C2.
TEST_F (UnitRequestsTest, AChoosersFileGoesToTheUnitItWasOpenedFor)
{
    if (! isReady())
        return;
    start ({ unitNamed ("QEL0000C1", "Bench C1"), unitNamed ("QEL0000C2", "Bench C2") });
    auto& session = controller->getSession();
    const auto c2File = stateFolder.getChildFile ("c2.qelsession");
    const auto saveAsFile = stateFolder.getChildFile ("c2-as.qelsession");
    const struct
    {
        juce::CommandID command;
        juce::File chosen;
        bool plugBack;
        juce::String notice; // empty: done on C2
    } cases[] = {
        { Commander::openSession, c2File, false, "Unable to load '" + c2File.getFullPathName() + "': Bench C2 is no longer connected" },
        { Commander::saveSessionAs, saveAsFile, false, "Unable to save '" + saveAsFile.getFullPathName() + "': Bench C2 is no longer connected" },
        { Commander::openSession, c2File, true, {} },
        { Commander::saveSessionAs, saveAsFile, true, {} },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.command == Commander::openSession ? "Open" : "Save as") + (c.plugBack ? " after a plug back" : ""));
        select ("QEL0000C2");
        ASSERT_TRUE (idle());
        session.setMicGain (session.getInputChannel (0), 100);
        ASSERT_TRUE (session.getDocument()->saveAs (c2File, false, false, false) == juce::FileBasedDocument::savedOk);
        ASSERT_TRUE (saveAsFile.deleteFile());
        ASSERT_TRUE (control->clearJournal().ok());
        logger.clear();

        invoke (c.command);
        ASSERT_TRUE (zelk::test::deliverPendingMessages());
        unplug ("QEL0000C2");
        if (c.plugBack)
            plugBackC2();
        ASSERT_TRUE (selectedSerialIs (c.plugBack ? "QEL0000C2" : "QEL0000C1"));
        const auto setsToC2 = setsTo ("QEL0000C2").size();
        ASSERT_TRUE (chooseFile (c.chosen));
        if (c.notice.isNotEmpty())
        {
            ASSERT_TRUE (zelk::test::pumpUntil ([&] { return shownDialog() == "notice"; }));
            EXPECT_TRUE (logged (c.notice)) << logger.joined();
        }
        else
        {
            ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! controller->getCommander().isSaveQuestionShowing(); }));
            ASSERT_TRUE (idle());
            EXPECT_EQ (shownDialog(), "") << logger.joined();
        }
        picture (std::string (c.command == Commander::openSession ? "chooser-open" : "chooser-save-as") + (c.plugBack ? "-plugged-back" : "") + ".png");
        EXPECT_TRUE (setsTo ("QEL0000C1").empty()) << "the file was applied to C1";
        if (c.command == Commander::openSession)
            EXPECT_EQ (setsTo ("QEL0000C2").size() > setsToC2, c.plugBack) << "the file was applied to C2";
        else
            EXPECT_EQ (saveAsFile.loadFileAsString().contains ("SampleRate=\"96000\""), c.plugBack) << "C2's session, as it holds it now";
        if (c.notice.isNotEmpty())
        {
            EXPECT_FALSE (saveAsFile.exists()) << "C1's session was saved as C2's";
            ASSERT_TRUE (answerShown (1));
            plug (stateFolder.getChildFile ("unit1.json").getFullPathName().toStdString());
            ASSERT_TRUE (zelk::test::pumpUntil ([&] { return controller->getInterfaces().getNumInterfaces() == 2; }));
        }
    }
}

// A notice about a file the user saved stays when the unit goes: "Saved '...' without the
// settings of ..." is about the file, not about the unit, and is still there to read.
TEST_F (UnitRequestsTest, ANoticeAboutASavedFileStaysWhenTheUnitGoes)
{
    if (! isReady())
        return;
    start ({ unitNamed ("QEL0000C1", "Bench C1"), unitNamed ("QEL0000C2", "Bench C2") });
    auto& session = controller->getSession();
    select ("QEL0000C2");
    ASSERT_TRUE (idle());

    // C2's QEL-C can no longer be read: the save leaves it out and says so.
    qelsim::SimFault fault;
    fault.entryPoint = "AudioControlRequestGet";
    fault.unit = "QEL0000C2";
    fault.selector = 0x83;
    fault.channel = 5;
    ASSERT_TRUE (control->addFault (fault).ok());
    session.refresh();
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! session.isReadingModules() && shownDialog() == "notice"; }));
    ASSERT_TRUE (answerShown (1)) << "the read's failure";
    logger.clear();
    const auto file = stateFolder.getChildFile ("partial.qelsession");
    std::optional<juce::FileBasedDocument::SaveResult> saved;
    session.getDocument()->saveAsAsync (file, false, false, false, [&] (juce::FileBasedDocument::SaveResult result) { saved = result; });
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return saved.has_value() && shownDialog() == "notice"; }));
    EXPECT_EQ (*saved, juce::FileBasedDocument::savedOk);
    ASSERT_TRUE (logged ("Saved '" + file.getFullPathName() + "' without the settings of the module in the Outer slot"));

    // The notice of the failed read that the save tried again goes with C2; the save's stays.
    unplug ("QEL0000C2");
    EXPECT_EQ (shownDialog(), "notice");
    picture ("saved-without-notice-stays.png");
    EXPECT_FALSE (logged ("has gone: Saved '"));
}

// The ASIO buffer size is the selected unit's own: read from its ASIO instance and written to it
// by an open or a new session, the other unit's left as it is.
TEST_F (UnitRequestsTest, TheASIOBufferSizeIsTheSelectedUnits)
{
    if (! isReady())
        return;
    auto left = unitNamed ("QEL0000L1", "LEFT");
    left["asio"]["preferredSize"] = 128;
    auto right = unitNamed ("QEL0000R2", "RIGHT");
    right["asio"]["preferredSize"] = 1024;
    start ({ left, right });
    auto& session = controller->getSession();

    select ("QEL0000R2");
    EXPECT_EQ ((int) session.getTree()[Identifiers::get().ASIOBufferSize], 1024);
    EXPECT_EQ (session.getASIOBufferSize(), 1024);

    ASSERT_TRUE (control->clearJournal().ok());
    session.newSession();
    ASSERT_TRUE (idle());
    const auto sets = readJournal ("SetASIOBufferPreferredSize");
    ASSERT_FALSE (sets.empty());
    for (const auto& set : sets)
        EXPECT_EQ (set.unitKey, "QEL0000R2");
    EXPECT_EQ (session.getASIOBufferSize(), 512);

    // LEFT kept its size.
    select ("QEL0000L1");
    EXPECT_EQ ((int) session.getTree()[Identifiers::get().ASIOBufferSize], 128);
}
