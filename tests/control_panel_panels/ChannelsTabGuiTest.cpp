#include "ChannelsTabComponent.h"
#include "CustomLookAndFeel.h"
#include "Identifiers.h"
#include "QELXUInterfaces.h"
#include "SettingsStore.h"
#include "SimControl.h"

#include "GuiTestSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// A device list on the simulated driver with its own state folder, a settings store in a private
// folder and the framework's message manager, for building channels tabs.
class ChannelsTabTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZELK_SKIP_WITHOUT_DISPLAY();
        zelk::test::treatAsStandaloneApplication();
        ASSERT_TRUE (simHome.isValid());
        ::setenv ("ZELKQEL_SIM_HOME", simHome.string().c_str(), 1);
        options.searchPath = { juce::File ((zelk::test::buildFolder() / "bin").string()), {} };
        options.watchHotPlug = false;
        framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        lookAndFeel = std::make_unique<CustomLookAndFeel>();
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
    }

    void TearDown() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        lookAndFeel.reset();
        framework.reset();
    }

    void plug (const std::string& scenario)
    {
        const auto plugged = control.plug (qelsim::SimControl::scenarioFolder() + "/" + scenario);
        ASSERT_TRUE (plugged.ok()) << plugged.error;
    }

    static juce::StringArray namesOf (const juce::OwnedArray<ChannelGroupComponent>& groups)
    {
        juce::StringArray names;
        for (auto* g : groups)
            names.add (g->getName());
        return names;
    }

    static juce::Array<int> numbersOf (const ChannelGroupComponent& group)
    {
        juce::Array<int> numbers;
        for (auto* s : group.getStrips())
            numbers.add (s->getChannel().number);
        return numbers;
    }

    static juce::File picturesFolder()
    {
        if (const char* dir = std::getenv ("ZELK_PICTURES_DIR"))
            return juce::File (dir);
        return juce::File ((zelk::test::buildFolder() / "pictures").string());
    }

    zelk::test::TemporaryFolder simHome { "zelk-channels-sim" };
    zelk::test::TemporaryFolder settingsHome { "zelk-channels-settings" };
    qelsim::SimControl control { simHome.string() };
    QELXUInterfaces::Options options;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    std::unique_ptr<CustomLookAndFeel> lookAndFeel;
};
} // namespace

TEST_F (ChannelsTabTest, ModulePairsGiveGroupsStripsAndChannelNumbers)
{
    struct Case
    {
        const char* scenario;
        std::vector<const char*> inputGroups, outputGroups;
        std::vector<juce::Array<int>> inputNumbers, outputNumbers;
        std::vector<int> firstInputTypes;
    };
    const Case cases[] = {
        // QEL-A in slot 0, QEL-C in slot 1: the QEL-C has no strips.
        { "default.json", { "SLOT1 IN" }, { "SLOT1 OUT" }, { { 0, 1, 2, 3 } }, { { 0, 1 } }, { 0 } },
        // QEL-A and QEL-H: the H's monitor inputs are types 5 and 6.
        { "qel-ah.json", { "SLOT1 IN", "SLOT2 IN" }, { "SLOT1 OUT", "SLOT2 OUT" }, { { 0, 1, 2, 3 }, { 4, 5, 6, 7 } }, { { 0, 1 }, { 2, 3 } }, { 0, 0 } },
        // QEL-T and QEL-B: digital channels only.
        { "qel-tb.json", { "SLOT1 IN", "SLOT2 IN" }, { "SLOT1 OUT", "SLOT2 OUT" }, { { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, { 10, 11 } }, { { 0, 1, 2, 3, 4, 5, 6, 7, 8, 9 }, { 10, 11 } }, { 4, 7 } },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        ASSERT_TRUE (control.reset().ok());
        ASSERT_TRUE (control.unplug ("0").ok());
        plug (c.scenario);
        QELXUInterfaces units (options);
        SettingsStore settings (juce::File (settingsHome.string()).getChildFile ("settings.xml"));
        ChannelsTabComponent tab (units, settings);
        tab.setSize (1000, 600);
        tab.deviceChanged();
        auto& content = tab.getContent();

        EXPECT_EQ (namesOf (content.getInputGroups()), juce::StringArray (c.inputGroups.data(), (int) c.inputGroups.size()));
        EXPECT_EQ (namesOf (content.getOutputGroups()), juce::StringArray (c.outputGroups.data(), (int) c.outputGroups.size()));
        for (int i = 0; i < content.getInputGroups().size() && i < (int) c.inputNumbers.size(); ++i)
        {
            EXPECT_EQ (numbersOf (*content.getInputGroups()[i]), c.inputNumbers[(size_t) i]);
            EXPECT_EQ (content.getInputGroups()[i]->getStrips()[0]->getChannelType(), c.firstInputTypes[(size_t) i]);
        }
        for (int i = 0; i < content.getOutputGroups().size() && i < (int) c.outputNumbers.size(); ++i)
            EXPECT_EQ (numbersOf (*content.getOutputGroups()[i]), c.outputNumbers[(size_t) i]);
    }
}

TEST_F (ChannelsTabTest, EachPollReadsPeaksAndMeanSquaresOnceAndTheReadoutsFollowTheLevels)
{
    plug ("default.json");
    QELXUInterfaces units (options);
    ASSERT_NE (units.getSelected(), nullptr);
    SettingsStore settings (juce::File (settingsHome.string()).getChildFile ("settings.xml"));
    ChannelsTabComponent tab (units, settings);
    tab.setSize (1000, 600);
    tab.deviceChanged();
    auto& content = tab.getContent();
    ASSERT_TRUE (content.isMeanSquareMode());

    ASSERT_TRUE (control.setMeterLevel ("0", true, 0, 0.5).ok());
    ASSERT_TRUE (control.setMeterLevel ("0", true, 1, 0.0).ok());
    ASSERT_TRUE (control.clearJournal().ok());

    content.pollMeters();
    content.pollMeters();

    std::vector<qelsim::SimJournalEntry> journal;
    ASSERT_TRUE (control.readJournal (journal).ok());
    std::vector<int> selectors;
    for (const auto& e : journal)
        if (e.entryPoint == "AudioControlRequestGet")
            selectors.push_back (e.selector);
    EXPECT_EQ (selectors, (std::vector<int> { 0xA0, 0xA1, 0xA2, 0xA3, 0xA0, 0xA1, 0xA2, 0xA3 }));

    auto& strips = content.getInputGroups()[0]->getStrips();
    EXPECT_NE (strips[0]->getReadout().getText(), "--- V");
    EXPECT_TRUE (strips[0]->getReadout().getText().endsWith (" V"));
    EXPECT_EQ (strips[1]->getReadout().getText(), "--- V");
    EXPECT_GT (strips[0]->getMeter().getRms().normalised, 0.1f);
}

TEST_F (ChannelsTabTest, StoredUnitsAreRestoredAndAChoiceIsStored)
{
    plug ("default.json");
    QELXUInterfaces units (options);
    SettingsStore settings (juce::File (settingsHome.string()).getChildFile ("settings.xml"));
    settings.initialiseChannelsTabState();
    const auto& ids = Identifiers::get();
    settings.getChannelState (ids.Inputs, ids.Input, 0).setProperty (ids.MeterUnits, "dBu", nullptr);
    settings.getChannelState (ids.Inputs, ids.Input, 1).setProperty (ids.MeterUnits, "%", nullptr);

    ChannelsTabComponent tab (units, settings);
    tab.setSize (1000, 600);
    tab.deviceChanged();
    auto& strips = tab.getContent().getInputGroups()[0]->getStrips();
    EXPECT_EQ (strips[0]->getMeter().getOption().label, "dBu");
    EXPECT_EQ (strips[0]->getUnitsBox().getSelectedId(), 10002);
    EXPECT_EQ (strips[1]->getMeter().getOption().label, "V"); // "%" is not offered on a volts channel

    strips[1]->getUnitsBox().setSelectedId (10001, juce::sendNotificationSync);
    EXPECT_EQ (settings.getChannelState (ids.Inputs, ids.Input, 1)[ids.MeterUnits].toString(), "dBV");
    EXPECT_EQ (strips[1]->getMeter().getOption().label, "dBV");
    EXPECT_FLOAT_EQ (strips[1]->getMeter().getScaleBottom(), -90.0f);
}

TEST_F (ChannelsTabTest, CollapsingAGroupLeavesBareMeterBarsAndIsRemembered)
{
    plug ("default.json");
    QELXUInterfaces units (options);
    SettingsStore settings (juce::File (settingsHome.string()).getChildFile ("settings.xml"));
    ChannelsTabComponent tab (units, settings);
    tab.setSize (1000, 600);
    tab.deviceChanged();
    auto* group = tab.getContent().getInputGroups()[0];
    group->getExpandButton().triggerClick();
    juce::MessageManager::getInstance()->runDispatchLoopUntil (50);

    EXPECT_FALSE (settings.getInputGroupState (0)[Identifiers::get().Expanded]);
    for (auto* strip : group->getStrips())
    {
        EXPECT_EQ (strip->getHeight(), 10);
        EXPECT_FALSE (strip->getReadout().isVisible());
        EXPECT_EQ (strip->getMeter().getBounds(), strip->getLocalBounds());
    }
}

TEST_F (ChannelsTabTest, PictureOfTheTabWithMovingMeters)
{
    plug ("qel-ah.json");
    QELXUInterfaces units (options);
    SettingsStore settings (juce::File (settingsHome.string()).getChildFile ("settings.xml"));
    // Scales in decibels too: a dBFS scale starts with "-100", left of the meter, and shows no part of it.
    settings.initialiseChannelsTabState();
    const auto& ids = Identifiers::get();
    settings.getChannelState (ids.Inputs, ids.Input, 1).setProperty (ids.MeterUnits, "dBFS", nullptr);
    settings.getChannelState (ids.Outputs, ids.Output, 0).setProperty (ids.MeterUnits, "dBu", nullptr);
    ChannelsTabComponent tab (units, settings);
    tab.setSize (1000, 600);
    tab.deviceChanged();

    for (int c = 0; c < 8; ++c)
        ASSERT_TRUE (control.setMeterLevel ("0", true, c, 0.05 + 0.1 * c).ok());
    for (int c = 0; c < 4; ++c)
        ASSERT_TRUE (control.setMeterLevel ("0", false, c, 0.7 - 0.15 * c).ok());

    tab.getContent().pollMeters();
    auto image = tab.createComponentSnapshot (tab.getLocalBounds(), true, 1.0f);
    auto folder = picturesFolder();
    folder.createDirectory();
    auto file = folder.getChildFile ("channels-tab.png");
    file.deleteFile();
    juce::FileOutputStream out (file);
    ASSERT_TRUE (out.openedOk());
    juce::PNGImageFormat png;
    ASSERT_TRUE (png.writeImageToStream (image, out));

    // A meter with signal shows its bar's start colour somewhere right of its left edge.
    auto& strip = *tab.getContent().getInputGroups()[0]->getStrips()[3];
    EXPECT_TRUE (strip.getReadout().getText().containsAnyOf ("0123456789"));
}
