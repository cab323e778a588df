// The settings page with a whole Controller against the simulated unit: its sections and rows,
// the rows that change the unit (seen in the driver's journal) or a setting, the clock lock
// poll on the heartbeat, the firmware buttons bound to the commands, and a picture of the page.

#include "ControllerGuiTest.h"
#include "FirmwarePropertyComponent.h"
#include "Identifiers.h"
#include "LockStatusPropertyComponent.h"
#include "MessageLoopSupport.h"
#include "SettingsComponent.h"

#include <algorithm>
#include <fstream>

namespace
{
// One row as the page shows it: its name, and what it holds (text, button text or choices).
struct Row
{
    // The name shown in the row's label. Several toggle rows share the name " ", so row() also
    // takes an occurrence.
    juce::String name;
    // Filled by collect from the row's text, from the first toggle button's text, or from the
    // combo box items joined with "|". It stays empty for any other row.
    juce::String content;
    // Points into the page that owns the row, so it is valid only until the page is reset or
    // rebuilt.
    juce::PropertyComponent* component = nullptr;
};

// A Controller on the simulated driver with its own settings file and broadcast folder, and
// the page built for the unit it reads.
class SettingsPageTest : public zelk::test::ControllerGuiTest
{
protected:
    void releaseWindows() override { page.reset(); }

    // Plugs a scenario (or a scenario with changes merged into its unit) and builds the page.
    void start (const std::string& scenario, const nlohmann::json& changes = nlohmann::json::object())
    {
        // With changes, the scenario file is read and the changes are merged in as a JSON merge
        // patch: objects are merged key by key, while arrays and plain values are replaced. The
        // result is written to unit.json in the state folder and that file is plugged. An empty
        // scenario plugs nothing, which leaves the page with no unit.
        if (! changes.empty())
        {
            std::ifstream in (qelsim::SimControl::scenarioFolder() + "/" + scenario + ".json");
            auto unit = nlohmann::json::parse (in);
            unit.merge_patch (changes);
            const auto file = stateFolder.getChildFile ("unit.json");
            // A failed write returns from start before build runs.
            ASSERT_TRUE (file.replaceWithText (unit.dump (2)));
            plug (file.getFullPathName().toStdString());
        }
        else if (! scenario.empty())
        {
            plug (scenario);
        }
        build();
    }

    void build()
    {
        Controller::Options options;
        options.settingsFile = stateFolder.getChildFile ("settings.xml");
        options.devices = listOptions();
        controller = std::make_unique<Controller> (owner, options);
        // The unit is read into the session first. The page is made and refreshed only after that
        // read succeeds.
        ASSERT_TRUE (zelk::test::refreshSessionAndReadUnit (controller->getSession()));
        page = std::make_unique<SettingsComponent> (*controller);
        page->setSize (1000, 640);
        page->refresh();
        // The journal is cleared last, so requests made while building and reading the unit are
        // not counted by controlSets or controlGets.
        clearJournal();
    }

    // Every row of the page in order, with what it shows.
    std::vector<Row> rows()
    {
        std::vector<Row> found;
        // collect walks the panel's children depth first, which gives the order of the child
        // lists, not the order on screen.
        collect (page->getPanel(), found);
        // Sections are not children in their order on screen: sort by position.
        std::stable_sort (found.begin(), found.end(), [this] (const Row& a, const Row& b) {
            return page->getLocalPoint (a.component, juce::Point<int>()).y < page->getLocalPoint (b.component, juce::Point<int>()).y;
        });
        return found;
    }

    Row row (const juce::String& name, int occurrence = 0)
    {
        // occurrence counts down on each row with a matching name, so occurrence 2 returns the
        // third " " row. rows() is rebuilt on every call, so the result reflects the page as it is
        // now.
        for (auto& r : rows())
            if (r.name == name && occurrence-- == 0)
                return r;
        ADD_FAILURE() << "no row " << name;
        // On failure an empty Row is returned. Its null component makes childOf return nullptr,
        // which the callers assert against.
        return {};
    }

    template <typename Type>
    static Type* childOf (juce::Component* component)
    {
        // Only direct children are searched, and the first one of the type wins.
        if (component != nullptr)
            for (auto* child : component->getChildren())
                if (auto* found = dynamic_cast<Type*> (child))
                    return found;
        return nullptr;
    }

    std::vector<std::string> controlSets()
    {
        std::vector<std::string> sets;
        for (auto& e : readJournal ("AudioControlRequestSet"))
            sets.push_back (juce::String::formatted ("%02x %02x %d ", e.unitId, e.selector, e.channel).toStdString() + e.data);
        return sets;
    }

    int controlGets (int selector)
    {
        int count = 0;
        // Counts only get requests addressed to unit 0xa1 with the given selector.
        for (auto& e : readJournal ("AudioControlRequestGet"))
            count += e.unitId == 0xa1 && e.selector == selector ? 1 : 0;
        return count;
    }

    static juce::File picturesFolder()
    {
        // ZELK_PICTURES_DIR, when set, takes the place of the pictures folder under the build
        // folder.
        if (const char* dir = std::getenv ("ZELK_PICTURES_DIR"))
            return juce::File (dir);
        return juce::File ((zelk::test::buildFolder() / "pictures").string());
    }

    const Identifiers& ids = Identifiers::get();
    std::unique_ptr<SettingsComponent> page;

private:
    static void collect (juce::Component& parent, std::vector<Row>& found)
    {
        for (auto* child : parent.getChildren())
        {
            auto* property = dynamic_cast<juce::PropertyComponent*> (child);
            // Containers are descended into. A property component counts as one row, and its own
            // children are not searched for further rows.
            if (property == nullptr)
            {
                collect (*child, found);
                continue;
            }

            Row r { property->getName(), {}, property };
            // The text property is checked first. Other rows take the first toggle button, else
            // the first combo box, else nothing, which is why the Status and Sample rate rows show
            // "".
            if (auto* text = dynamic_cast<juce::TextPropertyComponent*> (property))
                r.content = text->getText();
            else if (auto* toggle = childOf<juce::ToggleButton> (property))
                r.content = toggle->getButtonText();
            else if (auto* box = childOf<juce::ComboBox> (property))
                for (int i = 0; i < box->getNumItems(); ++i)
                    r.content << (i > 0 ? "|" : "") << box->getItemText (i);
            found.push_back (r);
        }
    }
};
} // namespace

TEST_F (SettingsPageTest, RowsOfTheDefaultUnit)
{
    start ("default");
    EXPECT_TRUE (page->isVisible());
    EXPECT_EQ (page->getPanel().getSectionNames(), juce::StringArray ("Device", "Clock", "Control panel", "Driver"));

    // The version text is derived from the running driver, so it is compared as computed instead
    // of being written out.
    const auto version = SettingsComponent::getDriverVersionText (controller->getInterfaces().getDriverVersion());
    ASSERT_TRUE (version.isNotEmpty());
    // The rows are listed in screen order across the four sections, top to bottom. The three rows
    // named " " are the control panel toggles, told apart by their button text.
    const std::vector<std::pair<const char*, juce::String>> expected {
        { "Firmware", "Version 4837" },
        { "Auto-update firmware", "Enabled" },
        { "Center slot", "QEL-Av3 module" },
        { "Outer slot", "QEL-C module" },
        { "Custom name", "" },
        { "Logging", "Enabled" },
        { "Log directory", controller->getSettingsTree()[ids.DiagnosticLoggingDirectory].toString() },
        { "Source", "Internal|USB" },
        { "Status", "" },
        { "Sample rate", "" },
        { " ", "Show window when QEL connects" },
        { " ", "Show system tray icon" },
        { " ", "Hardware accelerated rendering" },
        { "Version", version },
        { "ASIO name", "ASIO Zelk QEL" },
        { "Windows system audio (WASAPI)", "Enabled" },
    };
    const auto shown = rows();
    ASSERT_EQ (shown.size(), expected.size());
    for (size_t i = 0; i < expected.size(); ++i)
    {
        EXPECT_EQ (shown[i].name, expected[i].first) << i;
        EXPECT_EQ (shown[i].content, expected[i].second) << expected[i].first;
    }

    EXPECT_NE (dynamic_cast<FirmwarePropertyComponent*> (shown[0].component), nullptr);
    // Index 8 is the Status row in the expected list.
    EXPECT_NE (dynamic_cast<LockStatusPropertyComponent*> (shown[8].component), nullptr);
}

TEST_F (SettingsPageTest, ClockRowsFollowTheSourcesAndTheRevision)
{
    // Each case gives a scenario, changes to merge into its unit, the clock rows expected in
    // order, and the Source choices. The Status row appears for revision 0x3809 but not for
    // 0x3808, and only the qel-tb case offers TDM.
    const struct
    {
        const char* scenario;
        nlohmann::json changes;
        juce::StringArray clockRows;
        const char* choices;
    } cases[] = {
        { "default", { { "firmwareRevision", "0x3808" } }, { "Source", "Sample rate" }, "Internal|USB" },
        { "default", { { "firmwareRevision", "0x3809" } }, { "Source", "Status", "Sample rate" }, "Internal|USB" },
        { "qel-tb", {}, { "Source", "Status", "Sample rate" }, "Internal|USB|TDM" },
        { "generation-2", {}, {}, "" }, // the internal clock alone: no clock section
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario + c.changes.dump());
        // The page is dropped before the controller it was built from. The simulator is then reset
        // and unit "0" unplugged, so the next start plugs a fresh unit.
        page.reset();
        controller.reset();
        ASSERT_TRUE (control->reset().ok());
        ASSERT_TRUE (control->unplug ("0").ok());
        start (c.scenario, c.changes);

        juce::StringArray clockRows;
        for (auto& r : rows())
            if (r.name == "Source" || r.name == "Status" || r.name == "Sample rate")
                clockRows.add (r.name);
        EXPECT_EQ (clockRows, c.clockRows);
        // The Clock section is present exactly when the case expects at least one clock row.
        EXPECT_EQ (page->getPanel().getSectionNames().contains ("Clock"), ! c.clockRows.isEmpty());
        if (! c.clockRows.isEmpty())
        {
            EXPECT_EQ (row ("Source").content, c.choices);
        }
    }
}

TEST_F (SettingsPageTest, SourceAndWASAPIRowsChangeTheUnit)
{
    start ("default");

    auto* source = childOf<juce::ComboBox> (row ("Source").component);
    ASSERT_NE (source, nullptr);
    // Synchronous notification makes the write happen within this call, so the journal can be read
    // at once. Item 1 sends data 02, and the session then holds source 2.
    source->setSelectedItemIndex (1, juce::sendNotificationSync);
    EXPECT_EQ (controlSets(), std::vector<std::string> { "a1 8b 0 02" });
    EXPECT_EQ ((int) controller->getSession().getTree()[ids.ClockSource], 2);

    // A source the unit does not offer (as a session file may hold) is refused by the unit and
    // read back: the tree and the row show the unit's source again, the row writes nothing back,
    // and a choice made then is written once.
    const auto unitsSource = source->getText();
    clearJournal();
    // Writing the tree directly acts like a value loaded from a session. Source 3 is sent once,
    // the unit refuses it, and the read-back restores 2.
    controller->getSession().getTree().setProperty (ids.ClockSource, 3, nullptr);
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return (int) controller->getSession().getTree()[ids.ClockSource] == 2; }));
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return source->getText() == unitsSource; }));
    EXPECT_EQ (controlSets(), std::vector<std::string> { "a1 8b 0 03" });

    clearJournal();
    // Item 0 sends 01 exactly once, which also shows that the earlier read-back did not make the
    // row write anything.
    source->setSelectedItemIndex (0, juce::sendNotificationSync);
    EXPECT_EQ (controlSets(), std::vector<std::string> { "a1 8b 0 01" });

    auto* wasapi = childOf<juce::ToggleButton> (row ("Windows system audio (WASAPI)").component);
    ASSERT_NE (wasapi, nullptr);
    ASSERT_TRUE (wasapi->getToggleState());
    wasapi->triggerClick();
    // The profile change is not complete when the click returns, so the test pumps until the
    // driver journal records it.
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return ! readJournal ("SetSoundDeviceProfile").empty(); }));
    EXPECT_FALSE ((bool) controller->getSession().getTree()[ids.WASAPIEnabled]);
    nlohmann::json state;
    ASSERT_TRUE (control->readUnitState ("0", state).ok());
    // The simulated unit's own state confirms that the change reached the driver, not just the
    // session tree.
    EXPECT_EQ (state["soundDeviceProfiles"]["input"], "rec_no_dev") << state.dump();
}

TEST_F (SettingsPageTest, TogglesWriteTheirSettings)
{
    start ("default");
    const struct
    {
        const char* name;
        int occurrence;
        const char* buttonText;
        juce::Identifier key;
    } cases[] = {
        { "Auto-update firmware", 0, "Enabled", ids.AutoFirmwareUpdate },
        { "Logging", 0, "Enabled", ids.DiagnosticLoggingEnabled },
        { " ", 0, "Show window when QEL connects", ids.ShowMainWindowOnDeviceArrival },
        { " ", 1, "Show system tray icon", ids.ShowTrayIcon },
        { " ", 2, "Hardware accelerated rendering", ids.HardwareRenderer },
    };
    // A copied ValueTree shares its underlying data, so this copy sees the writes the toggles
    // make.
    auto settings = controller->getSettingsTree();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.buttonText);
        auto* toggle = childOf<juce::ToggleButton> (row (c.name, c.occurrence).component);
        ASSERT_NE (toggle, nullptr);
        EXPECT_EQ (toggle->getButtonText(), c.buttonText);
        const bool before = settings[c.key];
        EXPECT_EQ (toggle->getToggleState(), before);
        toggle->triggerClick();
        // The result is checked as a change from the value read before the click, so the test
        // holds whichever way the setting started.
        EXPECT_TRUE (zelk::test::pumpUntil ([&] { return (bool) settings[c.key] != before; }));
    }
    EXPECT_TRUE (controlSets().empty()) << "settings rows send nothing to the unit";
}

TEST_F (SettingsPageTest, LockStatusIsPolledEveryQuarterSecondOnlyForATDMClock)
{
    // With clock source 1 there are no lock reads. With clock source 3 there is one lock read per
    // accepted beat, and the lock status, together with whether those reads fail, decides the text
    // shown.
    const struct
    {
        const char* scenario;
        nlohmann::json changes;
        bool failLockRead;
        int lockReads;
        const char* shown;
    } cases[] = {
        { "qel-tb", { { "clockSource", 1 } }, false, 0, "Locked" },
        { "qel-tb", { { "clockSource", 3 }, { "lockStatus", 0 } }, false, 3, "Unlocked" },
        { "qel-tb", { { "clockSource", 3 }, { "lockStatus", 1 } }, false, 3, "Locked" },
        { "qel-tb", { { "clockSource", 3 }, { "lockStatus", 0 } }, true, 3, "Locked" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.changes.dump() + (c.failLockRead ? " failing" : ""));
        page.reset();
        controller.reset();
        ASSERT_TRUE (control->reset().ok());
        ASSERT_TRUE (control->unplug ("0").ok());
        start (c.scenario, c.changes);

        auto* status = dynamic_cast<LockStatusPropertyComponent*> (row ("Status").component);
        ASSERT_NE (status, nullptr);
        EXPECT_FALSE (status->isLocked()) << "unlocked until the first reading";
        if (c.failLockRead)
        {
            qelsim::SimFault fault;
            fault.entryPoint = "AudioControlRequestGet";
            fault.selector = 0x8d;
            // The fault is aimed at get requests with selector 0x8d, the same selector controlGets
            // counts as lock reads below.
            ASSERT_TRUE (control->addFault (fault).ok());
        }

        // Eleven beats 50 ms apart: the row accepts the first and then every fifth, and only
        // while the page is on the screen (another tab shown asks the unit nothing). Each read
        // runs on the poll worker and is taken before the next beat.
        auto& heartbeat = controller->getHeartbeat();
        // Stopping the heartbeat leaves only the manual beats below, so their number and timing
        // are exact.
        heartbeat.stop();
        const double start = Heartbeat::now();
        const auto beatAndTake = [&] (int beat) {
            // Beat times are in milliseconds from one fixed start, so beat 5 lands 250 ms after
            // beat 0. That is the quarter second in the test's name.
            heartbeat.beat (start + beat * 50.0);
            EXPECT_TRUE (zelk::test::pumpUntil ([&] { return ! status->isPolling(); })) << "beat " << beat;
        };
        for (int beat = 0; beat <= 10; ++beat)
            beatAndTake (beat);
        // Beats 0 to 10 arrive while the page is not on the desktop, so none of them produces a
        // 0x8b read.
        EXPECT_EQ (controlGets (0x8b), 0) << "page not shown";

        page->addToDesktop (0);
        page->setVisible (true);
        for (int beat = 11; beat <= 21; ++beat)
            beatAndTake (beat);

        // With the page shown, beats 11, 16 and 21 are accepted, giving three reads of 0x8b. A
        // lock read follows each of them only when the clock source is 3.
        EXPECT_EQ (controlGets (0x8b), 3);
        EXPECT_EQ (controlGets (0x8d), c.lockReads);
        EXPECT_EQ (LockStatusPropertyComponent::getStatusText (status->isLocked()), c.shown);
    }
}

TEST_F (SettingsPageTest, FirmwareButtonsAreTheDownloadAndRevertCommands)
{
    start ("default");
    auto* firmware = dynamic_cast<FirmwarePropertyComponent*> (row ("Firmware").component);
    ASSERT_NE (firmware, nullptr);
    auto& update = firmware->getUpdateButton();
    auto& revert = firmware->getRevertButton();
    EXPECT_EQ (update.getButtonText(), "Update");
    EXPECT_EQ (revert.getButtonText(), "Revert");
    EXPECT_EQ (update.getCommandID(), Commander::downloadFirmware);
    EXPECT_EQ (revert.getCommandID(), Commander::revertFirmware);
    // The buttons are 70 wide with a gap of 5: update starts at 400 and revert at 400 + 70 + 5 =
    // 475. Both take the full row height.
    EXPECT_EQ (update.getBounds(), juce::Rectangle<int> (400, 0, 70, firmware->getHeight()));
    EXPECT_EQ (revert.getBounds(), juce::Rectangle<int> (475, 0, 70, firmware->getHeight()));
    // The buttons become enabled only after the call returns, so the test waits for both.
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return update.isEnabled() && revert.isEnabled(); }));
    EXPECT_TRUE (update.getTooltip().startsWith ("Download QEL firmware")) << update.getTooltip();

    // "Revert" runs the command, which first asks whether to revert (after the QEL-C module's
    // register read, which the queue runs first).
    revert.triggerClick();
    auto& queue = controller->getTaskQueue();
    juce::AlertWindow* question = nullptr;
    // The question is a queue task whose component is an AlertWindow, and the pump waits until
    // such a task becomes current.
    EXPECT_TRUE (zelk::test::pumpUntil ([&] {
        auto task = queue.getCurrentTask();
        question = task != nullptr ? dynamic_cast<juce::AlertWindow*> (task->getComponent()) : nullptr;
        return question != nullptr;
    }));
    ASSERT_NE (question, nullptr);
    juce::StringArray buttons;
    for (auto* child : question->getChildren())
        if (auto* button = dynamic_cast<juce::TextButton*> (child))
            buttons.add (button->getButtonText());
    EXPECT_EQ (buttons, juce::StringArray ("Revert", "Don't revert"));
    // Ending the modal state answers the question. The queue then empties, which shows that no
    // second question followed.
    question->exitModalState (0);
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return queue.getCurrentTask() == nullptr; })) << "one question, answered";
}

// A button's command is carried out from the message queue after the click. A notice that shows
// in between does not swallow it: "Revert" clicked then asks behind the notice. Quick repeated
// clicks on "Revert" ask once, until both of its questions are answered.
TEST_F (SettingsPageTest, AFirmwareButtonClickedAsANoticeShowsIsCarriedOutAndARepeatAsksOnce)
{
    start ("default");
    auto* firmware = dynamic_cast<FirmwarePropertyComponent*> (row ("Firmware").component);
    ASSERT_NE (firmware, nullptr);
    auto& revert = firmware->getRevertButton();
    auto& queue = controller->getTaskQueue();
    // The test starts with no current task, so the first dialog it sees comes from the clicks
    // below.
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return revert.isEnabled() && queue.getCurrentTask() == nullptr; }));

    // The dialog that waits for an answer, by its buttons.
    const auto shownText = [&] {
        auto task = queue.getCurrentTask();
        auto* window = task != nullptr ? dynamic_cast<juce::AlertWindow*> (task->getComponent()) : nullptr;
        juce::StringArray buttons;
        // Only a modal window counts, so a dialog that is still opening or already closing reads
        // as "".
        if (window != nullptr && window->isCurrentlyModal())
            for (auto* child : window->getChildren())
                if (auto* button = dynamic_cast<juce::TextButton*> (child))
                    buttons.add (button->getButtonText());
        return buttons.joinIntoString ("/");
    };
    // Waits for a dialog with exactly these buttons, answers it with the given result, then
    // delivers the messages that the answer posts.
    const auto answer = [&] (const juce::String& buttons, int result) {
        EXPECT_TRUE (zelk::test::pumpUntil ([&] { return shownText() == buttons; })) << buttons << ", shows: " << shownText();
        if (auto task = queue.getCurrentTask())
            task->getComponent()->exitModalState (result);
        zelk::test::deliverPendingMessages();
    };

    // Clicked twice; before the click's command arrives an unrelated notice shows.
    revert.triggerClick();
    revert.triggerClick();
    // The notice is queued after the two clicks but before their commands are delivered, so it
    // shows first and the revert question waits behind it.
    queue.showMessage ("The unit reported a failure.", 2, nullptr);
    zelk::test::deliverPendingMessages();
    revert.triggerClick(); // and once more while both wait
    zelk::test::deliverPendingMessages();

    answer ("Close", 0);               // the notice
    // The three clicks so far have led to one revert question, not three.
    answer ("Revert/Don't revert", 1); // "Revert this QEL to the factory firmware?"
    revert.triggerClick();             // while the second question is open
    zelk::test::deliverPendingMessages();
    answer ("Continue/Stop", 0); // "Please disconnect all outputs from this QEL."
    // The click made while the second question was open added nothing, so the queue empties after
    // the Continue/Stop answer.
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return queue.getCurrentTask() == nullptr; })) << "asked once: " << shownText();

    // Answered: the next click asks again.
    revert.triggerClick();
    answer ("Revert/Don't revert", 0);
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return queue.getCurrentTask() == nullptr; })) << shownText();
}

TEST_F (SettingsPageTest, FirmwareButtonsAreGreyedForAnOldInterface)
{
    // The merge patch replaces the slots array as a whole, leaving one QEL-A module and an empty
    // slot. The revision 0x004F is shown as "Version 4f".
    start ("default", { { "firmwareRevision", "0x004F" }, { "slots", { { { "module", "QEL-A" } }, { { "module", "empty" } } } } });
    auto* firmware = dynamic_cast<FirmwarePropertyComponent*> (row ("Firmware").component);
    ASSERT_NE (firmware, nullptr);
    EXPECT_EQ (firmware->getText(), "Version 4f");
    // The buttons' enabled state is updated through posted messages, so those are delivered before
    // the buttons are checked.
    zelk::test::deliverPendingMessages();
    EXPECT_FALSE (firmware->getUpdateButton().isEnabled());
    EXPECT_FALSE (firmware->getRevertButton().isEnabled());
}

TEST_F (SettingsPageTest, WithoutAUnitThePageIsHidden)
{
    ASSERT_TRUE (control->reset().ok());
    ASSERT_TRUE (control->unplug ("0").ok());
    // An empty scenario plugs nothing, but the page is still built, so its hidden state and its
    // lack of rows can be checked.
    start ("");
    EXPECT_FALSE (page->isVisible());
    EXPECT_TRUE (rows().empty());
}

TEST_F (SettingsPageTest, Picture)
{
    start ("qel-tb", { { "clockSource", 3 }, { "lockStatus", 0 } });
    controller->getHeartbeat().beat (Heartbeat::now() + 1000.0);
    // A global scale of 1 makes the snapshot exactly the page's own 1000 by 640 pixels.
    juce::Desktop::getInstance().setGlobalScaleFactor (1.0f);
    const auto image = page->createComponentSnapshot (page->getLocalBounds(), true, 1.0f);
    const auto file = picturesFolder().getChildFile ("settings-page.png");
    ASSERT_TRUE (file.getParentDirectory().createDirectory());
    // The old file is deleted first because FileOutputStream writes from the end of a file that
    // already exists.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    ASSERT_TRUE (stream.openedOk() && png.writeImageToStream (image, stream));
}
