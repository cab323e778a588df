// The TDM panel against a simulated QEL-T: the visibility and word-length rules of its controls,
// its status, the pulsing "Update" button and the write it starts, seen in the unit's journal.
// It also writes pictures of the panel (ZELK_PICTURES_DIR, else the build's pictures/ folder).
#include "Controller.h"
#include "CustomLookAndFeel.h"
#include "Identifiers.h"
#include "InterAppBroadcastFolder.h"
#include "ModulePanelFactory.h"
#include "SimControl.h"
#include "SessionDocument.h"
#include "TDMComponent.h"

#include "GuiTestSupport.h"
#include "MessageLoopSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <nlohmann/json.hpp>

#include <cstdlib>
#include <fstream>
#include <sys/stat.h>

namespace
{
// Stands in for the main window's owner so that a Controller can be built without any window.
// Showing and closing do nothing, and both queries answer false.
struct WindowlessOwner : MainWindowOwner
{
    void showMainWindow() override {}
    void closeMainWindow() override {}
    bool hasMainWindow() const override { return false; }
    bool hasTrayIcon() const override { return false; }
};

// A QEL-T in the center slot (ready at once) and a QEL-A in the outer slot, its image's version
// given (none: no image, so the module reports no firmware), ready that long after the plug.
nlohmann::json tdmUnit (const char* imageVersion, int readyDelayMs)
{
    // Starts from the simulator's default scenario and replaces only its slots and, when a version
    // is given, its TDM image. The first slot's registers 1 and 2 are what the panel reads as the
    // module's state.
    std::ifstream in (qelsim::SimControl::scenarioFolder() + "/default.json");
    auto unit = nlohmann::json::parse (in);
    // From these register values, choosing the clock source and a sync position of 5 gives 0x000F
    // and 0x2005, which are the values the Update test expects to be written.
    unit["slots"] = { { { "module", "QEL-T" },
                        { "reported", 6 },
                        { "actual", 6 },
                        { "registers", { { "1", "0x020F" }, { "2", "0x2000" } } },
                        { "readyDelayMs", readyDelayMs } },
                      { { "module", "QEL-A" } } };
    if (imageVersion != nullptr)
        unit["tdmImage"] = { { "version", imageVersion }, { "length", 20740 } };
    return unit;
}

// A controller on the simulated driver with its own state, settings and broadcast folders, and
// the framework's message manager, for building TDM panels.
class TDMComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZELK_SKIP_WITHOUT_DISPLAY();
        zelk::test::treatAsStandaloneApplication();
        ASSERT_TRUE (home.isValid());
        // The simulator's home, the broadcast folder and the settings file all lie in this test's
        // temporary folder, so separate tests share no state.
        const juce::File folder (home.string());
        ::setenv ("ZELKQEL_SIM_HOME", folder.getChildFile ("sim").getFullPathName().toRawUTF8(), 1);
        const auto broadcast = folder.getChildFile ("broadcast");
        ASSERT_TRUE (broadcast.createDirectory());
        // The broadcast folder is created owner-only (0700) and handed to the controller through
        // its override variable.
        ASSERT_EQ (::chmod (broadcast.getFullPathName().toRawUTF8(), 0700), 0);
        ::setenv (InterAppBroadcastFolder::overrideVariable, broadcast.getFullPathName().toRawUTF8(), 1);
        ::setenv (TDMSessionConfiguration::pauseOverrideVariable, "5", 1);
        // SimControl is built after the home variable is set and is pointed at the same folder.
        control = std::make_unique<qelsim::SimControl> (folder.getChildFile ("sim").getFullPathName().toStdString());
        // The GUI framework comes up last, and TearDown takes things down in the reverse order.
        framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        // The panel goes first because it uses the controller's configuration. The test then waits
        // until no task is current, so no task is still running when the controller is destroyed.
        // The framework shuts down only after both.
        panel.reset();
        if (controller != nullptr)
        {
            EXPECT_TRUE (zelk::test::pumpUntil ([this] { return controller->getTaskQueue().getCurrentTask() == nullptr; }));
        }
        controller.reset();
        framework.reset();
        ::unsetenv (TDMSessionConfiguration::pauseOverrideVariable);
        ::unsetenv (TDMSessionConfiguration::readyLimitOverrideVariable);
        ::unsetenv (InterAppBroadcastFolder::overrideVariable);
    }

    // Plugs the unit, builds the controller, reads the unit and waits for the module's read.
    void start (const char* imageVersion, int readyDelayMs = 0)
    {
        // The unit's description is written to a file and plugged into the simulator before the
        // controller exists, so the session refresh below finds the unit.
        const auto file = juce::File (home.string()).getChildFile ("unit.json");
        ASSERT_TRUE (file.replaceWithText (tdmUnit (imageVersion, readyDelayMs).dump (2)));
        const auto plugged = control->plug (file.getFullPathName().toStdString());
        ASSERT_TRUE (plugged.ok()) << plugged.error;

        Controller::Options options;
        options.settingsFile = juce::File (home.string()).getChildFile ("settings.xml");
        // Devices are looked up in the build's bin folder. Hot-plug watching is off, so the unit
        // is read only by the explicit refresh.
        options.devices.searchPath = { juce::File ((zelk::test::buildFolder() / "bin").string()), {} };
        options.devices.watchHotPlug = false;
        controller = std::make_unique<Controller> (owner, options);
        ASSERT_TRUE (zelk::test::refreshSessionAndReadUnit (controller->getSession()));
        // Waiting until no task is current lets the reads started by the refresh finish before the
        // TDM configuration is fetched.
        ASSERT_TRUE (zelk::test::pumpUntil ([this] { return controller->getTaskQueue().getCurrentTask() == nullptr; }));
        tdm = controller->getSession().getTDMSessionConfiguration (0);
        ASSERT_NE (tdm, nullptr);
        // Clearing the journal after those reads leaves registerWrites with only the writes the
        // test itself causes.
        ASSERT_TRUE (control->clearJournal().ok());
    }

    TDMComponent& makePanel()
    {
        // The old panel is destroyed first, so only one panel exists at a time.
        panel.reset();
        auto made = createModulePanel (tdm.get(), *controller);
        EXPECT_EQ (made.tabName, "TDM");
        panel.reset (dynamic_cast<TDMComponent*> (made.component.release()));
        // A fixed size gives every test the same layout, which the bounds checks and the pictures
        // rely on.
        panel->setSize (1100, 600);
        return *panel;
    }

    void resetTree()
    {
        // Copies each default child's properties into the live child at the same index, so both
        // trees must keep their children in the same order. Passing no undo manager keeps the
        // reset out of any undo history.
        const auto defaults = TDMSessionConfiguration::createDefaultTree();
        for (int i = 0; i < defaults.getNumChildren(); ++i)
            tdm->getTree().getChild (i).copyPropertiesFrom (defaults.getChild (i), nullptr);
    }

    juce::ValueTree controlTree() const { return tdm->getTree().getChildWithName (Identifiers::get().ControlRegister); }
    juce::ValueTree fsyncTree() const { return tdm->getTree().getChildWithName (Identifiers::get().FsyncFormatRegister); }

    // The module-register writes since the journal was cleared, as (register, value).
    std::vector<std::pair<int, int>> registerWrites()
    {
        std::vector<qelsim::SimJournalEntry> journal;
        EXPECT_TRUE (control->readJournal (journal).ok());
        std::vector<std::pair<int, int>> writes;
        // Only set requests to unit 0xA4 with selector 3 count. The channel is the register
        // number, and the first four hex digits of the data hold the value low byte first, so
        // "0F00" is reordered to "000F", which is 15.
        for (const auto& e : journal)
            if (e.entryPoint == "AudioControlRequestSet" && e.unitId == 0xA4 && e.selector == 3)
                writes.emplace_back (e.channel, (int) std::stoul (e.data.substr (2, 2) + e.data.substr (0, 2), nullptr, 16));
        return writes;
    }

    static juce::File picturesFolder()
    {
        if (const char* dir = std::getenv ("ZELK_PICTURES_DIR"))
            return juce::File (dir);
        return juce::File ((zelk::test::buildFolder() / "pictures").string());
    }

    // Declared before the controller and panel, so it is destroyed after them and its folder
    // outlives everything that writes into it.
    zelk::test::TemporaryFolder home { "zelk-tdm-panel" };
    std::unique_ptr<qelsim::SimControl> control;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    // Declared before the controller, which is built with it, so the owner outlives the
    // controller.
    WindowlessOwner owner;
    std::unique_ptr<Controller> controller;
    TDMSessionConfiguration::Ptr tdm;
    std::unique_ptr<TDMComponent> panel;
};

juce::Array<int> itemIdsOf (const juce::ComboBox& box)
{
    // Collects item ids in box order, so a list of offered word lengths can be compared as a
    // whole.
    juce::Array<int> ids;
    for (int i = 0; i < box.getNumItems(); ++i)
        ids.add (box.getItemId (i));
    return ids;
}
} // namespace

TEST_F (TDMComponentTest, VisibilityAndWordLengthRules)
{
    start ("0x022C");
    const auto& ids = Identifiers::get();

    // One row per situation: its edit, then the clock mode, the word box's items and selection,
    // the enabled states of the delay toggle and the shift boxes, and the maximum of the
    // frame-sync width slider that should follow from the edit.
    struct Row
    {
        const char* name;
        std::function<void (TDMComponent&)> edit;
        bool sink;
        juce::Array<int> wordItems;
        int wordSelected;
        bool delayInputEnabled;
        bool outputShiftBoxEnabled, inputShiftBoxEnabled;
        int widthMaximum;
    };
    // Returns an edit instead of applying one, so a row can use clock (id) directly as its edit or
    // call it inside a longer edit.
    const auto clock = [] (int id) { return [id] (TDMComponent& p) { p.getClockBox().setSelectedId (id, juce::sendNotificationSync); }; };
    const auto frame = [] (TDMComponent& p, int id) { p.getFrameBox().setSelectedId (id, juce::sendNotificationSync); };
    const auto word = [] (TDMComponent& p, int id) { p.getWordBox().setSelectedId (id, juce::sendNotificationSync); };

    // The default tree is a clock sink, and the width maximum is half the frame: 256 → 128, 128 →
    // 64, 64 → 32. Frames of 128 and 64 bits drop 24-bit words from the box, and a 24-bit word
    // length already in the tree then shows as no selection (0) with the delay toggle disabled.
    const Row rows[] = {
        { "defaults", [] (TDMComponent&) {}, true, { 24, 32 }, 32, true, false, false, 128 },
        { "clock source", clock (TDMComponent::clockSourceId), false, { 24, 32 }, 32, true, false, false, 128 },
        { "clock sink", clock (TDMComponent::clockSinkId), true, { 24, 32 }, 32, true, false, false, 128 },
        { "sink, output advanced", [] (TDMComponent& p) { p.getAdvanceOutputToggle().setToggleState (true, juce::sendNotificationSync); }, true, { 24, 32 }, 32, true, true, false, 128 },
        { "source, input delayed",
          [&] (TDMComponent& p) {
              clock (TDMComponent::clockSourceId) (p);
              p.getDelayInputToggle().setToggleState (true, juce::sendNotificationSync);
          },
          false,
          { 24, 32 },
          32,
          true,
          false,
          true,
          128 },
        { "source, input delayed, then 24-bit words turn the delay off",
          [&] (TDMComponent& p) {
              clock (TDMComponent::clockSourceId) (p);
              p.getDelayInputToggle().setToggleState (true, juce::sendNotificationSync);
              word (p, 24);
          },
          false,
          { 24, 32 },
          24,
          false,
          false,
          false,
          128 },
        { "24-bit words, then a 128-bit frame",
          [&] (TDMComponent& p) {
              word (p, 24);
              frame (p, 128);
          },
          true,
          { 32 },
          32,
          true,
          false,
          false,
          64 },
        { "64-bit frame", [&] (TDMComponent& p) { frame (p, 64); }, true, { 32 }, 32, true, false, false, 32 },
        { "source set in the tree", [&] (TDMComponent&) { controlTree().setProperty (ids.CLOCK_SINK, false, nullptr); }, false, { 24, 32 }, 32, true, false, false, 128 },
        { "24-bit words with a 64-bit frame from a file",
          [&] (TDMComponent& p) {
              frame (p, 64);
              controlTree().setProperty (ids.BitsPerWord, 24, nullptr);
          },
          true,
          { 32 },
          0,
          false,
          false,
          false,
          32 },
    };

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        // Each row starts from the default tree and a newly built panel, so no row sees an earlier
        // row's edits.
        resetTree();
        auto& p = makePanel();
        row.edit (p);

        // The tree's clock flag and the clock box must agree, whether the edit went through the
        // box or straight into the tree.
        EXPECT_EQ ((bool) controlTree()[ids.CLOCK_SINK], row.sink);
        EXPECT_EQ (p.getClockBox().getSelectedId(), row.sink ? TDMComponent::clockSinkId : TDMComponent::clockSourceId);
        // A sink shows the output-side controls and a source shows the input-side ones; each pair
        // shares one place in the layout.
        EXPECT_EQ (p.getAdvanceOutputToggle().isVisible(), row.sink);
        EXPECT_EQ (p.getOutputShiftBox().isVisible(), row.sink);
        EXPECT_EQ (p.getDelayFsyncAndInputToggle().isVisible(), row.sink);
        EXPECT_EQ (p.getDelayInputToggle().isVisible(), ! row.sink);
        EXPECT_EQ (p.getInputShiftBox().isVisible(), ! row.sink);
        EXPECT_EQ (p.getDelayFsyncToggle().isVisible(), ! row.sink);
        // The pairs share their places.
        EXPECT_EQ (p.getAdvanceOutputToggle().getBounds(), p.getDelayInputToggle().getBounds());
        EXPECT_EQ (p.getOutputShiftBox().getBounds(), p.getInputShiftBox().getBounds());
        EXPECT_EQ (p.getDelayFsyncToggle().getBounds(), p.getDelayFsyncAndInputToggle().getBounds());

        EXPECT_EQ (itemIdsOf (p.getWordBox()), row.wordItems);
        EXPECT_EQ (p.getWordBox().getSelectedId(), row.wordSelected);
        EXPECT_EQ (p.getDelayInputToggle().isEnabled(), row.delayInputEnabled);
        // When 24-bit words have switched the input delay off, the tree's input-shift flag must be
        // cleared too, not only the toggle disabled.
        if (! row.delayInputEnabled && row.wordSelected == 24)
        {
            EXPECT_FALSE ((bool) controlTree()[ids.InputShiftEnabled]);
        }
        EXPECT_EQ (p.getOutputShiftBox().isEnabled(), row.outputShiftBoxEnabled);
        EXPECT_EQ (p.getInputShiftBox().isEnabled(), row.inputShiftBoxEnabled);

        EXPECT_EQ (p.getFrameBox().getSelectedId(), (int) controlTree()[ids.BitsPerFrame]);
        EXPECT_EQ (p.getFsyncWidthSlider().getMaximum(), row.widthMaximum);
        EXPECT_EQ (p.getFsyncPositionSlider().getMaximum(), 255.0);                     // the range of construction
        EXPECT_EQ (p.getDiagram().getBounds(), juce::Rectangle<int> (0, 0, 8115, 200)); // so is the diagram's size
        // Each row checks that the stored width lies within the maximum its frame allows,
        // including after the frame was shortened.
        EXPECT_LE ((int) fsyncTree()[ids.WIDTH], row.widthMaximum);
    }
}

TEST_F (TDMComponentTest, ControlsWriteTheTreeAsTheFileFormatStoresIt)
{
    start ("0x022C");
    const auto& ids = Identifiers::get();
    auto& p = makePanel();

    // Each control is set with a synchronous notification, so its listener has written the tree
    // before the checks run.
    p.getFsyncPositionSlider().setValue (5.0, juce::sendNotificationSync);
    p.getFsyncWidthSlider().setValue (7.0, juce::sendNotificationSync);
    p.getOutputShiftBox().setSelectedId (3, juce::sendNotificationSync);
    p.getInvertSclkToggle().setToggleState (true, juce::sendNotificationSync);

    const auto position = fsyncTree()[ids.POSITION];
    EXPECT_TRUE (position.isInt()) << position.toString(); // whole numbers, as session files hold them
    EXPECT_EQ ((int) position, 5);
    EXPECT_TRUE (fsyncTree()[ids.WIDTH].isInt());
    EXPECT_EQ ((int) fsyncTree()[ids.WIDTH], 7);
    EXPECT_EQ ((int) controlTree()[ids.OutputShiftBits], 3);
    EXPECT_TRUE ((bool) controlTree()[ids.SCLK_POL]);
    // Position values read as "Bit n", and width values read as "n bit" or "n bits" depending on
    // the count.
    EXPECT_EQ (p.getFsyncPositionSlider().getTextFromValue (5.0), "Bit 5");
    EXPECT_EQ (p.getFsyncWidthSlider().getTextFromValue (1.0), "1 bit");
    EXPECT_EQ (p.getFsyncWidthSlider().getTextFromValue (32.0), "32 bits");

    // Each edit marks the session changed, as any change of the user's does.
    auto* document = controller->getSession().getDocument();
    ASSERT_NE (document, nullptr);
    EXPECT_TRUE (document->hasChangedSinceSaved());
    // The changed flag is cleared before every edit, so each entry shows that its own kind of
    // control marks the document changed.
    for (const auto& [what, edit] : std::initializer_list<std::pair<const char*, std::function<void()>>> {
             { "clock", [&] { p.getClockBox().setSelectedId (TDMComponent::clockSourceId, juce::sendNotificationSync); } },
             { "frame", [&] { p.getFrameBox().setSelectedId (128, juce::sendNotificationSync); } },
             { "switch", [&] { p.getInvertSclkToggle().setToggleState (false, juce::sendNotificationSync); } },
             { "slider", [&] { p.getFsyncWidthSlider().setValue (3.0, juce::sendNotificationSync); } } })
    {
        document->setChangedFlag (false);
        edit();
        EXPECT_TRUE (document->hasChangedSinceSaved()) << what;
    }

    // Changes made elsewhere show at once, and are no edit of the user's; a shift amount
    // without an item leaves the box empty.
    document->setChangedFlag (false);
    // An outside change to the tree updates the slider at once. The value 9 has no item in the
    // shift box, which is left with nothing selected, and neither change counts as the user's
    // edit.
    fsyncTree().setProperty (ids.POSITION, 9, nullptr);
    controlTree().setProperty (ids.OutputShiftBits, 9, nullptr);
    EXPECT_EQ (p.getFsyncPositionSlider().getValue(), 9.0);
    EXPECT_EQ (p.getOutputShiftBox().getSelectedId(), 0);
    EXPECT_FALSE (document->hasChangedSinceSaved());
}

TEST_F (TDMComponentTest, UpdatePulsesWhileTheTreeDiffersAndWritesTheModule)
{
    start ("0x022C");
    auto& p = makePanel();
    auto& update = p.getUpdateButton();

    // The status names the firmware from the image version "0x022C", shown as "22c".
    EXPECT_EQ (p.getStatusLabel().getText(), "QEL-T firmware 22c");
    // Enabling may take turns of the message loop, so the loop is pumped until it happens.
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return update.isEnabled(); }));
    EXPECT_FALSE (update.isPulsing()); // the tree holds what was read

    // Inverting the clock makes the tree differ from what was read, which starts the pulse with
    // its "on" colours: the pulse colour behind black text.
    p.getInvertSclkToggle().setToggleState (true, juce::sendNotificationSync);
    EXPECT_TRUE (update.isPulsing());
    const juce::Colour on (TDMComponent::PulsingTextButton::pulseOnColour);
    EXPECT_EQ (update.findColour (juce::TextButton::buttonColourId), on);
    EXPECT_EQ (update.findColour (juce::TextButton::textColourOffId), juce::Colours::black);
    // The pulse's timer flips the colours while the tree differs.
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return update.findColour (juce::TextButton::buttonColourId) != on; }));
    EXPECT_EQ (update.findColour (juce::TextButton::textColourOffId), juce::Colours::white);
    // Setting the toggle back makes the tree equal what was read, and the pulse stops. The pulse
    // follows the tree's contents, not whether anything was edited.
    p.getInvertSclkToggle().setToggleState (false, juce::sendNotificationSync);
    EXPECT_FALSE (update.isPulsing());

    // Edits that compose to different registers, then "Update": both registers are written.
    p.getClockBox().setSelectedId (TDMComponent::clockSourceId, juce::sendNotificationSync);
    p.getFsyncPositionSlider().setValue (5.0, juce::sendNotificationSync);
    EXPECT_TRUE (update.isPulsing());
    const int controlValue = tdm->getControlRegisterValue();
    EXPECT_EQ (controlValue, 0x000F);
    EXPECT_EQ (tdm->getFsyncFormatRegisterValue(), 0x2005);

    // The journal is polled until both register writes appear. They must come in register order,
    // control first.
    update.triggerClick();
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return registerWrites().size() >= 2; }));
    EXPECT_EQ (registerWrites(), (std::vector<std::pair<int, int>> { { 1, 0x000F }, { 2, 0x2005 } }));
    // Once written, the module holds the tree's values, so the pulse stops.
    EXPECT_FALSE (update.isPulsing());
}

TEST_F (TDMComponentTest, AModuleWithoutFirmwareShowsItAndCannotBeUpdated)
{
    // Without an image the module reports no firmware, so the status says the module is not
    // loaded.
    start (nullptr);
    auto& p = makePanel();
    EXPECT_EQ (p.getStatusLabel().getText(), "QEL-T module not loaded");
    // Running the loop for 50 ms gives any pending enable a chance to happen before the button is
    // checked as still disabled.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (p.getUpdateButton().isEnabled());

    // A disabled button does not pulse, whatever the tree holds.
    p.getInvertSclkToggle().setToggleState (true, juce::sendNotificationSync);
    EXPECT_FALSE (p.getUpdateButton().isPulsing());
    // The disabled button keeps the disabled alpha instead of any pulse colour.
    EXPECT_EQ (p.getUpdateButton().findColour (juce::TextButton::buttonColourId).getAlpha(),
               TDMComponent::PulsingTextButton::disabledAlpha);
}

TEST_F (TDMComponentTest, AModuleWhoseReadFailedKeepsItsControlsDisabledAndIsNotUpdated)
{
    start ("0x022C");
    // The fault makes reads on channel 1 with selector 3 fail, so the refresh that follows cannot
    // read that register.
    qelsim::SimFault fault;
    fault.entryPoint = "AudioControlRequestGet";
    fault.selector = 0x03;
    fault.channel = 1;
    ASSERT_TRUE (control->addFault (fault).ok());
    ASSERT_TRUE (zelk::test::refreshSessionAndReadUnit (controller->getSession()));
    // The configuration is fetched again after the refresh rather than keeping the earlier
    // pointer. The test then waits until it reports an unread tree.
    tdm = controller->getSession().getTDMSessionConfiguration (0);
    ASSERT_TRUE (zelk::test::pumpUntil ([this] { return tdm->hasUnreadTree(); }));

    auto& p = makePanel();
    EXPECT_EQ (p.getStatusLabel().getText(), "QEL-T module could not be read");
    // The reason shows in the notice that the page puts at its top.
    EXPECT_TRUE (p.getUnreadNotice().getText().startsWith ("The settings of the QEL-T module in the Center slot could not be read (Error getting module register: "))
        << p.getUnreadNotice().getText();
    // Every editing control stays disabled while the tree is unread, so no default value can be
    // edited and then written.
    for (auto* c : std::initializer_list<juce::Component*> { &p.getClockBox(), &p.getFrameBox(), &p.getWordBox(),
                                                             &p.getInvertSclkToggle(), &p.getDelayInputToggle(),
                                                             &p.getFsyncPositionSlider(), &p.getFsyncWidthSlider() })
        EXPECT_FALSE (c->isEnabled());
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_FALSE (p.getUpdateButton().isEnabled());

    // The panel's tab shown again reads the module again at once; once that read succeeds the
    // controls take the module's values and can be edited.
    ASSERT_TRUE (control->clearFaults().ok());
    // A visible parent on the desktop makes the panel showing. The change from hidden to shown is
    // what starts the new read, as isReadingTree going from false to true confirms.
    juce::Component tab;
    tab.setSize (1100, 600);
    tab.addAndMakeVisible (p);
    tab.addToDesktop (0);
    ASSERT_FALSE (tdm->isReadingTree());
    tab.setVisible (true);
    EXPECT_TRUE (tdm->isReadingTree());
    // With the faults cleared the read succeeds, the controls become enabled and the status shows
    // the firmware again.
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return p.getClockBox().isEnabled(); }));
    EXPECT_EQ (p.getStatusLabel().getText(), "QEL-T firmware 22c");
    EXPECT_TRUE (p.getFsyncWidthSlider().isEnabled());
}

TEST_F (TDMComponentTest, AModuleThatNeverGetsReadyShowsItIsNotLoadedRatherThanUnreadable)
{
    ::setenv (TDMSessionConfiguration::readyLimitOverrideVariable, "100", 1);
    start ("0x022C", 3600000);
    ASSERT_TRUE (zelk::test::pumpUntil ([this] { return tdm->hasUnreadTree(); }));
    EXPECT_EQ (tdm->getTreeReadFailure(), "TDM module not loaded");

    auto& p = makePanel();
    EXPECT_EQ (p.getStatusLabel().getText(), "QEL-T module not loaded");
    EXPECT_EQ (p.getUnreadNotice().getText(), "The settings of the QEL-T module in the Center slot could not be read (TDM module not loaded)");
    EXPECT_FALSE (p.getClockBox().isEnabled());
    EXPECT_FALSE (p.getFsyncWidthSlider().isEnabled());

    // The tree's defaults are not shown as the module's settings: nothing is chosen, the switches
    // and sliders show dashes, and no timing diagram is drawn.
    for (auto* box : { &p.getClockBox(), &p.getFrameBox(), &p.getWordBox(), &p.getOutputShiftBox() })
        EXPECT_EQ (box->getSelectedId(), 0) << box->getTextWhenNothingSelected();
    for (auto* toggle : { &p.getInvertSclkToggle(), &p.getAdvanceOutputToggle(), &p.getDelayFsyncAndInputToggle() })
        EXPECT_TRUE (dynamic_cast<MaybeUnknownToggle&> (*toggle).isUnknown()) << toggle->getButtonText();
    for (auto* slider : { &p.getFsyncPositionSlider(), &p.getFsyncWidthSlider() })
        EXPECT_EQ (slider->getTextFromValue (slider->getValue()), "----");
    EXPECT_FALSE (p.getViewport().isVisible());

    // Nor is anything the panel is given meanwhile written into the tree.
    p.getFrameBox().setSelectedId (64, juce::sendNotificationSync);
    p.getInvertSclkToggle().setToggleState (true, juce::sendNotificationSync);
    EXPECT_EQ ((int) controlTree()[Identifiers::get().BitsPerFrame], 256);
    EXPECT_FALSE ((bool) controlTree()[Identifiers::get().SCLK_POL]);
}

TEST_F (TDMComponentTest, PicturesOfThePanel)
{
    start ("0x022C");
    const auto& ids = Identifiers::get();
    const auto folder = picturesFolder();
    // createDirectory also succeeds when the folder already exists, so repeated runs reuse the
    // folder.
    ASSERT_TRUE (folder.createDirectory());

    struct Picture
    {
        const char* file;
        std::function<void()> edit;
    } pictures[] = {
        { "tdm-defaults.png", [] {} },
        { "tdm-sink-shift3-halfbit.png",
          [&] {
              controlTree().setProperty (ids.OutputShiftEnabled, true, nullptr);
              controlTree().setProperty (ids.OutputShiftBits, 3, nullptr);
              controlTree().setProperty (ids.InputPhaseDelay, true, nullptr);
          } },
        { "tdm-source-24bit-inverted.png",
          [&] {
              controlTree().setProperty (ids.CLOCK_SINK, false, nullptr);
              controlTree().setProperty (ids.BitsPerWord, 24, nullptr);
              controlTree().setProperty (ids.SCLK_POL, true, nullptr);
              fsyncTree().setProperty (ids.WIDTH, 1, nullptr);
              fsyncTree().setProperty (ids.POSITION, 3, nullptr);
          } },
        { "tdm-64bit-frame.png",
          [&] {
              controlTree().setProperty (ids.BitsPerFrame, 64, nullptr);
              controlTree().setProperty (ids.CLOCK_SINK, false, nullptr);
              controlTree().setProperty (ids.InputShiftEnabled, true, nullptr);
              controlTree().setProperty (ids.InputShiftBits, 2, nullptr);
          } },
    };
    for (const auto& picture : pictures)
    {
        // Each picture starts from the default tree and a new panel. Its edit goes straight into
        // the tree, which the panel follows at once.
        resetTree();
        auto& p = makePanel();
        picture.edit();
        const auto image = p.createComponentSnapshot (p.getLocalBounds());
        juce::PNGImageFormat png;
        const auto file = folder.getChildFile (picture.file);
        // The old file is deleted first because FileOutputStream appends to an existing file
        // instead of replacing it.
        file.deleteFile();
        juce::FileOutputStream out (file);
        ASSERT_TRUE (out.openedOk());
        ASSERT_TRUE (png.writeImageToStream (image, out));
    }
}
