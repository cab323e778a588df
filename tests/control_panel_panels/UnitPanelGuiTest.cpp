// The unit panel and its input strips against simulated units, with the program's Controller:
// what the strips show of the session, what they write to the unit (seen in the driver's
// journal), the channel groups after a session file is opened, the tabs per module pair, the
// remembered tab, the unit chooser, and the tabs in small windows with the mouse wheel.
#include "Controller.h"
#include "Identifiers.h"
#include "InputChannelComponent.h"
#include "ModulePage.h"
#include "ModulePanelFactory.h"
#include "QELComponent.h"
#include "ScrollingPanel.h"
#include "SessionDocument.h"
#include "SimControl.h"
#include "Skin.h"
#include "TEDSComponent.h"

#include "GuiTestSupport.h"
#include "MainWindowOwnerStub.h"
#include "MessageLoopSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <set>
#include <typeinfo>
#include <fstream>

namespace
{
/** The scrolling view of a tab's page: the page itself, or the view below a module's notice. */
juce::Viewport* viewOfPage (juce::Component* page)
{
    if (auto* noticed = dynamic_cast<ModulePage*> (page))
        return dynamic_cast<juce::Viewport*> (&noticed->getScrollingPanel());
    return dynamic_cast<juce::Viewport*> (page);
}

// A Controller on the simulated driver with private settings, state and broadcast folders.
class UnitPanelTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZELK_SKIP_WITHOUT_DISPLAY();
        zelk::test::treatAsStandaloneApplication();
        ::setenv ("ZELKQEL_SIM_HOME", (folder / "sim").string().c_str(), 1);
        ::setenv ("ZELKQEL_BROADCAST_DIR", (folder / "broadcast").string().c_str(), 1);
        std::filesystem::create_directories (folder / "broadcast");
        framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        ASSERT_TRUE (control.reset().ok());
    }

    void TearDown() override
    {
        controller.reset();
        framework.reset();
    }

    /** Plugs the default unit with these slots (JSON of the scenario's "slots") in place of its
        own, or a scenario file by name, then builds the Controller and reads the unit. */
    void start (const std::string& slots)
    {
        ASSERT_TRUE (control.unplug ("0").ok());
        if (slots.rfind ("[", 0) == 0)
        {
            std::ifstream in (qelsim::SimControl::scenarioFolder() + "/default.json");
            auto scenario = nlohmann::json::parse (in);
            scenario["slots"] = nlohmann::json::parse (slots);
            const auto file = folder / "unit.json";
            std::ofstream (file) << scenario.dump (2);
            ASSERT_TRUE (control.plug (file.string()).ok());
        }
        else
        {
            ASSERT_TRUE (control.plug (qelsim::SimControl::scenarioFolder() + "/" + slots).ok());
        }

        Controller::Options options;
        options.settingsFile = juce::File ((folder / "settings.xml").string());
        options.devices.searchPath = { juce::File ((zelk::test::buildFolder() / "bin").string()), {} };
        options.devices.watchHotPlug = false;
        controller = std::make_unique<Controller> (owner, options);
        ASSERT_TRUE (zelk::test::refreshSessionAndReadUnit (controller->getSession()));
        ASSERT_TRUE (controller->getSession().isConnected());
    }

    /** The control requests sent since the journal was cleared, as "selector channel data". */
    std::vector<std::string> controlSets()
    {
        std::vector<qelsim::SimJournalEntry> journal;
        EXPECT_TRUE (control.readJournal (journal).ok());
        std::vector<std::string> sets;
        for (const auto& e : journal)
            if (e.entryPoint == "AudioControlRequestSet")
                sets.push_back (juce::String::formatted ("%02x %d ", e.selector, e.channel).toStdString() + e.data);
        return sets;
    }

    bool hasControlSet (const std::string& set)
    {
        const auto sets = controlSets();
        return std::find (sets.begin(), sets.end(), set) != sets.end();
    }

    std::unique_ptr<ChannelsTabComponent> makeChannelsTab()
    {
        auto tab = std::make_unique<ChannelsTabComponent> (*controller);
        tab->setSize (1000, 600);
        tab->deviceChanged();
        return tab;
    }

    static InputChannelComponent& inputStrip (ChannelsTabComponent& tab, int group, int strip)
    {
        auto* input = dynamic_cast<InputChannelComponent*> (tab.getContent().getInputGroups()[group]->getStrips()[strip]);
        EXPECT_NE (input, nullptr);
        return *input;
    }

    static juce::StringArray tabNames (QELComponent& panel) { return panel.getTabs().getTabNames(); }

    zelk::test::TemporaryFolder folder { "zelk-unit-panel" };
    qelsim::SimControl control { (folder / "sim").string() };
    zelk::test::MainWindowOwnerStub owner;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    std::unique_ptr<Controller> controller;
    const Identifiers& ids = Identifiers::get();
};

const char* const qelC = R"({ "module": "QEL-C", "reported": 7, "actual": 7 })";
const char* const qelA = R"({ "module": "QEL-A", "reported": 1, "actual": 1 })";
const char* const qelT = R"({ "module": "QEL-T", "reported": 11, "actual": 11 })";
const char* const empty = R"({ "module": "empty", "reported": 0 })";

std::string slots (const char* first, const char* second)
{
    return std::string ("[") + first + ", " + second + "]";
}
} // namespace

TEST_F (UnitPanelTest, MicrophoneStripsShowTheSessionsGainAndWriteTheirChoicesToTheirChannel)
{
    // A QEL-C in slot 0 and a QEL-A in slot 1: the strips carry input channels 4 to 7.
    start (slots (qelC, qelA));
    controller->getSession().setMicGain ({ 1, 1, 5 }, 100);
    auto tab = makeChannelsTab();
    ASSERT_EQ (tab->getContent().getInputGroups().size(), 1);
    EXPECT_EQ (tab->getContent().getInputGroups()[0]->getName(), "SLOT2 IN");

    auto& at100 = inputStrip (*tab, 0, 1);
    EXPECT_EQ (at100.getChannel().number, 5);
    EXPECT_TRUE (at100.hasExtraControls());
    EXPECT_EQ (at100.getGainBox().getText(), "100x");
    EXPECT_FLOAT_EQ (at100.getMeter().getGainCompensation(), 0.01f);
    EXPECT_FLOAT_EQ (at100.getMeter().getScaleStep(), 0.1f);
    EXPECT_FLOAT_EQ (at100.getMeter().getScaleTop(), 0.1f);

    // "10x" on the third strip: the unit gets gain 10 on channel 6, the meter rescales at once.
    auto& strip = inputStrip (*tab, 0, 2);
    ASSERT_TRUE (control.clearJournal().ok());
    strip.getGainBox().setSelectedId (10, juce::sendNotificationSync);
    EXPECT_TRUE (hasControlSet ("82 6 0a"));
    EXPECT_FLOAT_EQ (strip.getMeter().getGainCompensation(), 0.1f);
    EXPECT_FLOAT_EQ (strip.getMeter().getScaleStep(), 1.0f);
    EXPECT_EQ (controller->getSession().getInputTree ({ 1, 2, 6 })[ids.MicGain], juce::var (10));

    // "CCP" switches constant current on for its channel; a change from elsewhere shows.
    strip.getConstantCurrentButton().triggerClick();
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return hasControlSet ("83 6 01"); }));
    EXPECT_TRUE (strip.getConstantCurrentButton().getToggleState());
    controller->getSession().setConstantCurrent ({ 1, 2, 6 }, false);
    EXPECT_FALSE (strip.getConstantCurrentButton().getToggleState());
    controller->getSession().setMicGain ({ 1, 2, 6 }, 1);
    EXPECT_EQ (strip.getGainBox().getText(), "1x");
    EXPECT_FLOAT_EQ (strip.getMeter().getGainCompensation(), 1.0f);
    EXPECT_FLOAT_EQ (strip.getMeter().getScaleTop(), 10.0f);

    // Collapsed, the controls hide with the readout.
    strip.setExpanded (false);
    EXPECT_FALSE (strip.getGainBox().isVisible());
    EXPECT_FALSE (strip.getTEDSButton().isVisible());
    EXPECT_FALSE (strip.getReadout().isVisible());
}

TEST_F (UnitPanelTest, HeadphoneMonitorInputsSwitchTheMonitorAndFollowIt)
{
    start ("qel-ah.json");
    auto tab = makeChannelsTab();
    auto& voltage = inputStrip (*tab, 1, 2);
    auto& current = inputStrip (*tab, 1, 3);
    EXPECT_EQ (voltage.getChannelType(), hVoltageMonitorChannel);
    EXPECT_TRUE (voltage.hasExtraControls());
    EXPECT_EQ (voltage.getMonitorSwitch().getParentComponent(), &voltage);
    EXPECT_EQ (voltage.getGainBox().getParentComponent(), nullptr);

    // The current monitor reads in milliamperes, without a units box.
    EXPECT_EQ (current.getMeter().getOption().label, "mA");
    EXPECT_FALSE (current.getUnitsBox().isVisible());

    // RIGHT is the unit's monitor value 1 on the slot's channel, LEFT 0.
    ASSERT_TRUE (control.clearJournal().ok());
    voltage.getMonitorSwitch().triggerClick();
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return hasControlSet ("8f 1 01"); }));
    EXPECT_TRUE (current.getMonitorSwitch().getToggleState()) << "both monitor strips follow the module's tree";
    EXPECT_EQ (controller->getSession().getTree().getChildWithName (ids.Modules).getChild (1)[ids.HeadphoneImpedanceSelect],
               juce::var (2));

    voltage.getMonitorSwitch().triggerClick();
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return hasControlSet ("8f 1 00"); }));
    EXPECT_FALSE (current.getMonitorSwitch().getToggleState());
}

// Gain, CCP and monitor writes that the unit refuses: the strips show what the unit holds, read
// back; when that read fails too they show "----" (no knob for the monitor switch), never the
// value asked for.
TEST_F (UnitPanelTest, AStripsWriteTheUnitRefusedShowsWhatTheUnitHoldsOrThatItIsNotKnown)
{
    start ("qel-ah.json");
    auto tab = makeChannelsTab();
    auto& mic = inputStrip (*tab, 0, 1);
    auto& monitor = inputStrip (*tab, 1, 2);
    const auto gainBefore = mic.getGainBox().getText();
    ASSERT_EQ (gainBefore, "1x");
    const bool monitorBefore = monitor.getMonitorSwitch().getToggleState();

    const auto refuse = [&] (const char* entryPoint, int selector, int channel) {
        qelsim::SimFault fault;
        fault.entryPoint = entryPoint;
        fault.unitId = 0xA1;
        fault.selector = selector;
        fault.channel = channel;
        ASSERT_TRUE (control.addFault (fault).ok());
    };
    for (const auto& [selector, channel] : { std::pair (0x82, 1), std::pair (0x83, 1), std::pair (0x8F, 1) })
        refuse ("AudioControlRequestSet", selector, channel);

    mic.getGainBox().setSelectedId (mic.getGainBox().getSelectedId() == 100 ? 10 : 100, juce::sendNotificationSync);
    mic.getConstantCurrentButton().triggerClick();
    monitor.getMonitorSwitch().triggerClick();
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return monitor.getMonitorSwitch().getToggleState() == monitorBefore; }));
    EXPECT_EQ (mic.getGainBox().getText(), gainBefore);
    EXPECT_FLOAT_EQ (mic.getMeter().getScaleTop(), 10.0f); // the meter stays scaled for 1x
    EXPECT_FALSE (mic.getConstantCurrentButton().getToggleState());
    EXPECT_EQ (mic.getConstantCurrentButton().getButtonText(), "CCP");

    for (const auto& [selector, channel] : { std::pair (0x82, 1), std::pair (0x83, 1), std::pair (0x8F, 1) })
        refuse ("AudioControlRequestGet", selector, channel);
    mic.getGainBox().setSelectedId (mic.getGainBox().getSelectedId() == 100 ? 10 : 100, juce::sendNotificationSync);
    mic.getConstantCurrentButton().triggerClick();
    monitor.getMonitorSwitch().triggerClick();
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return monitor.getMonitorSwitch().isUnknown(); }));
    EXPECT_EQ (mic.getGainBox().getSelectedId(), 0);
    EXPECT_FLOAT_EQ (mic.getMeter().getScaleTop(), 10.0f);
    EXPECT_EQ (mic.getConstantCurrentButton().getButtonText(), "----");
    EXPECT_FALSE (mic.getConstantCurrentButton().getToggleState());

    const auto picture = tab->createComponentSnapshot (tab->getLocalBounds(), true, 1.0f);
    const char* kept = std::getenv ("ZELK_PICTURE_DIR");
    juce::File file (kept != nullptr && *kept != 0 ? juce::String (kept) : juce::String ((folder / "strips").string()));
    ASSERT_TRUE (file.createDirectory().wasOk());
    file = file.getChildFile ("strips-not-read-back.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    EXPECT_TRUE (juce::PNGImageFormat().writeImageToStream (picture, out));
}

TEST_F (UnitPanelTest, ABluetoothInputIsNamedInTheDigitalOutputColour)
{
    start ("qel-tb.json");
    auto tab = makeChannelsTab();
    auto& bluetooth = inputStrip (*tab, 1, 0);
    EXPECT_EQ (bluetooth.getChannelType(), bluetoothInputChannel);
    EXPECT_FALSE (bluetooth.hasExtraControls());
    EXPECT_EQ (bluetooth.getLabelColour(), Skin::getInstance().getColour (ids.Channel, ids.DigitalOutLabelColor));
}

// Opening a session file sets each group's "Expanded" from the file; the group's strips follow
// it as they follow a click, both ways, and one click then changes the group again.
TEST_F (UnitPanelTest, AfterOpeningASessionEveryGroupShowsAsItsButtonSays)
{
    start ("default.json");
    QELComponent panel (*controller);
    panel.setSize (1000, 630);
    ASSERT_NE (panel.getChannelsTab(), nullptr);
    auto& group = *panel.getChannelsTab()->getContent().getOutputGroups()[0];
    ASSERT_EQ (group.getName(), "SLOT1 OUT");
    ASSERT_EQ (group.getStrips().size(), 2);
    auto& button = group.getExpandButton();

    // The strips' heights when the group is open (the skin's channel height) and when closed.
    const int open = Skin::getInstance().getChild (ids.ChannelsTab)[ids.ChannelHeight];
    auto stripsAre = [&] (int height) {
        for (auto* strip : group.getStrips())
            if (strip->getHeight() != height || strip->getReadout().isVisible() != (height == open))
                return false;
        return true;
    };
    auto click = [&] {
        button.triggerClick();
        return zelk::test::deliverPendingMessages();
    };

    auto* document = controller->getSession().getDocument();
    ASSERT_NE (document, nullptr);
    const juce::File expanded ((folder / "expanded.qelsession").string()), collapsed ((folder / "collapsed.qelsession").string());
    ASSERT_TRUE (stripsAre (open));
    ASSERT_TRUE (document->saveDocument (expanded).wasOk());
    ASSERT_TRUE (click());
    ASSERT_TRUE (stripsAre (10));
    ASSERT_TRUE (document->saveDocument (collapsed).wasOk());

    struct Step
    {
        const juce::File& file;
        int height;
    };
    for (const auto& step : { Step { expanded, open }, Step { collapsed, 10 }, Step { expanded, open } })
    {
        SCOPED_TRACE (step.file.getFileName());
        ASSERT_TRUE (document->loadFrom (step.file, false).wasOk());
        ASSERT_TRUE (zelk::test::deliverPendingMessages());
        EXPECT_EQ (button.getToggleState(), step.height == open);
        EXPECT_TRUE (stripsAre (step.height)) << "strips " << group.getStrips()[0]->getHeight() << " high";
    }

    // Open after the last file: one click closes the group.
    ASSERT_TRUE (click());
    EXPECT_FALSE (button.getToggleState());
    EXPECT_TRUE (stripsAre (10));
}

TEST_F (UnitPanelTest, TabsInOrderPerModulePair)
{
    struct Case
    {
        std::string slots;
        bool channels;
        std::vector<std::string> moduleTabs; // per slot, empty for none
    };
    const Case cases[] = {
        { slots (qelC, qelT), true, { "QEL-C", "TDM" } },
        { slots (qelC, qelC), false, { "QEL-C", "QEL-C" } },
        { slots (qelA, empty), true, { "", "" } },
        { slots (empty, empty), true, { "", "" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slots);
        controller.reset();
        start (c.slots);
        controller->getSettingsTree().removeProperty (ids.SelectedTab, nullptr); // the last case's tab
        QELComponent panel (*controller);

        // A module's tab shows once its panel is built (createModulePanel gives one).
        juce::StringArray expected;
        if (c.channels)
            expected.add ("Channels");
        for (int slot = 0; slot < 2; ++slot)
            if (! c.moduleTabs[(size_t) slot].empty()
                && createModulePanel (controller->getSession().getModuleConfiguration (slot), *controller).component != nullptr)
                expected.add (c.moduleTabs[(size_t) slot]);
        expected.add ("Options");

        EXPECT_EQ (tabNames (panel), expected);
        EXPECT_EQ (panel.getTabs().getCurrentTabIndex(), 0);
        EXPECT_EQ (panel.getChannelsTab() != nullptr, c.channels);
        EXPECT_FALSE (panel.getDeviceBox().isVisible()) << "one unit: no chooser";

        // Each beat polls the meters while they show: four reads with a channels tab, none
        // without; none while no window shows the panel.
        controller->getHeartbeat().stop(); // only the beats given here
        const auto meterReadsOfABeat = [&] {
            EXPECT_TRUE (control.clearJournal().ok());
            controller->getHeartbeat().beat (Heartbeat::now());
            // The meters are read on the poll worker: its read ends before the journal is read.
            if (auto* channels = panel.getChannelsTab())
            {
                EXPECT_TRUE (zelk::test::pumpUntil ([&] { return ! channels->getContent().isMeterPollRunning(); }));
            }
            std::vector<qelsim::SimJournalEntry> journal;
            EXPECT_TRUE (control.readJournal (journal).ok());
            int meterReads = 0;
            for (const auto& e : journal)
                meterReads += e.entryPoint == "AudioControlRequestGet" && e.selector >= 0xA0 && e.selector <= 0xA3 ? 1 : 0;
            return meterReads;
        };
        EXPECT_EQ (meterReadsOfABeat(), 0) << "not on the screen";
        panel.addToDesktop (0);
        panel.setVisible (true);
        EXPECT_EQ (meterReadsOfABeat(), c.channels ? 4 : 0);
        panel.getTabs().setCurrentTabIndex (panel.getTabs().getNumTabs() - 1);
        EXPECT_EQ (meterReadsOfABeat(), 0) << "behind another tab";
    }
}

TEST_F (UnitPanelTest, TheShownTabSurvivesThePanelsReplacement)
{
    start ("default.json");
    {
        QELComponent panel (*controller);
        panel.getTabs().setCurrentTabIndex (tabNames (panel).indexOf ("Options"));
    }
    EXPECT_EQ (controller->getSettingsTree()[ids.SelectedTab].toString(), "Options");

    {
        QELComponent panel (*controller);
        EXPECT_EQ (panel.getTabs().getCurrentTabName(), "Options");
        panel.rebuildTabs();
        EXPECT_EQ (panel.getTabs().getCurrentTabName(), "Options");
    }

    // A tab that no longer exists leaves the first one shown.
    controller->getSettingsTree().setProperty (ids.SelectedTab, "TDM", nullptr);
    QELComponent panel (*controller);
    EXPECT_EQ (panel.getTabs().getCurrentTabIndex(), 0);
    EXPECT_EQ (panel.getTabs().getCurrentTabName(), "Channels");
}

TEST_F (UnitPanelTest, TwoUnitsAreOfferedByNameAndTheChoiceSelectsTheUnit)
{
    start ("two-units.json");
    auto& units = controller->getInterfaces();
    ASSERT_EQ (units.getNumInterfaces(), 2);
    QELComponent panel (*controller);
    auto& box = panel.getDeviceBox();

    EXPECT_TRUE (box.isVisible());
    ASSERT_EQ (box.getNumItems(), 2);
    EXPECT_EQ (box.getItemId (0), 1);
    EXPECT_EQ (box.getItemId (1), 2);
    EXPECT_EQ (box.getItemText (1), units.getInterface (1)->getDisplayName()) << "no custom name: the display name";
    EXPECT_EQ (box.getSelectedId(), units.getSelectedIndex() + 1);

    box.setSelectedId (2, juce::sendNotificationSync);
    EXPECT_EQ (units.getSelectedIndex(), 1);
}

TEST_F (UnitPanelTest, TheTEDSButtonShowsTheTransducersDataOrTheReadsFailure)
{
    start ("default.json");
    auto tab = makeChannelsTab();
    auto& strip = inputStrip (*tab, 0, 0);

    auto findOnDesktop = [] (auto predicate) -> juce::Component* {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (predicate (desktop.getComponent (i)))
                return desktop.getComponent (i);
        return nullptr;
    };

    // The viewer opens in a call-out box, named after the strip.
    strip.getTEDSButton().triggerClick();
    juce::CallOutBox* box = nullptr;
    ASSERT_TRUE (zelk::test::pumpUntil ([&] {
        box = dynamic_cast<juce::CallOutBox*> (findOnDesktop ([] (auto* c) { return dynamic_cast<juce::CallOutBox*> (c) != nullptr; }));
        return box != nullptr;
    }));
    auto* viewer = box->getNumChildComponents() > 0 ? dynamic_cast<TEDSComponent*> (box->getChildComponent (0)) : nullptr;
    ASSERT_NE (viewer, nullptr);
    EXPECT_EQ (viewer->getName(), strip.getChannelName());
    EXPECT_EQ (viewer->getBounds().getWidth(), 425);
    box->dismiss();
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return findOnDesktop ([] (auto* c) { return dynamic_cast<juce::CallOutBox*> (c) != nullptr; }) == nullptr; }));

    // A failing read shows its text as a warning and no viewer.
    qelsim::SimFault fault;
    fault.entryPoint = "AudioControlRequestGet";
    fault.selector = 0x85;
    ASSERT_TRUE (control.addFault (fault).ok());
    strip.getTEDSButton().triggerClick();
    juce::AlertWindow* alert = nullptr;
    ASSERT_TRUE (zelk::test::pumpUntil ([&] {
        alert = dynamic_cast<juce::AlertWindow*> (findOnDesktop ([] (auto* c) { return dynamic_cast<juce::AlertWindow*> (c) != nullptr; }));
        return alert != nullptr && alert->isVisible();
    }));
    EXPECT_EQ (findOnDesktop ([] (auto* c) { return dynamic_cast<juce::CallOutBox*> (c) != nullptr; }), nullptr);
    Controller::dismissModalComponents();
    zelk::test::deliverPendingMessages();
}

namespace
{
/** The part of a label that its text covers, as the label draws it on one line. */
juce::Rectangle<int> textBounds (const juce::Label& label)
{
    const auto area = label.getBorderSize().subtractedFrom (label.getBounds());
    const int width = juce::roundToInt (std::ceil (label.getFont().getStringWidthFloat (label.getText())));
    const auto justification = label.getJustificationType();
    const int x = justification.testFlags (juce::Justification::right)                 ? area.getRight() - width
                  : justification.testFlags (juce::Justification::horizontallyCentred) ? area.getCentreX() - width / 2
                                                                                       : area.getX();
    return { x, area.getY(), width, area.getHeight() };
}

/** Every visible control below `component` that is not shown whole in `panel` (in panel
    coordinates): outside the panel, or cut by a component around it (a part that scrolls
    within the panel included, so a squeezed list of rows counts as cut). A combo box, and a view
    whose content holds no controls (a picture), count as one control. */
void findCutControls (juce::Component& panel, juce::Component& component, juce::StringArray& cut,
                      juce::Rectangle<int> shownArea)
{
    for (auto* child : component.getChildren())
    {
        if (! child->isVisible())
            continue;
        auto* view = dynamic_cast<juce::Viewport*> (child);
        const bool picture = view != nullptr && view->getViewedComponent() != nullptr
                             && view->getViewedComponent()->getNumChildComponents() == 0;
        const bool box = dynamic_cast<juce::ComboBox*> (child) != nullptr; // its text is its own look's
        if (child->getNumChildComponents() > 0 && ! picture && ! box)
        {
            findCutControls (panel, *child, cut, shownArea.getIntersection (panel.getLocalArea (&component, child->getBounds())));
            continue;
        }
        auto* label = dynamic_cast<juce::Label*> (child);
        const auto shown = panel.getLocalArea (&component, label != nullptr ? textBounds (*label) : child->getBounds());
        if (! shownArea.contains (shown))
            cut.add ((label != nullptr ? "\"" + label->getText() + "\"" : child->getName().isNotEmpty() ? child->getName()
                                                                                                        : juce::String (typeid (*child).name()))
                     + " at " + shown.toString());
    }
}

/** Turns the mouse wheel over the component at `at` in `view`, as the window would send it:
    one notch down (`notches` below zero: up), with Shift held or not. */
void turnWheel (juce::Component& view, juce::Point<int> at, float notches, bool shift)
{
    auto* target = view.getComponentAt (at);
    ASSERT_NE (target, nullptr);
    // Each turn at a time of its own, as the window reports them.
    static auto time = juce::Time::currentTimeMillis();
    const juce::Time now (time += 50);
    const auto position = target->getLocalPoint (&view, at).toFloat();
    const juce::MouseEvent event (juce::Desktop::getInstance().getMainMouseSource(), position,
                                  shift ? juce::ModifierKeys::shiftModifier : juce::ModifierKeys::noModifiers, 0.0f, 0.0f,
                                  0.0f, 0.0f, 0.0f, target, target, now, position, now, 0, false);
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -notches * 0.25f;
    target->mouseWheelMove (event, wheel);
}
} // namespace

// From the smallest window up, with two units and with a QEL-B: the unit chooser leaves every
// tab button free, and every control of every tab is either shown whole or can be brought into
// view with the mouse wheel (down, and sideways with Shift), over the page as over its rows.
TEST_F (UnitPanelTest, InSmallWindowsEveryTabStaysReachableAndTheWheelBringsEveryControlIntoView)
{
    struct Case
    {
        std::string secondUnit, slots; // the unit plugged first is unplugged by start()
        juce::StringArray tabs;
    };
    const Case cases[] = {
        { "qel-ah.json", slots (qelC, qelT), { "Channels", "QEL-C", "TDM", "Options" } },
        { "", "qel-tb.json", { "Channels", "TDM", "Bluetooth", "Options" } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.slots);
        controller.reset();
        ASSERT_TRUE (control.reset().ok());
        if (! c.secondUnit.empty())
        {
            ASSERT_TRUE (control.plug (qelsim::SimControl::scenarioFolder() + "/" + c.secondUnit).ok());
        }
        start (c.slots);
        auto& units = controller->getInterfaces();
        const bool twoUnits = ! c.secondUnit.empty();
        ASSERT_EQ (units.getNumInterfaces(), twoUnits ? 2 : 1);
        units.select (units.getNumInterfaces() - 1);
        ASSERT_TRUE (zelk::test::refreshSessionAndReadUnit (controller->getSession()));
        QELComponent panel (*controller);
        panel.setVisible (true); // for the wheel's target under the mouse
        ASSERT_EQ (tabNames (panel), c.tabs);
        ASSERT_EQ (panel.getDeviceBox().isVisible(), twoUnits);

        // The unit panel's size in a main window of 400 x 150 (the smallest), 420 x 300, 640 x 480
        // and 960 x 620 (the first size), below the menu bar.
        for (const auto& size : { juce::Point<int> (400, 126), { 420, 276 }, { 640, 456 }, { 960, 596 } })
        {
            SCOPED_TRACE (size.toString());
            panel.setSize (size.x, size.y);
            auto& bar = panel.getTabs().getTabbedButtonBar();
            const auto chooser = panel.getDeviceBox().getBounds();
            for (int i = 0; i < bar.getNumTabs() && twoUnits; ++i)
            {
                auto* button = bar.getTabButton (i);
                const auto area = panel.getLocalArea (&bar, button->getBounds());
                EXPECT_TRUE (panel.getLocalBounds().contains (chooser)) << chooser.toString();
                EXPECT_TRUE (button->isVisible()) << button->getButtonText();
                EXPECT_FALSE (area.intersects (chooser)) << button->getButtonText() << " at " << area.toString();
            }

            for (int i = 0; i < bar.getNumTabs(); ++i)
            {
                SCOPED_TRACE (tabNames (panel)[i]);
                panel.getTabs().setCurrentTabIndex (i);
                auto* content = panel.getTabs().getCurrentContentComponent();
                ASSERT_NE (content, nullptr);
                auto* view = viewOfPage (content);
                auto* scrolled = view != nullptr ? view->getViewedComponent() : content;
                if (view != nullptr)
                {
                    // The wheel over the page's margin and over the middle of the view: down to
                    // the end, then with Shift to the right end. The page's far corner then shows.
                    for (const bool shift : { false, true })
                        for (int notch = 0; notch < 80; ++notch)
                            turnWheel (*view, notch % 2 == 0 ? juce::Point<int> (2, view->getHeight() / 2) : view->getLocalBounds().getCentre(),
                                       1.0f, shift);
                    EXPECT_TRUE (view->getViewArea().contains (scrolled->getLocalBounds().getBottomRight() - juce::Point<int> (1, 1)))
                        << view->getViewArea().toString() << " of " << scrolled->getBounds().toString();
                }
                juce::StringArray cut;
                findCutControls (*scrolled, *scrolled, cut, scrolled->getLocalBounds());
                EXPECT_TRUE (cut.isEmpty()) << cut.joinIntoString ("; ");
            }
        }
    }
}

// The wheel scrolls a tab down, and with Shift sideways, never the other way: a tab that scrolls
// only one way leaves the other wheel alone, and a view that scrolls only sideways inside a page
// that scrolls down hands the plain wheel on to the page.
TEST_F (UnitPanelTest, TheWheelScrollsDownAndWithShiftSideways)
{
    struct Case
    {
        juce::Point<int> minimum; // of the panel in a 100 x 100 view
        bool shift;
        juce::Point<int> moved; // the sign of the view's move
    };
    const Case cases[] = {
        { { 300, 300 }, false, { 0, 1 } },
        { { 300, 300 }, true, { 1, 0 } },
        { { 50, 300 }, false, { 0, 1 } },
        { { 50, 300 }, true, { 0, 0 } },
        { { 300, 50 }, false, { 0, 0 } },
        { { 300, 50 }, true, { 1, 0 } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.minimum.toString() + (c.shift ? " with Shift" : ""));
        ScrollingPanel view (std::make_unique<juce::Component>(), c.minimum);
        view.setSize (100, 100);
        view.setVisible (true);
        turnWheel (view, { 50, 50 }, 1.0f, c.shift);
        const auto at = view.getViewPosition();
        EXPECT_EQ (juce::Point<int> (juce::jlimit (0, 1, at.x), juce::jlimit (0, 1, at.y)), c.moved) << at.toString();
    }

    // A strip that scrolls sideways at the top of a page that scrolls down.
    ScrollingPanel strip (std::make_unique<juce::Component>(), { 300, 0 });
    auto page = std::make_unique<juce::Component>();
    page->addAndMakeVisible (strip);
    strip.setBounds (0, 0, 100, 60);
    ScrollingPanel view (std::move (page), { 0, 300 });
    view.setSize (100, 100);
    view.setVisible (true);
    turnWheel (view, { 50, 30 }, 1.0f, false);
    EXPECT_GT (view.getViewPosition().y, 0);
    EXPECT_EQ (strip.getViewPosition().x, 0);
    view.setViewPosition (0, 0);
    turnWheel (view, { 50, 30 }, 1.0f, true);
    EXPECT_GT (strip.getViewPosition().x, 0);
    EXPECT_EQ (view.getViewPosition().y, 0);
}

namespace
{
/** What the user has set in the controls below `component`: the sliders' values, the combo
    boxes' choices, the buttons' states and the editable texts, one line each. */
void collectValues (juce::Component& component, juce::StringArray& values)
{
    for (auto* child : component.getChildren())
    {
        const auto name = juce::String (typeid (*child).name()) + " " + child->getName() + " at " + child->getBounds().toString() + ": ";
        if (auto* slider = dynamic_cast<juce::Slider*> (child))
            values.add (name + juce::String (slider->getValue()));
        else if (auto* box = dynamic_cast<juce::ComboBox*> (child))
            values.add (name + juce::String (box->getSelectedId()));
        else if (auto* button = dynamic_cast<juce::Button*> (child))
            values.add (name + (button->getToggleState() ? "on" : "off"));
        else if (auto* editor = dynamic_cast<juce::TextEditor*> (child))
            values.add (name + editor->getText());
        collectValues (*child, values);
    }
}

/** The controls below `component` that the wheel may meet, by kind: "slider" (its track),
    "value box" (a slider's text box), "combo box", "toggle" and "text box" (an editable label
    or a text editor), and "button". */
void findWheelTargets (juce::Component& component, std::vector<std::pair<std::string, juce::Component*>>& targets)
{
    for (auto* child : component.getChildren())
    {
        if (! child->isVisible())
            continue;
        auto* label = dynamic_cast<juce::Label*> (child);
        if (dynamic_cast<juce::Slider*> (child) != nullptr)
            targets.emplace_back ("slider", child);
        else if (label != nullptr && dynamic_cast<juce::Slider*> (&component) != nullptr)
            targets.emplace_back ("value box", child);
        else if (dynamic_cast<juce::ComboBox*> (child) != nullptr)
            targets.emplace_back ("combo box", child);
        else if (dynamic_cast<juce::ToggleButton*> (child) != nullptr)
            targets.emplace_back ("toggle", child);
        else if (dynamic_cast<juce::Button*> (child) != nullptr)
            targets.emplace_back ("button", child);
        else if ((label != nullptr && label->isEditable()) || dynamic_cast<juce::TextEditor*> (child) != nullptr)
            targets.emplace_back ("text box", child);
        if (dynamic_cast<juce::ComboBox*> (child) == nullptr)
            findWheelTargets (*child, targets);
    }
}

/** A point of `target` (in `top`'s coordinates) where the wheel reaches it or its text box:
    for a slider, the middle of its track beside the text box. */
juce::Point<int> wheelPoint (juce::Component& top, juce::Component& target)
{
    auto area = target.getLocalBounds();
    if (auto* slider = dynamic_cast<juce::Slider*> (&target))
        for (auto* child : slider->getChildren())
            if (dynamic_cast<juce::Label*> (child) != nullptr && child->isVisible())
            {
                const auto box = child->getBounds();
                area = box.getX() > area.getCentreX() ? area.withRight (box.getX()) : area.withLeft (box.getRight());
            }
    return top.getLocalPoint (&target, area.getCentre());
}

/** The places of the views around `component`, outermost first. */
std::vector<juce::Point<int>> viewPositions (juce::Component& component)
{
    std::vector<juce::Point<int>> positions;
    for (auto* c = component.getParentComponent(); c != nullptr; c = c->getParentComponent())
        if (auto* view = dynamic_cast<juce::Viewport*> (c))
            positions.insert (positions.begin(), view->getViewPosition());
    return positions;
}

/** How far the views moved between two lists of places, in pixels all told. */
int distanceMoved (const std::vector<juce::Point<int>>& before, const std::vector<juce::Point<int>>& after)
{
    int distance = 0;
    for (size_t i = 0; i < before.size() && i < after.size(); ++i)
        distance += std::abs (after[i].x - before[i].x) + std::abs (after[i].y - before[i].y);
    return distance;
}

/** Turns the wheel of the window of `top` at `at` as the window system would report it: one
    notch down (`notches` below zero: up), with Shift held or not. */
void wheelInWindow (juce::Component& top, juce::Point<int> at, float notches, bool shift)
{
    static juce::int64 time = juce::Time::currentTimeMillis();
    time += 50;
    auto* peer = top.getPeer();
    ASSERT_NE (peer, nullptr);
    const auto modifiers = juce::ModifierKeys::currentModifiers;
    juce::ModifierKeys::currentModifiers = shift ? juce::ModifierKeys (juce::ModifierKeys::shiftModifier) : juce::ModifierKeys();
    juce::MouseWheelDetails wheel {};
    wheel.deltaY = -notches * 0.25f;
    peer->handleMouseWheel (juce::MouseInputSource::InputSourceType::mouse, at.toFloat(), time, wheel);
    juce::ModifierKeys::currentModifiers = modifiers;
}
} // namespace

// On every tab, the wheel over any control (a slider's track or text box, a combo box, a toggle,
// a button, a text box) scrolls the view around it, down and with Shift sideways, and changes no value:
// nothing is written to the unit.
TEST_F (UnitPanelTest, TheWheelOverAnyControlScrollsTheViewAndChangesNoValue)
{
    start (slots (qelC, qelT));
    QELComponent panel (*controller);
    panel.setSize (420, 276);
    panel.addToDesktop (0);
    panel.setTopLeftPosition (0, 0);
    panel.setVisible (true);
    ASSERT_EQ (tabNames (panel), juce::StringArray ({ "Channels", "QEL-C", "TDM", "Options" }));
    zelk::test::deliverPendingMessages();
    ASSERT_TRUE (control.clearJournal().ok());

    std::set<std::string> kindsMet;
    for (int tab = 0; tab < panel.getTabs().getNumTabs(); ++tab)
    {
        SCOPED_TRACE (tabNames (panel)[tab]);
        panel.getTabs().setCurrentTabIndex (tab);
        auto* view = viewOfPage (panel.getTabs().getCurrentContentComponent());
        ASSERT_NE (view, nullptr);
        auto& page = *view->getViewedComponent();
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return page.isEnabled(); })); // the module's registers read
        std::vector<std::pair<std::string, juce::Component*>> targets;
        findWheelTargets (page, targets);
        ASSERT_FALSE (targets.empty());

        for (const auto& [kind, target] : targets)
        {
            // The control in the middle of the view, the pointer over it.
            const auto centre = page.getLocalArea (target, target->getLocalBounds()).getCentre();
            view->setViewPosition (centre - juce::Point<int> (view->getMaximumVisibleWidth(), view->getMaximumVisibleHeight()) / 2);
            const auto at = wheelPoint (panel, *target);
            auto* hit = panel.getComponentAt (at);
            if (hit == nullptr || (hit != target && ! target->isParentOf (hit)))
                continue; // covered by another part of the page
            kindsMet.insert (kind);
            SCOPED_TRACE (kind + " " + typeid (*target).name() + " " + target->getName().toStdString() + " at " + at.toString().toStdString());

            juce::StringArray before;
            collectValues (page, before);
            for (const bool shift : { false, true })
            {
                const auto positions = viewPositions (*target);
                auto& outer = *view;
                const bool canScroll = shift ? outer.canScrollHorizontally() : outer.canScrollVertically();
                // Down (or right) where the view can go that way, else up (or left).
                const auto position = outer.getViewPosition();
                const bool atEnd = shift ? position.x + outer.getViewWidth() >= page.getWidth()
                                         : position.y + outer.getViewHeight() >= page.getHeight();
                wheelInWindow (panel, at, atEnd ? -1.0f : 1.0f, shift);
                juce::StringArray after;
                collectValues (page, after);
                EXPECT_EQ (after.joinIntoString ("\n"), before.joinIntoString ("\n")) << (shift ? "with Shift" : "");
                // One notch moves a view by 14 single steps, once.
                const int moved = distanceMoved (positions, viewPositions (*target));
                EXPECT_LE (moved, juce::roundToInt (0.25 * 14 * outer.getVerticalScrollBar().getSingleStepSize()));
                if (canScroll)
                {
                    EXPECT_GT (moved, 0) << (shift ? "with Shift" : "");
                }
                view->setViewPosition (position);
            }
        }
    }
    EXPECT_EQ (kindsMet, (std::set<std::string> { "slider", "value box", "combo box", "toggle", "button", "text box" }));
    zelk::test::deliverPendingMessages();
    EXPECT_EQ (controlSets(), std::vector<std::string>());
    panel.removeFromDesktop();
}
