// The combo and Bluetooth module panels against the simulated driver's units, in the program's
// own controller: the combo panel's texts and decodings, its edits and their register writes, the
// poll rate, the over-current indicator and the "Updating" state; the Bluetooth panel's version
// text and its command button. Pictures of both panels go to the pictures folder.
#include "BluetoothModuleComponent.h"
#include "ComboModuleComponent.h"
#include "Controller.h"
#include "Identifiers.h"
#include "ModulePanelFactory.h"
#include "SimControl.h"

#include "GuiTestSupport.h"
#include "MainWindowOwnerStub.h"
#include "MessageLoopSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// The micro sign, built from its UTF-8 bytes so the expected texts don't depend on how the source
// file is encoded.
const juce::String micro (juce::CharPointer_UTF8 ("\xce\xbc"));

// Builds current range `index` (0 to 3) the way the tests expect the panel to see it: a label, the
// unit, the top current in amperes, a step of a 4000th of the top, and the factor into the shown
// unit. For index 0 that is "250 μA", 2.5e-4 A, a step of 6.25e-8 A and a factor of 1e6; for index
// 3 it is "1250 mA", 1.25 A, a step of 3.125e-4 A and a factor of 1e3.
ComboSessionConfiguration::CurrentRange rangeOf (int index)
{
    // Indices outside 0 to 3 would read past this array; every caller passes 0 to 3.
    const double maxima[] = { 2.5e-4, 1.25e-3, 0.25, 1.25 };
    // The two smallest ranges are shown in microamperes and the two largest in milliamperes.
    const bool micros = index < 2;
    const auto unit = micros ? micro + "A" : juce::String ("mA");
    const double max = maxima[index];
    // The label is the top converted to the unit and rounded to a whole number, so 2.5e-4 × 1e6
    // gives "250".
    return { juce::String (juce::roundToInt (max * (micros ? 1e6 : 1e3))) + " " + unit, unit, max, max / 4000.0,
             micros ? 1e6 : 1e3 };
}

// Records the commands that the command manager invokes.
class CommandRecorder : public juce::ApplicationCommandManagerListener
{
public:
    // Collects each invoked command ID in order, so a test can check that one click invoked
    // exactly one command.
    void applicationCommandInvoked (const juce::ApplicationCommandTarget::InvocationInfo& info) override
    {
        invoked.add (info.commandID);
    }
    // Required by the listener interface; command-list changes are of no interest here.
    void applicationCommandListChanged() override {}
    // Read by the test only after the listener has been removed.
    juce::Array<int> invoked;
};

// A controller on the simulated driver with a state folder, home and settings of the test's own;
// the module configurations read their registers without pauses.
class ModulePanelTest : public ::testing::Test
{
protected:
    // Each step has to come before the one after it. The panels need a display. The simulator's
    // home and the user's home and config folders must point at the temporary folders before
    // anything reads them. The register-read pause is set to zero so that reads finish within the
    // pump timeouts. The simulator is reset before the GUI framework starts.
    void SetUp() override
    {
        // Skips the whole test on a machine without a display instead of failing it.
        ZELK_SKIP_WITHOUT_DISPLAY();
        zelk::test::treatAsStandaloneApplication();
        // A failed temporary folder would point the environment at nothing, so the test stops
        // here.
        ASSERT_TRUE (simHome.isValid() && home.isValid());
        ::setenv ("ZELKQEL_SIM_HOME", simHome.string().c_str(), 1);
        ::setenv ("HOME", home.string().c_str(), 1);
        ::setenv ("XDG_CONFIG_HOME", home.string().c_str(), 1);
        ::setenv (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable, "0", 1);
        // Starts each test from the simulator's initial state, whatever an earlier test plugged in
        // or faulted.
        ASSERT_TRUE (control.reset().ok());
        // Created last so that TearDown can shut the framework down after everything that uses it.
        framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    // Tears down in reverse order of need: the panel first, since it refers to the controller,
    // then any modal windows the controller left open, then the controller, then the framework.
    // Modal components are dismissed only when a controller was started.
    void TearDown() override
    {
        panel.reset();
        // A test that was skipped or failed before start() has no controller.
        if (controller != nullptr)
            Controller::dismissModalComponents();
        controller.reset();
        // Shut down last, after every component and the controller are gone.
        framework.reset();
    }

    /** Replaces the units by `scenario` (a file of the scenario folder, or one given as JSON) and
        starts the controller with the session read. */
    void start (const juce::String& scenario)
    {
        // Removes unit "0" so the plug below replaces it rather than adding a second unit.
        ASSERT_TRUE (control.unplug ("0").ok());
        // A plain name is taken from the simulator's scenario folder.
        auto file = juce::File (qelsim::SimControl::scenarioFolder()).getChildFile (scenario);
        // Text that starts with a brace is JSON rather than a file name. It is written into the
        // test's home folder and plugged from there.
        if (scenario.startsWith ("{"))
        {
            file = juce::File (home.string()).getChildFile ("scenario.json");
            ASSERT_TRUE (file.replaceWithText (scenario));
        }
        // The error text is streamed into the assertion so that a bad scenario explains itself.
        const auto plugged = control.plug (file.getFullPathName().toStdString());
        ASSERT_TRUE (plugged.ok()) << plugged.error;

        // Settings go to the test's own home, so a user's saved state can't change what the panels
        // show.
        Controller::Options options;
        options.settingsFile = juce::File (home.string()).getChildFile ("settings.xml");
        // Devices are searched for in the build's bin folder.
        options.devices.searchPath = { juce::File ((zelk::test::buildFolder() / "bin").string()), {} };
        // Hot-plug is off, so only the unit plugged above is seen and nothing appears during the
        // test.
        options.devices.watchHotPlug = false;
        controller = std::make_unique<Controller> (windows, options);
        // Reads the session at once; the assertion then needs the unit to be connected before any
        // panel is built.
        controller->getSession().refresh();
        ASSERT_TRUE (controller->getSession().isConnected());
    }

    /** The default unit with the QEL-C's registers changed as given. */
    static juce::String defaultUnitWithComboRegisters (std::initializer_list<std::pair<int, int>> registers)
    {
        // Starts from the default scenario's JSON and edits slot 1, the combo module's slot.
        auto root = juce::JSON::parse (juce::File (qelsim::SimControl::scenarioFolder()).getChildFile ("default.json"));
        // Register numbers are keys in decimal text, as in `{ 3, 0x2A01 }` becoming key "3".
        auto* regs = root["slots"][1]["registers"].getDynamicObject();
        // Each value is written as "0x" plus unpadded hex, so 0x7FF becomes "0x7ff". Registers not
        // listed keep their default values.
        for (const auto& [reg, value] : registers)
            regs->setProperty (juce::String (reg), "0x" + juce::String::toHexString (value));
        return juce::JSON::toString (root);
    }

    /** Puts a panel on the screen, as the shown tab of the program is. */
    static void show (juce::Component& panel)
    {
        // The size matches the one the other tests give their panels, so the pictures and bounds
        // agree.
        panel.setSize (1000, 600);
        // Putting the panel on the desktop is what makes isShowing() true, and the hidden-panel
        // test depends on that distinction.
        panel.addToDesktop (0);
        panel.setVisible (true);
    }

    // The combo configuration of slot 1, looked up again on each call so it follows the session.
    ComboSessionConfiguration::Ptr combo() { return controller->getSession().getComboSessionConfiguration (1); }

    // The task queue's Updating flag for slot 1. A void var, when the property is absent, converts
    // to false.
    juce::var updating() { return controller->getTaskQueue().getModuleTree (1)[Identifiers::get().Updating]; }

    // True once no task is running and slot 1 is no longer flagged as updating. Both are needed,
    // because the flag can clear before the queue is empty, or the other way round.
    bool waitForComboRead()
    {
        // pumpUntil runs the message loop until the predicate holds or it gives up, and returns
        // which of the two happened.
        return zelk::test::pumpUntil ([this] {
            return controller->getTaskQueue().getCurrentTask() == nullptr && ! (bool) updating();
        });
    }

    /** The module register writes journalled since the last clear, as "register:value". */
    std::vector<std::string> registerWrites()
    {
        // Only entries since the last clearJournal() are read, so each case in a test clears the
        // journal first.
        std::vector<qelsim::SimJournalEntry> journal;
        EXPECT_TRUE (control.readJournal (journal).ok());
        std::vector<std::string> writes;
        // Keeps only the set requests with unit ID 0xA4 and selector 0x83, keyed by channel as
        // register. The first two byte pairs of the data are swapped, so data "b084" on channel 4
        // gives "4:84b0".
        for (const auto& e : journal)
            if (e.entryPoint == "AudioControlRequestSet" && e.unitId == 0xA4 && e.selector == 0x83)
                writes.push_back (std::to_string (e.channel) + ":" + e.data.substr (2, 2) + e.data.substr (0, 2));
        return writes;
    }

    // ZELK_PICTURES_DIR sends the pictures elsewhere; otherwise they go to a pictures folder in
    // the build folder.
    static juce::File picturesFolder()
    {
        if (const char* dir = std::getenv ("ZELK_PICTURES_DIR"))
            return juce::File (dir);
        return juce::File ((zelk::test::buildFolder() / "pictures").string());
    }

    // Writes a PNG of `c` to the pictures folder under `name`, replacing any earlier picture.
    static void savePicture (juce::Component& c, const juce::String& name)
    {
        const auto file = picturesFolder().getChildFile (name);
        file.getParentDirectory().createDirectory();
        // The old file is deleted first because JUCE's FileOutputStream appends to an existing
        // file, which would leave a stale tail after the new PNG.
        file.deleteFile();
        juce::FileOutputStream out (file);
        // On the window's background, as the panel is seen in its tab.
        juce::Image picture (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (picture);
        // The snapshot is drawn over the window colour, so its transparent parts come out as the
        // tab's background.
        g.fillAll (c.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
        g.drawImageAt (c.createComponentSnapshot (c.getLocalBounds()), 0, 0);
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }

    // Declared before `control`, which is built from simHome's path; members are initialised in
    // declaration order.
    zelk::test::TemporaryFolder simHome { "zelk-modpanel-sim" };
    zelk::test::TemporaryFolder home { "zelk-modpanel-home" };
    // Drives the simulated units: plugging, faults, load currents and the journal of driver calls.
    qelsim::SimControl control { simHome.string() };
    // Stands in for the program's main window owner, which the controller needs at construction.
    zelk::test::MainWindowOwnerStub windows;
    // Held in a pointer so that SetUp can create it after the environment is set and TearDown can
    // end it last.
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    // Left null until start(), which TearDown checks for.
    std::unique_ptr<Controller> controller;
    std::unique_ptr<juce::Component> panel;
};
} // namespace

// Needs no controller: each formatter is a static function of a raw register value, or of amperes
// and a range.
TEST (ComboModuleTexts, RegisterValuesAndRangesGiveThePanelsTexts)
{
    using C = ComboModuleComponent;
    // Hex bytes are uppercase and padded to two digits but not cut to two: 511 gives "1FF". The
    // values 2047, 1023 and 127 are the no-reading values, shown as dashes. An all-ones serial
    // number is empty. Firmware versions are lowercase hex without padding.
    const std::pair<juce::String, juce::String> cases[] = {
        { C::formatHexByte (255), "FF" },
        { C::formatHexByte (5), "05" },
        { C::formatHexByte (511), "1FF" },
        { C::formatHexByte (0), "00" },
        { C::formatMillivolts (1200), "1200 mV" },
        { C::formatPressure (2047), "----" },
        { C::formatPressure (1013), "1013 hPa" },
        { C::formatTemperature (1023), "----" },
        { C::formatTemperature (376), juce::String (juce::CharPointer_UTF8 ("23.5 \xc2\xb0"
                                                                            "C")) },
        { C::formatTemperature (0), juce::String (juce::CharPointer_UTF8 ("0.0 \xc2\xb0"
                                                                          "C")) },
        { C::formatHumidity (127), "----" },
        { C::formatHumidity (45), "45 %" },
        { C::formatSerialNumber (0xFFFFFFFFu), "" },
        { C::formatSerialNumber (0x00012345u), "00012345" },
        { C::formatSerialNumber (0xABCDEF01u), "ABCDEF01" },
        { C::formatCurrent (4095 * rangeOf (0).stepAmperes, rangeOf (0)), "256 " + micro + "A" },
        { C::formatCurrent (4000 * rangeOf (0).stepAmperes, rangeOf (0)), "250 " + micro + "A" },
        { C::formatCurrent (4000 * rangeOf (3).stepAmperes, rangeOf (3)), "1250 mA" },
        { BluetoothModuleComponent::formatVersion (0x0102), "Firmware version 102" },
        { BluetoothModuleComponent::formatVersion (0x1A05), "Firmware version 1a05" },
        { BluetoothModuleComponent::formatVersion (0), "Firmware version 0" },
    };
    // Each case is compared separately, so one wrong text doesn't hide the others.
    for (const auto& [text, expected] : cases)
        EXPECT_EQ (text, expected);

    // The threshold slider's top is each range's largest threshold as a whole number.
    const double tops[] = { 255.0, 1275.0, 255.0, 1275.0 };
    // Each top is 4080 steps of its range. For range 0 that is 4080 × 6.25e-8 A = 2.55e-4 A, shown
    // as 255 μA; for range 1 it is 4080 × 3.125e-7 A = 1.275e-3 A, shown as 1275 μA.
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ (C::getThresholdSliderMaximum (rangeOf (i)), tops[i]) << i;
}

TEST_F (ModulePanelTest, ComboPanelShowsTheRegistersAndGreysWhileTheyAreRead)
{
    // Registers 1 and 2 set to all ones give the empty serial number checked below. Registers 10,
    // 11 and 12 get the no-reading values 0x7FF, 0x3FF and 0x7F, so the pressure, temperature and
    // humidity stay dashes. Register 3 is 0x2A01, with outputs 0x2A in the high byte and inputs
    // 0x01 in the low byte.
    start (defaultUnitWithComboRegisters ({ { 1, 0xFFFF }, { 2, 0xFFFF }, { 3, 0x2A01 }, { 10, 0x7FF }, { 11, 0x3FF }, { 12, 0x7F } }));
    // The first read must still be running here; otherwise the greyed state below would not be
    // tested.
    ASSERT_TRUE ((bool) updating());

    // The factory decides the panel type and tab name from the configuration, so the cast must
    // succeed for the combo module.
    auto module = createModulePanel (combo(), *controller);
    ASSERT_EQ (module.tabName, "QEL-C");
    auto* comboPanel = dynamic_cast<ComboModuleComponent*> (module.component.get());
    ASSERT_NE (comboPanel, nullptr);
    comboPanel->setSize (1000, 600);
    EXPECT_FALSE (comboPanel->isEnabled());
    // A panel being read is both disabled and drawn at half alpha.
    EXPECT_NEAR (comboPanel->getAlpha(), 0.5f, 0.01f);

    // Until the module has answered, no reading is shown: dashes, not zeros or a default.
    for (const auto* label : { &comboPanel->getDCPower().measuredVoltageLabel, &comboPanel->getDCPower().measuredCurrentLabel,
                               &comboPanel->getPTH().pressureLabel, &comboPanel->getPTH().temperatureLabel,
                               &comboPanel->getPTH().humidityLabel })
        EXPECT_EQ (label->getText(), "----");
    EXPECT_EQ (comboPanel->getAux().inputHexLabel.getText(), "--");

    // Once the read ends, the panel enables itself; the assertions below need no call to do that.
    ASSERT_TRUE (waitForComboRead());
    EXPECT_TRUE (comboPanel->isEnabled());
    EXPECT_FLOAT_EQ (comboPanel->getAlpha(), 1.0f);
    // Updates the readings from the configuration, as a poll would.
    comboPanel->refresh();

    auto& pth = comboPanel->getPTH();
    EXPECT_EQ (pth.pressureLabel.getText(), "----");
    EXPECT_EQ (pth.temperatureLabel.getText(), "----");
    EXPECT_EQ (pth.humidityLabel.getText(), "----");

    // Inputs from register 3's low byte; outputs from the tree's "AUX_OUTPUT" (the high byte as read).
    auto& aux = comboPanel->getAux();
    EXPECT_EQ (aux.inputHexLabel.getText(), "01");
    // Compared with the configuration's own reading rather than a fixed number, so the simulator's
    // default load decides the value.
    EXPECT_EQ (comboPanel->getDCPower().measuredVoltageLabel.getText(), ComboModuleComponent::formatMillivolts (combo()->getMeasuredMillivolts().value_or (-1)));
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ (aux.inputToggles[i]->getToggleState(), i == 0) << i;
        EXPECT_FALSE (aux.inputToggles[i]->isEnabled());
        EXPECT_EQ (aux.outputToggles[i]->getToggleState(), ((0x2A >> i) & 1) != 0) << i;
    }
    EXPECT_EQ (aux.outputHexEditor.getText(), "2A");
    // A change to the tree's AUX_OUTPUT reaches the hex editor and toggles at once, without a
    // refresh, and leaves the inputs as they were.
    combo()->getTree().setProperty (Identifiers::get().AUX_OUTPUT, 0x81, nullptr);
    EXPECT_EQ (aux.outputHexEditor.getText(), "81");
    EXPECT_TRUE (aux.outputToggles[7]->getToggleState());
    EXPECT_FALSE (aux.outputToggles[1]->getToggleState());
    EXPECT_EQ (aux.inputHexLabel.getText(), "01");

    EXPECT_EQ (ComboModuleComponent::formatSerialNumber (combo()->getSerialNumber()), "");
    // The OVER button stays hidden until the tree reports an over-current.
    EXPECT_FALSE (comboPanel->getDCPower().overButton.isVisible());
    // The default unit is in range 0, so the slider's top is 255 μA and its suffix is in
    // microamperes.
    EXPECT_EQ (comboPanel->getDCPower().rangeBox.getText(), "250 " + micro + "A");
    EXPECT_EQ (comboPanel->getDCPower().thresholdSlider.getMaximum(), 255.0);
    EXPECT_EQ (comboPanel->getDCPower().thresholdSlider.getTextValueSuffix(), " " + micro + "A");

    // A later read (a refresh of the session) greys it again.
    controller->getTaskQueue().getModuleTree (1).setProperty (Identifiers::get().Updating, true, nullptr);
    // Setting the Updating flag on the module tree greys the panel straight away, and clearing it
    // enables the panel again.
    EXPECT_FALSE (comboPanel->isEnabled());
    controller->getTaskQueue().getModuleTree (1).setProperty (Identifiers::get().Updating, false, nullptr);
    EXPECT_TRUE (comboPanel->isEnabled());
}

TEST_F (ModulePanelTest, ComboPanelEditsWriteTheirRegisters)
{
    // The default unit reads 1200 mV with the variable supply off, range 0 at 4080 steps, and
    // outputs 0xFF.
    start ("default.json");
    ASSERT_TRUE (waitForComboRead());
    auto comboConfig = combo();
    // Built directly rather than through the factory, so the panel is a local object on the stack.
    ComboModuleComponent comboPanel (comboConfig, controller.get());
    comboPanel.setSize (1000, 600);
    show (comboPanel);
    ASSERT_TRUE (comboPanel.isEnabled());
    auto& dc = comboPanel.getDCPower();
    auto& aux = comboPanel.getAux();
    // The heartbeat is stopped so that only the edits below write to the journal, and so that
    // polls don't move the sliders between cases.
    controller->getHeartbeat().stop();

    // The default unit reads 1200 mV, variable supply off, range 0 with 4080 steps, outputs FF.
    EXPECT_EQ (dc.targetSlider.getValue(), 1200.0);
    EXPECT_EQ (dc.targetSlider.getTextValueSuffix(), " mV");
    EXPECT_EQ (dc.targetSlider.getMinimum(), 600.0);
    EXPECT_EQ (dc.targetSlider.getMaximum(), 5000.0);
    EXPECT_EQ (dc.thresholdSlider.getValue(), 255.0);

    struct Case
    {
        const char* what;
        std::function<void()> edit;
        std::vector<std::string> writes;
    };
    // Register 4 holds the millivolts in its low 12 bits (0x4b0 is 1200, 0xce4 is 3300), and each
    // supply toggle sets a bit above them. Register 6 holds the range in its top four bits and the
    // threshold in steps below: 100 μA / 6.25e-8 A is 1600, or 0x640. Choosing range ID 3 writes
    // range 2 at 4080 steps (0xff0), and 200 mA / 6.25e-5 A is 3200, or 0xc80. Register 3 holds
    // the outputs in its high byte.
    const std::vector<Case> cases {
        { "5 V on", [&] { dc.dc5vToggle.triggerClick(); }, { "4:84b0" } },
        { "variable on", [&] { dc.variableToggle.triggerClick(); }, { "4:c4b0" } },
        { "voltage", [&] { dc.targetSlider.setValue (3300.0, juce::sendNotificationSync); }, { "4:cce4" } },
        { "threshold", [&] { dc.thresholdSlider.setValue (100.0, juce::sendNotificationSync); }, { "6:0640" } },
        { "250 mA at its highest", [&] { dc.rangeBox.setSelectedId (3, juce::sendNotificationSync); }, { "6:2ff0" } },
        { "200 mA", [&] { dc.thresholdSlider.setValue (200.0, juce::sendNotificationSync); }, { "6:2c80" } },
        { "1250 mA at its highest", [&] { dc.rangeBox.setSelectedId (4, juce::sendNotificationSync); }, { "6:3ff0" } },
        { "output 0 off", [&] { aux.outputToggles[0]->triggerClick(); }, { "3:fe00" } },
        { "hex a",
          [&] {
              // The hex text writes each output line in turn, from bit 0 to bit 7, and each write
              // carries the whole byte as it stands at that point. Going from 0xfe to 0x0a, bits
              // 0, 1 and 3 are already right, so their writes repeat the current byte.
              aux.outputHexEditor.setText ("a", juce::sendNotificationSync);
          },
          { "3:fe00", "3:fe00", "3:fa00", "3:fa00", "3:ea00", "3:ca00", "3:8a00", "3:0a00" } },
        { "hex empty",
          [&] {
              // Empty text counts as zero, so going from 0x0a the writes clear bit 1 and then bit
              // 3, and the other lines write the byte unchanged.
              aux.outputHexEditor.setText ("", juce::sendNotificationSync);
          },
          { "3:0a00", "3:0800", "3:0800", "3:0000", "3:0000", "3:0000", "3:0000", "3:0000" } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Cleared for each case, so each expected list holds only that case's writes.
        ASSERT_TRUE (control.clearJournal().ok());
        c.edit();
        // Gives any writes queued by the edit 20 ms to reach the driver before the journal is
        // read.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_EQ (registerWrites(), c.writes);
        // An empty status line means none of the writes reported an error.
        EXPECT_EQ (controller->getSession().status.getText(), "");
    }

    EXPECT_EQ (comboConfig->getTargetMillivolts(), 3300);
    EXPECT_TRUE (comboConfig->isDC5VPowerEnabled());
    // The final range is 1250 mA with its threshold at 4080 steps, which is 4080 × 3.125e-4 A =
    // 1.275 A.
    EXPECT_DOUBLE_EQ (comboConfig->getOverCurrentThreshold(), 1.275);
    EXPECT_EQ (dc.rangeBox.getSelectedId(), 4);
    EXPECT_EQ (dc.thresholdSlider.getMinimum(), 0.0);
    EXPECT_EQ (dc.thresholdSlider.getMaximum(), 1275.0);
    EXPECT_EQ (dc.thresholdSlider.getValue(), 1275.0);
    EXPECT_EQ (dc.thresholdSlider.getTextValueSuffix(), " mA");
    EXPECT_EQ (aux.outputHexEditor.getText(), "00");
    for (auto* toggle : aux.outputToggles)
        EXPECT_FALSE (toggle->getToggleState());

    // A range change makes the next poll wait 500 ms; with beats 50 ms apart every second one polls.
    EXPECT_EQ (comboPanel.getPollInterval(), 500);
    // The callback is given the time since the last beat. 450 ms is short of the 500 ms wait, so
    // nothing is polled and the interval falls back to 100 ms.
    EXPECT_FALSE (comboPanel.heartbeatCallback (juce::RelativeTime::milliseconds (450)));
    EXPECT_EQ (comboPanel.getPollInterval(), 100);
    ASSERT_TRUE (control.clearJournal().ok());
    // 50 ms is short of 100 ms, so no driver calls are made and nothing is written.
    EXPECT_FALSE (comboPanel.heartbeatCallback (juce::RelativeTime::milliseconds (50)));
    EXPECT_TRUE (registerWrites().empty());
    // The test expects true on the beat that starts the poll.
    EXPECT_TRUE (comboPanel.heartbeatCallback (juce::RelativeTime::milliseconds (100)));
    // The registers are read on the poll worker; the beat after their read shows them.
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! comboConfig->isStatusPollRunning(); }));
    // Takes the polled values into the labels, as the next beat would.
    comboPanel.refresh();
    std::vector<qelsim::SimJournalEntry> journal;
    ASSERT_TRUE (control.readJournal (journal).ok());
    std::vector<int> polled;
    for (const auto& e : journal)
        if (e.entryPoint == "AudioControlRequestGet" && e.unitId == 0xA4)
            polled.push_back (e.channel);
    // A status poll reads channels 3, 5, 7, 10, 11 and 12, once each and in that order.
    EXPECT_EQ (polled, (std::vector<int> { 3, 5, 7, 10, 11, 12 }));

    // The variable supply at 3300 mV with the default load reads back its drop and the current.
    EXPECT_EQ (dc.measuredVoltageLabel.getText(), juce::String (comboConfig->getMeasuredMillivolts().value_or (-1)) + " mV");
    EXPECT_TRUE (dc.measuredCurrentLabel.getText().endsWith (" mA"));
    // White text means the current is within the threshold.
    EXPECT_EQ (dc.measuredCurrentLabel.findColour (juce::Label::textColourId), juce::Colour (0xffffffff));
}

TEST_F (ModulePanelTest, OverCurrentShowsOverUntilItIsClearedFromThePanel)
{
    // The default unit starts with the over-current latch clear, so the OVER button starts hidden.
    start ("default.json");
    ASSERT_TRUE (waitForComboRead());
    ComboModuleComponent comboPanel (combo(), controller.get());
    show (comboPanel);
    auto& dc = comboPanel.getDCPower();
    EXPECT_FALSE (dc.overButton.isVisible());
    EXPECT_EQ (dc.overButton.getButtonText(), "OVER");
    EXPECT_EQ (dc.overButton.getTooltip(), "Overcurrent Detected");

    // The variable supply is turned on first; with it off, the 10 mA load below would not be
    // checked against the range-0 threshold.
    dc.variableToggle.triggerClick();
    // 10 mA on slot 1 of unit "0" is above the 255 μA threshold of range 0.
    ASSERT_TRUE (control.setLoadCurrent ("0", 1, 0.01).ok());
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return dc.overButton.isVisible(); }));
    // When the over-current is detected, the variable supply is turned off as well as the OVER
    // button shown.
    EXPECT_FALSE (dc.variableToggle.getToggleState());

    // The load is removed before the latch is cleared; otherwise the next poll would set it again.
    ASSERT_TRUE (control.setLoadCurrent ("0", 1, 0.0).ok());
    ASSERT_TRUE (control.clearJournal().ok());
    dc.overButton.triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
    EXPECT_FALSE (dc.overButton.isVisible());
    const auto writes = registerWrites();
    ASSERT_FALSE (writes.empty());
    // Clearing from the panel first writes zero to register 7.
    EXPECT_EQ (writes[0], "7:0000");

    // Stays cleared on the next polls.
    juce::MessageManager::getInstance()->runDispatchLoopUntil (300);
    EXPECT_FALSE (dc.overButton.isVisible());
}

TEST_F (ModulePanelTest, ComboPanelOfAModuleWhoseReadFailedIsGreyedSaysSoAndReadsAgainWhenShown)
{
    // Fails each get of register 8, so the module's first read of its settings fails.
    qelsim::SimFault fault;
    fault.entryPoint = "AudioControlRequestGet";
    fault.selector = 0x83;
    fault.channel = 8;
    ASSERT_TRUE (control.addFault (fault).ok());
    start ("default.json");
    // The read's notice is closed as it comes.
    ASSERT_TRUE (zelk::test::pumpUntil ([this] {
        Controller::dismissModalComponents();
        return combo()->hasUnreadTree() && controller->getTaskQueue().getCurrentTask() == nullptr;
    }));

    ComboModuleComponent comboPanel (combo(), controller.get());
    // Sized but not shown, as a panel behind another tab; the read is not retried until it is
    // shown.
    comboPanel.setSize (1000, 600); // behind another tab
    EXPECT_FALSE (comboPanel.isEnabled());
    EXPECT_TRUE (comboPanel.getUnreadNotice().isVisible());
    // The notice starts with the slot's name and the read's error text, and the whole text is
    // printed if the check fails.
    EXPECT_TRUE (comboPanel.getUnreadNotice().getText().startsWith (
        "The settings of the QEL-C module in the Outer slot could not be read (Error getting module register"))
        << comboPanel.getUnreadNotice().getText();

    // The notice is no part of the greyed panel (the page shows it above): it reads at full
    // strength, at least 4.5:1 on its own background, and wraps where the page is narrow.
    auto& notice = comboPanel.getUnreadNotice();
    // Because the notice is not a child of the panel, the panel's greyed alpha does not reach it.
    EXPECT_FALSE (comboPanel.isParentOf (&notice));
    EXPECT_GE (ModuleNotice::contrastRatio (notice.getTextColour(), notice.getBackgroundColour()), 4.5);
    // White on black giving 21 fixes the scale as the usual contrast ratio of 1 to 21; the greyed
    // colours score below 2.
    EXPECT_NEAR (ModuleNotice::contrastRatio (juce::Colours::white, juce::Colours::black), 21.0, 0.01);
    EXPECT_LT (ModuleNotice::contrastRatio (juce::Colour (0xff484513), juce::Colour (0xff111111)), 2.0); // the greyed text it was
    // A narrower width must wrap the text onto more lines, so the height for 500 px exceeds that
    // for 1600 px.
    EXPECT_GT (notice.getHeightForWidth (500), notice.getHeightForWidth (1600));

    // The tab shown again reads the module again; with the fault gone the panel takes its values.
    ASSERT_TRUE (control.clearFaults().ok());
    // Showing the panel starts a new read; with the faults cleared, that read succeeds and the
    // panel enables itself.
    show (comboPanel);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return comboPanel.isEnabled(); }));
    EXPECT_FALSE (comboPanel.getUnreadNotice().isVisible());
    EXPECT_EQ (comboPanel.getDCPower().targetSlider.getValue(), 1200.0);
}

// Nothing shows as the module's that it did not report: while it is read, without firmware, and
// when every read of it fails, each setting and reading shows dashes (no range chosen, no knob
// on an AUX line), and the firmware version only once the module reported one.
TEST_F (ModulePanelTest, ComboPanelShowsDashesForWhatTheModuleDidNotReport)
{
    // A failed read is retried after 50 ms instead of the usual delay.
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "50");
    // A module's answers of no firmware count once given three times, not after 30 s.
    const zelk::test::ScopedEnvironmentVariable hold (ModuleSessionConfiguration::noFirmwareHoldOverrideVariable, "0");
    qelsim::SimFault everyRead;
    everyRead.entryPoint = "AudioControlRequestGet";
    everyRead.selector = 0x83;
    // For each case: the scenario, whether every register get fails, whether to wait for the read
    // to settle before checking, and the expected firmware text.
    const struct
    {
        const char* what;
        juce::String scenario;
        bool failReads;
        bool waitForRead;
        juce::String firmware;
    } cases[] = {
        { "being read", "default.json", false, false, "----" },
        { "without firmware", defaultUnitWithComboRegisters ({ { 0, 0xFFFF } }), false, true, "none" },
        { "every read failing", "default.json", true, true, "----" },
    };
    for (const auto& c : cases)
    {
        // Each case starts a new controller through start(), so the previous panel and controller
        // go first, and any fault from the last case is cleared.
        panel.reset();
        controller.reset();
        ASSERT_TRUE (control.clearFaults().ok());
        if (c.failReads)
        {
            ASSERT_TRUE (control.addFault (everyRead).ok());
        }
        start (c.scenario);
        if (c.waitForRead)
        {
            // In the no-firmware case, the failed read is retried by hand until the module counts
            // as having no firmware. The wait otherwise ends when the tree is unread and the queue
            // is idle.
            ASSERT_TRUE (zelk::test::pumpUntil ([this, &c] {
                Controller::dismissModalComponents();
                // A module without firmware counts as such once it has said so at its reads again
                // (read here at once: no window shows the session for the retry timer).
                if (c.firmware == "none" && ! combo()->hasNoFirmware())
                    combo()->retryFailedTreeRead();
                return combo()->hasUnreadTree() && (c.firmware != "none" || combo()->hasNoFirmware())
                       && controller->getTaskQueue().getCurrentTask() == nullptr;
            })) << c.what;
        }

        // Built while the module has reported nothing, so the dashes come from the panel's initial
        // state and not from a later update.
        ComboModuleComponent comboPanel (combo(), controller.get());
        comboPanel.setSize (1000, 600);
        auto& dc = comboPanel.getDCPower();
        auto& aux = comboPanel.getAux();
        auto& pth = comboPanel.getPTH();
        for (auto* label : { &dc.measuredVoltageLabel, &dc.measuredCurrentLabel, &pth.pressureLabel, &pth.temperatureLabel,
                             &pth.humidityLabel })
            EXPECT_EQ (label->getText(), "----") << c.what;
        // isUnknown() is the toggles' third state, neither on nor off.
        EXPECT_TRUE (dc.dc5vToggle.isUnknown() && dc.variableToggle.isUnknown()) << c.what;
        // The slider keeps some value, but its text is dashes until the module reports one.
        EXPECT_EQ (dc.targetSlider.getTextFromValue (dc.targetSlider.getValue()), "----") << c.what;
        EXPECT_EQ (dc.thresholdSlider.getTextFromValue (dc.thresholdSlider.getValue()), "----") << c.what;
        // Selected ID 0 means no range is chosen in the box.
        EXPECT_EQ (dc.rangeBox.getSelectedId(), 0) << c.what;
        EXPECT_EQ (aux.outputHexEditor.getText(), "--") << c.what;
        EXPECT_EQ (aux.inputHexLabel.getText(), "--") << c.what;
        for (int i = 0; i < 8; ++i)
            EXPECT_TRUE (aux.outputToggles[i]->isUnknown() && aux.inputToggles[i]->isUnknown()) << c.what << " line " << i;
        // Dashes while the version is still unread or its reads fail; "none" once the module has
        // said it has no firmware.
        EXPECT_EQ (ComboModuleComponent::describeFirmwareVersion (*combo()), c.firmware) << c.what;

        // A read that ends shows the module's values.
        if (! c.waitForRead)
        {
            // Only the case that started the read without waiting gets here. The panel must switch
            // from dashes to the module's values without being rebuilt.
            ASSERT_TRUE (waitForComboRead());
            EXPECT_EQ (dc.targetSlider.getTextFromValue (dc.targetSlider.getValue()), "1200 mV");
            EXPECT_FALSE (dc.dc5vToggle.isUnknown() || aux.outputToggles[0]->isUnknown());
            EXPECT_EQ (dc.rangeBox.getSelectedId(), 1);
            EXPECT_EQ (aux.outputHexEditor.getText(), "FF");
            // The default unit reads 0 mV with the variable supply off.
            EXPECT_EQ (dc.measuredVoltageLabel.getText(), "0 mV");
        }
    }
}

TEST_F (ModulePanelTest, AHiddenPanelKeepsReadingSoTheLatchAndTheSessionFollowTheUnit)
{
    start ("default.json");
    ASSERT_TRUE (waitForComboRead());
    auto comboConfig = combo();
    ComboModuleComponent comboPanel (comboConfig, controller.get());
    // Never added to the desktop, so isShowing() is false for this panel.
    comboPanel.setSize (1000, 600); // as behind another tab: never on the screen
    ASSERT_FALSE (comboPanel.isShowing());
    const auto shownVoltage = comboPanel.getDCPower().measuredVoltageLabel.getText();

    // While no window shows the unit panel that holds it, the module is not read at all.
    juce::Component unitPanel;
    // The panel's holder decides whether it polls at all. A holder that is not showing stops every
    // driver call, even one second after the last poll.
    comboPanel.setHolder (&unitPanel);
    ASSERT_TRUE (control.clearJournal().ok());
    EXPECT_FALSE (comboPanel.heartbeatCallback (juce::RelativeTime::seconds (1.0)));
    std::vector<qelsim::SimJournalEntry> journal;
    ASSERT_TRUE (control.readJournal (journal).ok());
    EXPECT_TRUE (journal.empty()) << journal.size() << " driver calls with no window shown";

    // With the holder showing, the heartbeat reads the module again while the panel itself is
    // still hidden.
    show (unitPanel);
    // Set through the configuration, since the hidden panel gets no clicks.
    comboConfig->setVariableDCPowerEnabled (true);
    ASSERT_TRUE (control.setLoadCurrent ("0", 1, 0.01).ok());
    // The latch is watched in the configuration's tree, which the polls update whether or not
    // anything is drawn.
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return (bool) comboConfig->getTree()[Identifiers::get().OverCurrentDetected]; }))
        << "the heartbeat reads the module while the panel is hidden";
    const auto modules = controller->getSession().getTree().getChildWithName (Identifiers::get().Modules);
    // The session's own module tree shows that the supply was turned off when the over-current was
    // detected.
    EXPECT_FALSE ((bool) modules.getChild (1)[Identifiers::get().VARIABLE_DC_POWER_ENABLED]) << "the session says the supply is off";
    // The label was never refreshed, because the panel itself is not showing.
    EXPECT_EQ (comboPanel.getDCPower().measuredVoltageLabel.getText(), shownVoltage) << "nothing is drawn while hidden";
}

TEST_F (ModulePanelTest, BluetoothPanelShowsTheVersionAndRunsTheSlotsFirmwareCommand)
{
    // In this scenario slot 1 holds a Bluetooth module.
    start ("qel-tb.json");
    auto configuration = controller->getSession().getBluetoothSessionConfiguration (1);
    ASSERT_NE (configuration, nullptr);
    auto module = createModulePanel (configuration, *controller);
    ASSERT_EQ (module.tabName, "Bluetooth");
    auto* bluetooth = dynamic_cast<BluetoothModuleComponent*> (module.component.get());
    ASSERT_NE (bluetooth, nullptr);
    bluetooth->setSize (1200, 500);

    // The version is read off the message thread: the page says so until it has been read.
    EXPECT_TRUE (bluetooth->getVersionLabel().getText() == "Firmware version being read"
                 || bluetooth->getVersionLabel().getText() == "Firmware version b2")
        << bluetooth->getVersionLabel().getText();
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return bluetooth->getVersionLabel().getText() == "Firmware version b2"; }))
        << bluetooth->getVersionLabel().getText();
    // At 1200 px the column starts at x 830 with a 360 px version label.
    EXPECT_EQ (bluetooth->getUpdateButton().getBounds(), juce::Rectangle<int> (830, 430, 80, 24));
    EXPECT_EQ (bluetooth->getVersionLabel().getBounds(), juce::Rectangle<int> (830, 364, 360, 60));
    // In a narrower window the column moves left so that the version is not cut off.
    bluetooth->setSize (958, 500);
    // At 958 px the column moves to x 758 and the label narrows to 200 px, ending exactly at the
    // right edge.
    EXPECT_EQ (bluetooth->getUpdateButton().getBounds(), juce::Rectangle<int> (758, 430, 80, 24));
    EXPECT_EQ (bluetooth->getVersionLabel().getBounds(), juce::Rectangle<int> (758, 364, 200, 60));
    bluetooth->setSize (1200, 500);
    // The button's command is the firmware-update command's ID plus the slot number, 1.
    EXPECT_EQ (bluetooth->getUpdateButton().getCommandID(), Commander::updateModuleFirmware + 1);
    EXPECT_EQ (bluetooth->getUpdateButton().getTooltip(), "Update the firmware for this module");

    auto& commands = controller->getCommander().getCommandManager();
    // The manager is asked to recheck its commands, and the loop is run so that the button's
    // enabled state follows the result.
    commands.commandStatusChanged();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);
    EXPECT_TRUE (bluetooth->getUpdateButton().isEnabled());

    CommandRecorder recorder;
    commands.addListener (&recorder);
    // The click invokes the command asynchronously, so the recorder is pumped until the ID
    // arrives.
    bluetooth->getUpdateButton().triggerClick();
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return recorder.invoked.contains (Commander::updateModuleFirmware + 1); }));
    commands.removeListener (&recorder);
    // Exactly one command was invoked: the one for this slot.
    EXPECT_EQ (recorder.invoked, juce::Array<int> { Commander::updateModuleFirmware + 1 });
    // Closes whatever window the firmware command opened, before the picture is taken.
    Controller::dismissModalComponents();

    // Made visible so that the snapshot draws it; the panel is never put on the desktop.
    bluetooth->setVisible (true);
    savePicture (*bluetooth, "bluetooth-panel.png");
}

TEST_F (ModulePanelTest, ModulesWithoutAPanelOfTheirOwnGetNone)
{
    start ("default.json");
    // Slot 0's module has no panel of its own, so the factory returns no component.
    auto module = createModulePanel (controller->getSession().getModuleConfiguration (0), *controller);
    EXPECT_EQ (module.component, nullptr);
    // A null configuration gives no panel rather than failing.
    EXPECT_EQ (createModulePanel (nullptr, *controller).component, nullptr);
}

TEST_F (ModulePanelTest, PictureOfTheComboPanel)
{
    // Outputs 0xA5 and inputs 0x0F, so both rows of the picture show a mix of lines that are on
    // and off.
    start (defaultUnitWithComboRegisters ({ { 3, 0xA50F } }));
    ASSERT_TRUE (waitForComboRead());
    ComboModuleComponent comboPanel (combo(), controller.get());
    show (comboPanel);
    // The variable supply is turned on so that the picture has a voltage reading.
    comboPanel.getDCPower().variableToggle.triggerClick();
    // The latch is set directly in the tree so that the picture shows the OVER button without any
    // load.
    combo()->getTree().setProperty (Identifiers::get().OverCurrentDetected, true, nullptr);
    // Waits for the first poll after the supply came on, since the reading is 0 mV until then.
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return comboPanel.getDCPower().measuredVoltageLabel.getText() != "0 mV"; }));
    comboPanel.setVisible (true);
    savePicture (comboPanel, "combo-panel.png");
}
