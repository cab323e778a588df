// The question about saving a session's changes, asked by the Commander of a whole Controller on
// the simulated unit: one at a time, and its answer carried out on the session shown when it is
// given.

#include "ComboSessionConfiguration.h"
#include "ControllerGuiTest.h"
#include "MessageLoopSupport.h"
#include "SessionDocument.h"
#include "Task.h"

#include <cstdlib>
#include <fstream>
#include <optional>

namespace
{
class SaveQuestionTest : public zelk::test::ControllerGuiTest
{
protected:
    void SetUp() override
    {
        ControllerGuiTest::SetUp();
        if (! isReady())
            return;
        ::setenv (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable, "20", 1);
        plug ("default");
        Controller::Options options;
        options.settingsFile = stateFolder.getChildFile ("settings.xml");
        options.devices = listOptions (true);
        controller = std::make_unique<Controller> (owner, options);
        ASSERT_TRUE (zelk::test::refreshSessionAndReadUnit (controller->getSession()));
    }

    void TearDown() override
    {
        Controller::dismissModalComponents();
        ControllerGuiTest::TearDown();
        ::unsetenv (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable);
    }

    static int modalCount() { return juce::ModalComponentManager::getInstance()->getNumModalComponents(); }

    void invoke (juce::CommandID command) { controller->getCommander().getCommandManager().invokeDirectly (command, false); }

    /** Whether a message shows: the one task of the queue, a notice with its one button. */
    bool warned() const
    {
        const auto task = controller->getTaskQueue().getCurrentTask();
        const auto* alert = task != nullptr ? dynamic_cast<juce::AlertWindow*> (task->getComponent()) : nullptr;
        return alert != nullptr && alert->getNumButtons() == 1;
    }

    /** The session saved into `file` once its module reads have ended, then a gain changed. */
    void saveThenChange (const juce::File& file)
    {
        auto& session = controller->getSession();
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! session.isReadingModules(); }));
        ASSERT_TRUE (session.getDocument()->saveAs (file, false, false, false) == juce::FileBasedDocument::savedOk);
        session.setMicGain (session.getInputChannel (0), 10);
        ASSERT_TRUE (session.getDocument()->hasChangedSinceSaved());
    }
};
} // namespace

// Close main window three times and New session once while the question shows: one question.
// An outside change then rebuilds the session (an untitled document in place of the one asked
// about); "Save" writes the session shown into the file, which the document shown takes, and
// nothing of the question is left.
TEST_F (SaveQuestionTest, OneQuestionAtATimeAndItsAnswerGoesToTheSessionShown)
{
    if (! isReady())
        return;
    const auto file = stateFolder.getChildFile ("s1.qelsession");
    saveThenChange (file);
    const auto saved = file.loadFileAsString();

    for (auto command : { Commander::closeMainWindow, Commander::closeMainWindow, Commander::newSession, Commander::closeMainWindow })
        invoke (command);
    ASSERT_TRUE (zelk::test::deliverPendingMessages());
    EXPECT_EQ (modalCount(), 1);
    ASSERT_TRUE (controller->getCommander().isSaveQuestionShowing());

    auto& session = controller->getSession();
    session.refresh();
    EXPECT_EQ (session.getDocument()->getFile(), juce::File()) << "the rebuilt session's document is untitled";
    juce::ModalComponentManager::getInstance()->getModalComponent (0)->exitModalState (1); // "Save"
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return session.getDocument()->getFile() == file && ! session.isSaving(); }));
    EXPECT_NE (file.loadFileAsString(), saved);
    EXPECT_TRUE (file.loadFileAsString().contains ("MicGain=\"10\""));
    EXPECT_FALSE (session.getDocument()->hasChangedSinceSaved());
    ASSERT_TRUE (zelk::test::deliverPendingMessages());
    EXPECT_EQ (modalCount(), 0);
    EXPECT_FALSE (controller->getCommander().isSaveQuestionShowing());
}

// The unit asked about unplugged while the question shows: "Save" writes the session as it was
// when the question was asked (the 10x gain), asks nothing of any unit, and a notice says so.
TEST_F (SaveQuestionTest, SaveWritesTheSessionAskedAboutWhenItsUnitHasGone)
{
    if (! isReady())
        return;
    const auto file = stateFolder.getChildFile ("s2.qelsession");
    saveThenChange (file);

    invoke (Commander::closeMainWindow);
    ASSERT_TRUE (zelk::test::deliverPendingMessages());
    ASSERT_EQ (modalCount(), 1);
    ASSERT_TRUE (control->unplug ("0").ok());
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! controller->getSession().isConnected(); }));
    ASSERT_TRUE (zelk::test::deliverPendingMessages());
    ASSERT_FALSE (warned());
    juce::ModalComponentManager::getInstance()->getModalComponent (0)->exitModalState (1); // "Save"
    EXPECT_TRUE (zelk::test::pumpUntil ([this] { return warned(); })) << "the notice that says so";
    EXPECT_TRUE (file.loadFileAsString().contains ("MicGain=\"10\""));
    EXPECT_TRUE (file.loadFileAsString().contains ("<ComboModule"));
    EXPECT_FALSE (controller->getCommander().isSaveQuestionShowing());
}

// The same unit back with another module (its outer slot now empty) while the question shows:
// "Save" writes the session as it was when the question was asked, its QEL-C included, whether or
// not the session has been rebuilt for the unit by then.
TEST_F (SaveQuestionTest, ASaveWritesTheSessionAskedAboutWhenTheSameUnitComesBackWithAnotherModule)
{
    if (! isReady())
        return;
    const auto file = stateFolder.getChildFile ("s3.qelsession");
    saveThenChange (file);
    auto& session = controller->getSession();
    const auto asked = session.getDocument()->describeSelectedUnit();
    ASSERT_TRUE (session.getDocument()->isSelectedUnit (asked));

    invoke (Commander::closeMainWindow);
    ASSERT_TRUE (zelk::test::deliverPendingMessages());
    ASSERT_EQ (modalCount(), 1);

    std::ifstream in (qelsim::SimControl::scenarioFolder() + "/default.json");
    auto unit = nlohmann::json::parse (in);
    unit["slots"][1] = { { "module", "empty" } };
    const auto changed = stateFolder.getChildFile ("same-serial.json");
    ASSERT_TRUE (changed.replaceWithText (unit.dump (2)));
    ASSERT_TRUE (control->unplug ("0").ok());
    plug (changed.getFullPathName().toStdString());
    ASSERT_TRUE (zelk::test::pumpUntil ([&] {
        const auto now = controller->getSelectedUnit();
        return now != nullptr && now->getOpenedModuleTypes() != asked.moduleTypes;
    }));
    EXPECT_EQ (controller->getSelectedUnit()->getDeviceInstanceId(), asked.instanceId);

    juce::ModalComponentManager::getInstance()->getModalComponent (0)->exitModalState (1); // "Save"
    EXPECT_TRUE (zelk::test::pumpUntil ([this] { return warned(); }));
    const auto written = file.loadFileAsString();
    EXPECT_TRUE (written.contains ("MicGain=\"10\"")) << written;
    EXPECT_TRUE (written.contains ("<ComboModule")) << written;
    EXPECT_FALSE (controller->getCommander().isSaveQuestionShowing());
}

namespace
{
/** A request to end the program while the save question of another command shows, and the
    answer given to that question then. */
struct PendingEnd
{
    const char* what;
    juce::CommandID command; // whose question shows
    bool fromMenu;           // File > Exit (or the tray's Exit), else Commander::exit as SIGTERM does
    int answer;              // 1 "Save", 2 "Discard changes", 0 "Cancel"
    bool quits;
};

void PrintTo (const PendingEnd& pendingEnd, std::ostream* out)
{
    *out << pendingEnd.what;
}

class PendingEndTest : public SaveQuestionTest, public ::testing::WithParamInterface<PendingEnd>
{
};
} // namespace

// The one question stays; "Save" (written) or "Discard changes" also end the program, "Cancel"
// keeps it as the Exit question's Cancel does: a later Exit asks again.
TEST_P (PendingEndTest, TheQuestionStaysAndItsAnswerCarriesOutTheEnd)
{
    if (! isReady())
        return;
    const auto& c = GetParam();
    const auto file = stateFolder.getChildFile ("s4.qelsession");
    saveThenChange (file);
    const auto saved = file.loadFileAsString();
    auto* manager = juce::MessageManager::getInstance();

    invoke (c.command);
    ASSERT_TRUE (zelk::test::deliverPendingMessages());
    ASSERT_TRUE (controller->getCommander().isSaveQuestionShowing());
    if (c.fromMenu)
        invoke (Commander::exitCommand);
    else
        controller->getCommander().exit();
    ASSERT_TRUE (zelk::test::deliverPendingMessages());
    EXPECT_EQ (modalCount(), 1) << "one question";
    EXPECT_FALSE (manager->hasStopMessageBeenSent());

    juce::ModalComponentManager::getInstance()->getModalComponent (0)->exitModalState (c.answer);
    if (c.quits)
    {
        EXPECT_TRUE (zelk::test::pumpUntil ([&] { return manager->hasStopMessageBeenSent(); }));
        EXPECT_EQ (file.loadFileAsString().contains ("MicGain=\"10\""), c.answer == 1);
        return;
    }
    ASSERT_TRUE (zelk::test::deliverPendingMessages());
    EXPECT_FALSE (manager->hasStopMessageBeenSent());
    EXPECT_EQ (file.loadFileAsString(), saved);
    controller->getCommander().exit();
    ASSERT_TRUE (zelk::test::deliverPendingMessages());
    EXPECT_TRUE (controller->getCommander().isSaveQuestionShowing()) << "Exit's own question";
    EXPECT_FALSE (manager->hasStopMessageBeenSent());
}

INSTANTIATE_TEST_SUITE_P (
    SaveQuestion,
    PendingEndTest,
    ::testing::Values (PendingEnd { "CloseDiscard", Commander::closeMainWindow, false, 2, true },
                       PendingEnd { "CloseSave", Commander::closeMainWindow, true, 1, true },
                       PendingEnd { "CloseCancel", Commander::closeMainWindow, false, 0, false },
                       PendingEnd { "NewSessionDiscard", Commander::newSession, true, 2, true },
                       PendingEnd { "NewSessionSave", Commander::newSession, false, 1, true },
                       PendingEnd { "NewSessionCancel", Commander::newSession, true, 0, false }),
    [] (const ::testing::TestParamInfo<PendingEnd>& info) { return std::string (info.param.what); });

// Exit, and the Controller's own quit, while a save waits for a module read held up behind a task
// that does not end: the settings are on disk before the wait, so a process ended meanwhile keeps
// them.
TEST_F (SaveQuestionTest, TheSettingsAreWrittenBeforeAQuitWaitsForASave)
{
    if (! isReady())
        return;
    struct EndlessTask : Task
    {
        void start() override {}
        void cancel() override { finished(); }
        juce::Component* getComponent() override { return nullptr; }
    };
    auto& session = controller->getSession();
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! session.isReadingModules(); }));
    const auto settingsFile = stateFolder.getChildFile ("settings.xml");
    controller->getTaskQueue().addTask (new EndlessTask());
    session.refresh();
    std::optional<juce::FileBasedDocument::SaveResult> answer;
    session.getDocument()->saveAsAsync (stateFolder.getChildFile ("held.qelsession"), false, false, false,
                                        [&] (auto result) { answer = result; });
    ASSERT_TRUE (session.isSaving());

    for (const juce::String folder : { "/exit", "/quit" })
    {
        controller->getSettingsTree().setProperty ("LastFolder", folder, nullptr);
        if (folder == "/exit")
            controller->getCommander().exit();
        else
            controller->quit();
        EXPECT_TRUE (settingsFile.loadFileAsString().contains ("LastFolder=\"" + folder + "\"")) << folder;
        EXPECT_FALSE (answer.has_value());
    }

    controller->getTaskQueue().getCurrentTask()->cancel();
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return juce::MessageManager::getInstance()->hasStopMessageBeenSent(); }));
    EXPECT_TRUE (answer.has_value());
}
