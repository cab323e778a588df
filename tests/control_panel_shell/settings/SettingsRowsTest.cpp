// The settings page's own rows without a Controller: the custom name row with a headless task
// queue against the simulated unit, the folder row, the page's layout and its fixed texts.

#include "CustomDeviceNamePropertyComponent.h"
#include "DeviceTestSupport.h"
#include "FakeTaskPresenter.h"
#include "FolderPropertyComponent.h"
#include "MessageLoopSupport.h"
#include "SettingsComponent.h"

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
// Spells the text's UTF-8 bytes as lowercase hex pairs with no separators, so "Lab 7" gives
// "4c61622037". This is the form the journal uses for request data.
juce::String hexOf (const juce::String& text)
{
    return juce::String::toHexString (text.toRawUTF8(), (int) text.getNumBytesAsUTF8(), 0);
}

// A unit of the simulated driver, a task queue whose questions the test answers, and a
// custom name row on that unit.
class CustomNameRowTest : public SimulatorTest
{
protected:
    // The simulator is set up before the framework starts, so the framework's statics come last
    // and go first.
    void SetUp() override
    {
        SimulatorTest::SetUp();
        framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    // The row keeps the selected unit and the queue, so it is destroyed before either of them. The
    // queue owns the fake presenter that `presenter` points into, so `presenter` is stale once the
    // queue is reset.
    void TearDown() override
    {
        row.reset();
        queue.reset();
        units.reset();
        // The framework is shut down, its timer thread too, before the program's statics go.
        framework.reset();
        SimulatorTest::TearDown();
    }

    // Plugs the scenario and lists its units. It reads the custom name once, so the row starts
    // from the unit's cached name. It then builds the queue around a fake presenter and refreshes
    // the row. Each test must call this first, because every member stays null until it runs.
    void start (const std::string& scenario = "default.json")
    {
        plug (scenario);
        units = std::make_unique<QELXUInterfaces> (listOptions());
        ASSERT_NE (units->getSelected(), nullptr);
        units->getSelected()->readCustomName();
        auto fake = std::make_unique<FakeTaskPresenter>();
        // The queue takes ownership of the presenter. This raw pointer is only valid while `queue`
        // lives.
        presenter = fake.get();
        queue = std::make_unique<TaskQueue> (TaskQueue::createTree(), std::move (fake));
        row = std::make_unique<CustomDeviceNamePropertyComponent> ("Custom name", units->getSelected(), *queue);
        row->setSize (600, 25);
        row->refresh();
        // The name read and the refresh above leave their own requests behind. Clearing the
        // journal here means `calibrationWrites` sees only what the test does.
        clearJournal();
    }

    // The dialog the queue shows now (null when none).
    FakeDialogTask* currentDialog()
    {
        // The queue's current task is matched by address against the dialogs the presenter
        // recorded. A task the presenter did not make as a dialog yields null.
        auto task = queue->getCurrentTask();
        for (auto& d : presenter->dialogs)
            if (d.get() == task.get())
                return d.get();
        return nullptr;
    }

    // The data of every calibration block write since the journal was cleared.
    std::vector<std::string> calibrationWrites()
    {
        std::vector<std::string> writes;
        // Unit 0xa1 with selector 0x89 is the calibration block write, the same request the GUI
        // test looks for.
        for (auto& e : readJournal ("AudioControlRequestSet"))
            if (e.unitId == 0xa1 && e.selector == 0x89)
                writes.push_back (e.data);
        return writes;
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    std::unique_ptr<QELXUInterfaces> units;
    FakeTaskPresenter* presenter = nullptr;
    std::unique_ptr<TaskQueue> queue;
    std::unique_ptr<CustomDeviceNamePropertyComponent> row;
};
} // namespace

TEST_F (CustomNameRowTest, ShowsTheCachedNameAndKeepsTypingToWhatTheUnitStores)
{
    start();
    EXPECT_TRUE (row->isEnabled());
    EXPECT_EQ (row->getEditor().getText(), "Bench QEL");
    EXPECT_TRUE (row->getWriteButton().isEnabled());
    EXPECT_TRUE (row->getResetButton().isEnabled());

    auto& editor = row->getEditor();
    // The second argument sends a change notification, so the row re-evaluates its Write button.
    editor.setText ({}, true);
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return ! row->getWriteButton().isEnabled(); })) << "an empty editor has nothing to write";

    // The tab and "é" are dropped, leaving "Lab ~1234567890abcdefgh". The first 15 characters of
    // that are "Lab ~1234567890": 5 characters plus 10 digits.
    editor.insertTextAtCaret (juce::String (juce::CharPointer_UTF8 ("Lab\t\xc3\xa9 ~1234567890abcdefgh")));
    EXPECT_EQ (editor.getText(), "Lab ~1234567890") << "tabs and non-ASCII characters are dropped, 15 at most";
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return row->getWriteButton().isEnabled(); }));
}

TEST_F (CustomNameRowTest, TheLongestNameTheRowTakesIsStoredWhole)
{
    start();
    auto& editor = row->getEditor();
    editor.setText ({}, true);
    // These 18 characters are cut to 15, giving "Rig B Left Benc". The check below shows that a
    // fresh read of the unit returns exactly this.
    editor.insertTextAtCaret ("Rig B Left Bench 2");
    const auto typed = editor.getText();
    row->writeCustomName();
    ASSERT_NE (currentDialog(), nullptr);
    // Answer 1 confirms. The write runs before the next dialog appears, so the power-cycle notice
    // is already current on the next line.
    currentDialog()->answer (1);
    ASSERT_EQ (calibrationWrites().size(), 1u);
    ASSERT_NE (currentDialog(), nullptr);
    EXPECT_EQ (currentDialog()->message, "Power cycle this QEL to apply the name change.");

    // What the row took is what a fresh read of the unit gives back.
    QELXUInterfaces fresh (listOptions());
    ASSERT_NE (fresh.getSelected(), nullptr);
    fresh.getSelected()->readCustomName();
    EXPECT_EQ (fresh.getSelected()->getCustomName(), typed);
    EXPECT_EQ (typed, "Rig B Left Benc");
}

TEST_F (CustomNameRowTest, WriteAsksThenWritesTheNameAndAsksForAPowerCycle)
{
    start();
    row->getEditor().setText ("Lab 7");
    row->writeCustomName();

    auto* question = currentDialog();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->message, "Write custom device name to flash memory?");
    EXPECT_TRUE (calibrationWrites().empty()) << "nothing is written before the answer";
    question->answer (1);

    const auto writes = calibrationWrites();
    ASSERT_EQ (writes.size(), 1u);
    // The first 8 hex digits (4 bytes) are skipped. The next 32 digits are a 16-byte name field:
    // "Lab 7" takes 10 digits and 11 zero bytes pad the field out to 32.
    EXPECT_EQ (writes[0].substr (8, 32), (hexOf ("Lab 7") + juce::String::repeatedString ("00", 11)).toStdString());
    EXPECT_EQ (units->getSelected()->getCustomName(), "Lab 7");

    auto* notice = currentDialog();
    ASSERT_NE (notice, nullptr);
    EXPECT_EQ (notice->message, "Power cycle this QEL to apply the name change.");
    notice->answer (0);

    // The same text again asks nothing.
    row->writeCustomName();
    EXPECT_EQ (queue->getCurrentTask(), nullptr);
}

TEST_F (CustomNameRowTest, ResetAsksThenErasesTheName)
{
    start();
    row->resetCustomName();
    auto* question = currentDialog();
    ASSERT_NE (question, nullptr);
    EXPECT_EQ (question->message, "Erase custom device name from flash memory?");
    question->answer (1);

    const auto writes = calibrationWrites();
    ASSERT_EQ (writes.size(), 1u);
    // An erase writes the whole 16-byte name field as zeros.
    EXPECT_EQ (writes[0].substr (8, 32), std::string (32, '0'));
    EXPECT_EQ (units->getSelected()->getCustomName(), "");
    ASSERT_NE (currentDialog(), nullptr);
    EXPECT_EQ (currentDialog()->message, "Power cycle this QEL to restore the original device name.");
    EXPECT_EQ (row->getEditor().getText(), "") << "the row shows the erased name";
    EXPECT_FALSE (row->getResetButton().isEnabled());
}

TEST_F (CustomNameRowTest, CancelWritesNothingAndAFailureIsShownWithoutRefresh)
{
    start();
    row->getEditor().setText ("Lab 7");
    row->writeCustomName();
    ASSERT_NE (currentDialog(), nullptr);
    // Answer 0 cancels. Nothing is written and no notice follows.
    currentDialog()->answer (0);
    EXPECT_TRUE (calibrationWrites().empty());
    EXPECT_EQ (queue->getCurrentTask(), nullptr) << "a cancelled question shows nothing more";

    // This fault makes the next calibration block set fail. The cached name stays "Bench QEL",
    // while the editor keeps "Lab 7" for another try.
    qelsim::SimFault fault;
    fault.entryPoint = "AudioControlRequestSet";
    fault.selector = 0x89;
    ASSERT_TRUE (control->addFault (fault).ok());
    row->writeCustomName();
    ASSERT_NE (currentDialog(), nullptr);
    currentDialog()->answer (1);

    ASSERT_NE (currentDialog(), nullptr);
    EXPECT_TRUE (currentDialog()->message.startsWith ("Error setting calibration flash block")) << currentDialog()->message;
    EXPECT_EQ (units->getSelected()->getCustomName(), "Bench QEL");
    EXPECT_EQ (row->getEditor().getText(), "Lab 7");
}

TEST_F (CustomNameRowTest, AUnitBeforeGenerationThreeShowsTheRowDisabled)
{
    // In the generation 2 scenario the whole row is disabled rather than only its buttons.
    start ("generation-2.json");
    EXPECT_FALSE (row->isEnabled());
}

TEST (FolderRow, StoresOnlyAnExistingFolderAndOtherwiseShowsTheStoredOneAgain)
{
    juce::ScopedJuceInitialiser_GUI framework;
    zelk::test::TemporaryFolder temporary ("zelk-folder-row");
    const juce::File root (temporary.string());
    const auto stored = root.getChildFile ("logs");
    const auto other = root.getChildFile ("other");
    const auto file = root.getChildFile ("notes.txt");
    ASSERT_TRUE (stored.createDirectory() && other.createDirectory() && file.create());

    // Each case gives what is typed and the folder that should end up both in the setting and in
    // the row's text. Anything other than an existing absolute folder leaves the stored "logs"
    // folder in place.
    const struct
    {
        juce::String typed;
        juce::File expected;
    } cases[] = {
        { other.getFullPathName(), other },
        { "", stored },
        { root.getChildFile ("missing").getFullPathName(), stored },
        { file.getFullPathName(), stored },
        { "other", stored }, // relative names are not taken against the working folder
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.typed);
        // A fresh setting and row for each case, so one case's result cannot carry into the next.
        juce::Value setting (stored.getFullPathName());
        FolderPropertyComponent row (setting, "Log directory");
        row.setText (c.typed);
        EXPECT_EQ (setting.toString(), c.expected.getFullPathName());
        EXPECT_EQ (row.getText(), c.expected.getFullPathName());
    }

    // The chooser starts where a folder exists: the default log folder is made only when
    // logging is switched on, and a fresh account may lack even its parent.
    EXPECT_EQ (FolderPropertyComponent::getChooserStart (stored.getFullPathName()), stored);
    // Neither "Documents" nor its child exists under root, so the chooser starts at root, the
    // existing folder above them.
    EXPECT_EQ (FolderPropertyComponent::getChooserStart (root.getChildFile ("Documents/Zelk QEL Control Panel").getFullPathName()), root);
    // A relative path gives a default File rather than a folder taken against the working folder.
    EXPECT_EQ (FolderPropertyComponent::getChooserStart ("relative"), juce::File());

    // A change of the setting from elsewhere shows in the row.
    juce::Value setting (stored.getFullPathName());
    FolderPropertyComponent row (setting, "Log directory");
    row.setSize (600, 25);
    // The text field is expected to be the row's first child and to be a Label.
    auto* field = dynamic_cast<juce::Label*> (row.getChildComponent (0));
    ASSERT_NE (field, nullptr);
    setting = other.getFullPathName();
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return field->getText() == other.getFullPathName(); }));
    // The Choose button is 35 wide and sits 5 to the left of the field, at the field's height.
    EXPECT_EQ (row.getChooseButton().getBounds(), juce::Rectangle<int> (field->getX() - 40, field->getY(), 35, field->getHeight()));
}

TEST (SettingsPage, LayoutKeepsThePanelAtLeast550WideAndTheLogoRightOfIt)
{
    const juce::Rectangle<float> logo (0.0f, 0.0f, 200.0f, 60.5f);
    const struct
    {
        int width, height;
        int panelWidth;
        bool logoShown;
    } cases[] = {
        { 1000, 600, 550, true }, // logo at 780, panel ends at 560
        { 1200, 600, 600, true },
        { 1101, 600, 550, true }, // 550.5 goes to the even 550
        { 1103, 600, 552, true }, // 551.5 goes to the even 552
        { 780, 600, 550, true },  // logo at 560: touching is allowed
        { 779, 600, 550, false },
        { 300, 200, 550, false },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.width);
        // The panel width is half the page width rounded to an even number, but never below 550.
        // The logo is shown while its x (width − 220) is at least the panel's right edge (10 +
        // panel width). At width 779 that gives 559 < 560, so the logo is hidden.
        const auto layout = SettingsComponent::computeLayout (c.width, c.height, logo);
        EXPECT_EQ (layout.panel, juce::Rectangle<int> (10, 10, c.panelWidth, c.height - 20));
        EXPECT_EQ (layout.showLogoAndLink, c.logoShown);
        EXPECT_EQ (layout.link, juce::Rectangle<int> (c.width - 220, c.height - 40, 200, 20));
        // 100.5 is the link's 40 from the bottom plus the logo's 60.5 height, so the logo ends
        // exactly where the link begins.
        EXPECT_EQ (layout.logoOrigin, juce::Point<float> ((float) c.width - 220.0f, (float) c.height - 100.5f));
    }
    // A fractional logo width gives a link rounded outward.
    EXPECT_EQ (SettingsComponent::computeLayout (1000, 600, { 0.0f, 0.0f, 100.5f, 30.0f }).link, juce::Rectangle<int> (879, 560, 101, 20));
}

TEST (SettingsPage, FixedTexts)
{
    const char* const modules[] = { "No module", "QEL-Av2 module", "QEL-S module", "QEL-M module", "QEL-L module",
                                    "QEL-T module", "QEL-Tv2 module", "QEL-C module", "QEL-Av3 module", "QEL-H module",
                                    "QEL-B module", "QEL-Tv3 module", "QEL-Sv2 module", "QEL-Lv2 module" };
    // Codes 0 to 13 each have a name. Codes beyond that, such as 14 and 255, give an empty string.
    for (int code = 0; code < 14; ++code)
        EXPECT_EQ (SettingsComponent::getModuleName (code), modules[code]) << code;
    EXPECT_EQ (SettingsComponent::getModuleName (14), "");
    EXPECT_EQ (SettingsComponent::getModuleName (255), "");

    EXPECT_EQ (SettingsComponent::getSlotName (0), "Center slot");
    EXPECT_EQ (SettingsComponent::getSlotName (1), "Outer slot");
    EXPECT_EQ (SettingsComponent::getSlotName (2), "");

    // The version is printed as lowercase hex without leading zeros, so 0x70 gives "70". A failed
    // read replaces the number with "Read error".
    EXPECT_EQ (SettingsComponent::getFirmwareText (true, 0x4820), "Version 4820");
    EXPECT_EQ (SettingsComponent::getFirmwareText (true, 0x3ABC), "Version 3abc");
    EXPECT_EQ (SettingsComponent::getFirmwareText (true, 0x70), "Version 70");
    EXPECT_EQ (SettingsComponent::getFirmwareText (false, 0x4820), "Read error");

    // Only the major and minor parts of the driver version are kept. An empty version stays empty.
    EXPECT_EQ (SettingsComponent::getDriverVersionText ("5.12.3"), "5.12");
    EXPECT_EQ (SettingsComponent::getDriverVersionText (""), "");
}
