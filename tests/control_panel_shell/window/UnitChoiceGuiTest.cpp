// Which unit the window shows, with two or three simulated units on one bench: the tray menu
// selects the unit it names, whatever was plugged or unplugged while it showed; the questions and
// notices about a unit name it once another is listed or shown.

#include "ControllerGuiTest.h"
#include "CustomDeviceNamePropertyComponent.h"
#include "MainWindowContent.h"
#include "MessageLoopSupport.h"
#include "RevertThread.h"
#include "SessionDocument.h"
#include "Task.h"
#include "TrayIcon.h"

#include <cstdlib>
#include <optional>
#include <fstream>

namespace
{
/** A copy of the default unit with its own serial number and custom name. */
nlohmann::json benchUnit (const std::string& serial, const std::string& name)
{
    std::ifstream in (qelsim::SimControl::scenarioFolder() + "/default.json");
    auto unit = nlohmann::json::parse (in);
    unit["instanceId"] = "USB\\VID_2B5A&PID_0100\\" + serial;
    unit["calibration"]["customName"] = name;
    return unit;
}

class UnitChoiceTest : public zelk::test::ControllerGuiTest
{
protected:
    void TearDown() override
    {
        Controller::dismissModalComponents();
        ControllerGuiTest::TearDown();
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
        juce::Logger::setCurrentLogger (&logger);
        ASSERT_TRUE (zelk::test::refreshSessionAndReadUnit (controller->getSession()));
        controller->listenToSession();
    }

    /** Plugs the unit of start's list at this position again and waits until it is listed. */
    void plugBack (int position)
    {
        const auto before = controller->getInterfaces().getNumInterfaces();
        plug (stateFolder.getChildFile ("unit" + juce::String (position) + ".json").getFullPathName().toStdString());
        ASSERT_TRUE (zelk::test::pumpUntil ([&] {
            return controller->getInterfaces().getNumInterfaces() > before && controller->getSelectedUnit() != nullptr
                   && controller->getSession().isConnected();
        }));
        ASSERT_TRUE (zelk::test::deliverPendingMessages());
    }

    /** Unplugs the unit with this serial number and waits until the list no longer holds it. */
    void unplug (const std::string& serial)
    {
        ASSERT_TRUE (control->unplug (serial).ok());
        ASSERT_TRUE (zelk::test::pumpUntil ([&] {
            return ! controller->getInterfaces().getListedInstanceIds().joinIntoString (" ").contains (serial)
                   && ! selectedSerialIs (serial) && controller->getSession().isConnected();
        }));
        ASSERT_TRUE (zelk::test::deliverPendingMessages());
    }

    juce::String selectedSerial() const
    {
        const auto unit = controller->getSelectedUnit();
        return unit == nullptr ? juce::String() : unit->getDeviceInstanceId().fromLastOccurrenceOf ("\\", false, false);
    }

    bool selectedSerialIs (const juce::String& serial) const { return selectedSerial() == serial; }

    /** The open dialog: the queue's question or notice, else any modal alert window. */
    juce::AlertWindow* shownAlert() const
    {
        const auto task = controller->getTaskQueue().getCurrentTask();
        if (auto* alert = task != nullptr ? dynamic_cast<juce::AlertWindow*> (task->getComponent()) : nullptr)
            return alert;
        auto& modal = *juce::ModalComponentManager::getInstance();
        for (int i = 0; i < modal.getNumModalComponents(); ++i)
            if (auto* alert = dynamic_cast<juce::AlertWindow*> (modal.getModalComponent (i)))
                return alert;
        return nullptr;
    }

    /** The text the open dialog shows (after its title), empty when none shows. */
    juce::String shownText() const
    {
        const auto* alert = shownAlert();
        return alert == nullptr ? juce::String() : alert->getDescription().fromFirstOccurrenceOf (". ", false, false);
    }

    /** Answers the open dialog with its button `answer` (1: the first). */
    bool answerShown (int answer)
    {
        auto* alert = shownAlert();
        if (alert == nullptr || ! zelk::test::pumpUntil ([&] { return alert->isCurrentlyModal(); }))
            return false;
        alert->exitModalState (answer);
        return zelk::test::deliverPendingMessages();
    }

    /** A picture of the screen, in ZELK_PICTURE_DIR when that is set (to look at after the run). */
    void picture (const std::string& name) const
    {
        if (auto* alert = shownAlert(); alert != nullptr && alert->getPeer() != nullptr)
            alert->getPeer()->performAnyPendingRepaintsNow();
        const char* kept = std::getenv ("ZELK_PICTURE_DIR");
        const auto folder = kept != nullptr && *kept != 0 ? juce::File (kept) : stateFolder;
        EXPECT_TRUE (zelk::test::GuiProgram::screenshot (folder.getChildFile (name).getFullPathName().toStdString()));
    }
};
} // namespace

// The tray menu made while A, B and C are listed; A goes while it shows. Each unit's item selects
// that unit (B, not the unit now in B's place; C, though its place is gone), A's item nothing.
// The unit clicked is the user's choice: A plugged back does not take the window.
TEST_F (UnitChoiceTest, TheTrayMenusItemsSelectTheUnitTheyNameAfterAnotherWent)
{
    if (! isReady())
        return;
    start ({ benchUnit ("QEL0000A1", "Bench A"), benchUnit ("QEL0000B2", "Bench B"), benchUnit ("QEL0000C3", "Bench C") });
    ASSERT_TRUE (selectedSerialIs ("QEL0000A1"));
    TrayIcon tray (*controller);

    const struct
    {
        const char* item;
        const char* selected; // after the click
    } cases[] = {
        { "QEL0000B2", "QEL0000B2" },
        { "QEL0000C3", "QEL0000C3" },
        { "QEL0000A1", "QEL0000C3" }, // gone: nothing changes
        { "QEL0000B2", "QEL0000B2" },
    };
    const auto menu = tray.createMenu();
    unplug ("QEL0000A1");
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.item);
        bool clicked = false;
        for (juce::PopupMenu::MenuItemIterator it (menu); it.next();)
            if (it.getItem().text.endsWith (c.item) && it.getItem().action != nullptr)
            {
                it.getItem().action();
                clicked = true;
            }
        ASSERT_TRUE (clicked);
        ASSERT_TRUE (zelk::test::deliverPendingMessages());
        EXPECT_EQ (selectedSerial(), c.selected);
        EXPECT_EQ (controller->getInterfaces().getSelectedIndex() >= 0, true);
    }

    // B was chosen last: A's return leaves the window on B.
    plugBack (0);
    ASSERT_TRUE (zelk::test::deliverPendingMessages());
    EXPECT_EQ (selectedSerial(), "QEL0000B2");
}

// The question and the notice of a custom name for Bench B: Bench A, which went, is plugged back
// while the question shows. From then on, with two units listed, both name Bench B (by its name,
// or its serial number while its name is not read): the notice to power-cycle is read as Bench
// B's, whichever unit the window shows.
TEST_F (UnitChoiceTest, TheCustomNameQuestionAndNoticeNameTheirUnitOnceAnotherIsListed)
{
    if (! isReady())
        return;
    start ({ benchUnit ("QEL0000A1", "Bench A"), benchUnit ("QEL0000B2", "Bench B") });
    unplug ("QEL0000A1");
    ASSERT_TRUE (selectedSerialIs ("QEL0000B2"));

    CustomDeviceNamePropertyComponent row ("Custom name", controller->getSelectedUnit(), controller->getTaskQueue());
    row.getEditor().setText ("Bench B2");
    row.writeCustomName();
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return shownText().isNotEmpty(); }));
    EXPECT_EQ (shownText(), "Write custom device name to flash memory?") << "one unit, the one shown";

    plugBack (0);
    EXPECT_EQ (shownText(), "Bench B: Write custom device name to flash memory?");
    picture ("custom-name-question-named.png");
    ASSERT_TRUE (answerShown (1));
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return shownText().contains ("Power cycle"); }));
    // By its name, or by its serial number while Bench B listed anew has not read its name.
    const auto text = shownText();
    EXPECT_TRUE (text.endsWith (": Power cycle this QEL to apply the name change.")
                 && (text.startsWith ("Bench B") || text.startsWith ("Zelk QEL-AC QEL0000B2:")))
        << text;
    picture ("custom-name-notice-named.png");
}

// Exit's question about saving Bench A's session: with Bench B listed beside it, and once Bench A
// has gone and Bench B's page shows under it, it names Bench A.
TEST_F (UnitChoiceTest, TheSaveQuestionNamesTheUnitWhoseSessionItIsAbout)
{
    if (! isReady())
        return;
    start ({ benchUnit ("QEL0000A1", "Bench A"), benchUnit ("QEL0000B2", "Bench B") });
    auto& session = controller->getSession();
    ASSERT_TRUE (selectedSerialIs ("QEL0000A1"));
    const auto file = stateFolder.getChildFile ("a.qelsession");
    ASSERT_TRUE (session.getDocument()->saveAs (file, false, false, false) == juce::FileBasedDocument::savedOk);
    session.setMicGain (session.getInputChannel (0), 10);
    ASSERT_TRUE (session.getDocument()->hasChangedSinceSaved());

    controller->getCommander().getCommandManager().invokeDirectly (Commander::exitCommand, false);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return shownText().isNotEmpty(); }));
    EXPECT_EQ (shownText(), "Bench A: Do you want to save the changes to \"a\"?");
    unplug ("QEL0000A1");
    EXPECT_EQ (shownText(), "Bench A: Do you want to save the changes to \"a\"?") << "Bench B's page shows under it";
    picture ("save-question-named.png");
    ASSERT_TRUE (answerShown (0)); // Cancel
}

// A firmware task's progress names its unit in its title while another unit is listed: the
// revert of Old-One, with Old-Two plugged beside it.
TEST_F (UnitChoiceTest, AFirmwareTasksProgressNamesItsUnitWhileAnotherIsListed)
{
    if (! isReady())
        return;
    start ({ benchUnit ("QEL00000O1", "Old-One"), benchUnit ("QEL00000O2", "Old-Two") });
    ASSERT_TRUE (selectedSerialIs ("QEL00000O1"));
    std::optional<juce::Result> ended;
    Task::Ptr revert (new RevertThread ("Reverting QEL firmware...", controller->getInterfaces(), controller->getSelectedUnit(),
                                        [&] (juce::Result result) { ended = result; }));
    controller->getTaskQueue().addTask (revert);
    auto* progress = dynamic_cast<juce::AlertWindow*> (revert->getComponent());
    ASSERT_NE (progress, nullptr);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return controller->getTaskQueue().getCurrentTask() == revert || ended.has_value(); }));
    EXPECT_EQ (progress->getName(), "Old-One: Reverting QEL firmware...");
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ended.has_value(); }, std::chrono::seconds (60)));
    EXPECT_TRUE (ended->wasOk()) << ended->getErrorMessage();
}

namespace
{
/** A unit page with one value box, as the module pages have them. */
struct ValueBoxPage : juce::Component
{
    ValueBoxPage()
    {
        box.setEditable (true);
        box.setText ("1200", juce::dontSendNotification);
        addAndMakeVisible (box);
        setSize (400, 300);
    }
    void resized() override { box.setBounds (10, 10, 120, 24); }
    juce::Label box;
};

class UnitOnScreenTest : public UnitChoiceTest
{
protected:
    void releaseWindows() override
    {
        content.reset();
        MainWindowContent::unitPanelFactory() = nullptr;
    }

    /** The main window's content, on the screen, with a page of one value box for each unit. */
    void showContent()
    {
        MainWindowContent::unitPanelFactory() = [] (Controller&) -> std::unique_ptr<juce::Component> {
            return std::make_unique<ValueBoxPage>();
        };
        content = std::make_unique<MainWindowContent> (*controller);
        content->addToDesktop (juce::ComponentPeer::windowIsTemporary);
        content->setVisible (true);
        controller->getTaskQueue().setParentComponent (content.get());
    }

    ValueBoxPage* page() const { return content != nullptr ? dynamic_cast<ValueBoxPage*> (content->getUnitPanel()) : nullptr; }

    /** Opens the page's value box and types `text` into it, not entered. */
    juce::TextEditor* typeIntoBox (const juce::String& text)
    {
        auto* shown = page();
        if (shown == nullptr)
            return nullptr;
        shown->box.showEditor();
        auto* editor = shown->box.getCurrentTextEditor();
        if (editor == nullptr || ! zelk::test::pumpUntil ([&] { return editor->hasKeyboardFocus (false); }))
            return nullptr;
        editor->setText (text, false);
        return editor;
    }

    juce::String notice() { return controller->getUnitOnScreen().getNotice().toString(); }

    std::unique_ptr<MainWindowContent> content;
};
} // namespace

// RIGHT chosen; it goes: LEFT stands in, and the window says so. A value is being typed into
// LEFT's page when RIGHT is plugged back: the window stays on LEFT, the value stays as typed,
// until it is entered; then RIGHT shows again, and the window says that too.
TEST_F (UnitOnScreenTest, TheChosenUnitComesBackOnlyOnceTheValueBeingTypedIsEntered)
{
    if (! isReady())
        return;
    start ({ benchUnit ("QEL0000R1", "RIGHT"), benchUnit ("QEL0000L1", "LEFT") });
    showContent();
    ASSERT_TRUE (selectedSerialIs ("QEL0000R1"));

    unplug ("QEL0000R1");
    EXPECT_EQ (notice(), "Showing LEFT: RIGHT was disconnected");
    auto* editor = typeIntoBox ("3300");
    ASSERT_NE (editor, nullptr);
    ASSERT_EQ (page()->box.getText (true), "3300");

    plugBack (0);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return controller->getInterfaces().isChosenUnitWaiting(); }));
    ASSERT_TRUE (zelk::test::deliverPendingMessages());
    EXPECT_TRUE (selectedSerialIs ("QEL0000L1")) << "the window changed units under the typing";
    ASSERT_NE (page(), nullptr);
    EXPECT_EQ (page()->box.getText (true), "3300") << "the value being typed was taken away";

    page()->box.hideEditor (false); // entered
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return selectedSerialIs ("QEL0000R1"); }));
    ASSERT_TRUE (zelk::test::deliverPendingMessages());
    EXPECT_EQ (notice(), "Showing RIGHT: it is connected again");
}

// Another program's change while a value is being typed: the page is read again only once the
// value is entered. A value typed into a page whose unit goes is not dropped without a word.
TEST_F (UnitOnScreenTest, AnotherProgramsChangeWaitsForTheValueBeingTypedAndAValueThatGoesIsTold)
{
    if (! isReady())
        return;
    start ({ benchUnit ("QEL0000R1", "RIGHT"), benchUnit ("QEL0000L1", "LEFT") });
    showContent();
    ASSERT_NE (typeIntoBox ("3C"), nullptr);
    const auto* typedPage = page();

    logger.clear();
    juce::MessageManager::getInstance()->deliverBroadcastMessage (Session::controlChangeMessage);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return logger.contains ("The QEL is read again once the value being changed is entered"); }));
    ASSERT_TRUE (zelk::test::deliverPendingMessages());
    EXPECT_EQ (page(), typedPage) << "the page was built again under the typing";
    EXPECT_EQ (page()->box.getText (true), "3C");

    page()->box.hideEditor (false);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return page() != typedPage; })) << "read again once entered";

    ASSERT_NE (typeIntoBox ("3300"), nullptr);
    unplug ("QEL0000R1");
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return shownText().isNotEmpty(); }));
    EXPECT_EQ (shownText(), "The value typed, 3300, was not entered: RIGHT is no longer connected");
    picture ("typed-value-not-entered.png");
}
