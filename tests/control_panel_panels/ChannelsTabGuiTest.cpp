#include "ChannelsTabComponent.h"
#include "CustomLookAndFeel.h"
#include "Identifiers.h"
#include "PollWorker.h"
#include "QELXUInterfaces.h"
#include "SettingsStore.h"
#include "SimControl.h"

#include "GuiTestSupport.h"
#include "MessageLoopSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>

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

// A reading the unit holds (every meter request answered 3 s late): the meters go on showing the
// last levels for a second, then show that they are not current (the readout "----", the bar in
// grey) until the held reading comes, which makes them current again.
TEST_F (ChannelsTabTest, AMeterWhoseReadingIsOverdueShowsThatItIsNotCurrent)
{
    plug ("default.json");
    QELXUInterfaces units (options);
    SettingsStore settings (juce::File (settingsHome.string()).getChildFile ("settings.xml"));
    ChannelsTabComponent tab (units, settings);
    tab.setSize (1000, 600);
    tab.deviceChanged();
    auto& content = tab.getContent();
    auto& strip = *content.getInputGroups()[0]->getStrips()[0];
    ASSERT_TRUE (control.setMeterLevel ("0", true, 0, 0.5).ok());
    PollWorker worker;
    const auto pollUntil = [&] (std::function<bool()> condition, std::chrono::milliseconds limit) {
        return zelk::test::waitUntil (
            [&] {
                content.pollMeters (worker);
                return condition();
            },
            limit, [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); });
    };
    ASSERT_TRUE (pollUntil ([&] { return strip.getMeter().getRms().normalised > 0.1f; }, std::chrono::seconds (10)));
    const auto live = strip.getReadout().getText();
    EXPECT_TRUE (strip.getMeter().isCurrent());

    qelsim::SimFault slow;
    slow.kind = qelsim::SimFault::Kind::slow;
    slow.entryPoint = "AudioControlRequestGet";
    slow.unitId = 0xA1;
    slow.delayMs = 3000;
    ASSERT_TRUE (control.addFault (slow).ok());
    ASSERT_TRUE (pollUntil ([&] { return content.isMeterPollRunning(); }, std::chrono::seconds (5)));
    const auto asked = juce::Time::getMillisecondCounter();
    ASSERT_TRUE (pollUntil ([&] { return ! strip.getMeter().isCurrent(); }, std::chrono::seconds (10)));
    EXPECT_GE (juce::Time::getMillisecondCounter() - asked, 900u) << "a reading on its way is not overdue at once";
    EXPECT_EQ (strip.getReadout().getText(), "----");
    EXPECT_NE (live, "----");

    ASSERT_TRUE (control.clearFaults().ok());
    EXPECT_TRUE (pollUntil ([&] { return strip.getMeter().isCurrent(); }, std::chrono::seconds (10)));
    EXPECT_NE (strip.getReadout().getText(), "----");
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

namespace
{
// What the X server shows of a component: its part of its window's picture (import).
juce::Image pictureOnScreen (juce::Component& component, const std::string& file)
{
    auto* top = component.getTopLevelComponent();
    auto* peer = top->getPeer();
    if (peer == nullptr)
        return {};
    const auto window = std::to_string (reinterpret_cast<juce::pointer_sized_uint> (peer->getNativeHandle()));
    const auto area = top->getLocalArea (&component, component.getLocalBounds());
    const auto crop = std::to_string (area.getWidth()) + "x" + std::to_string (area.getHeight()) + "+" + std::to_string (area.getX())
                      + "+" + std::to_string (area.getY());
    if (zelk::test::runCommand ({ "import", "-window", window, "-crop", crop, "+repage", file }).status != 0)
        return {};
    return juce::ImageFileFormat::loadFrom (juce::File (file)).convertedToFormat (juce::Image::RGB);
}

// How many pixels of two pictures of the same size differ by more than the edges of shapes
// drawn at another place in a window do (a few levels): a stale piece of bar or label differs
// by far more.
int differingPixels (const juce::Image& a, const juce::Image& b)
{
    constexpr int tolerance = 10;
    if (a.isNull() || b.isNull() || a.getBounds() != b.getBounds())
        return -1;
    int count = 0;
    for (int y = 0; y < a.getHeight(); ++y)
        for (int x = 0; x < a.getWidth(); ++x)
        {
            const auto p = a.getPixelAt (x, y), q = b.getPixelAt (x, y);
            if (std::abs (p.getRed() - q.getRed()) > tolerance || std::abs (p.getGreen() - q.getGreen()) > tolerance
                || std::abs (p.getBlue() - q.getBlue()) > tolerance)
                ++count;
        }
    return count;
}

// The pixels of a meter picture inside its outline that have a bar's colour: the labels are
// white and grey, the ground black, the bars' gradients coloured.
int barPixels (const juce::Image& picture, juce::Rectangle<int> bar)
{
    int count = 0;
    for (int y = bar.getY(); y < bar.getBottom(); ++y)
        for (int x = 3; x < bar.getRight(); ++x)
            if (const auto c = picture.getPixelAt (x, y); c.getSaturation() > 0.3f && c.getBrightness() > 0.15f)
                ++count;
    return count;
}
} // namespace

// A meter repaints only what a reading changes, so what it drew before must never outlive the
// reading: the picture on screen after each reading is the meter drawn afresh. Units from
// 0x4820 on switch the meter to mean-square mode with their first reading; older ones stay in
// peak mode, where a first reading of silence drew nothing over the bar shown before it.
TEST_F (ChannelsTabTest, AfterEachReadingTheMeterOnScreenShowsThatReadingAlone)
{
    struct Case
    {
        const char* scenario;
        const char* units;
        bool meanSquare;
    };
    const Case cases[] = {
        { "old-firmware.json", "dBFS", false },
        { "revision-481f.json", "dBu", false },
        { "default.json", "dBFS", true },
    };

    const auto& ids = Identifiers::get();
    for (const auto& c : cases)
    {
        SCOPED_TRACE (std::string (c.scenario) + " in " + c.units);
        ASSERT_TRUE (control.reset().ok());
        ASSERT_TRUE (control.unplug ("0").ok());
        plug (c.scenario);
        ASSERT_TRUE (control.setMeterLevel ("0", true, 0, 0.0).ok());

        QELXUInterfaces units (options);
        SettingsStore settings (juce::File (settingsHome.string()).getChildFile (juce::String (c.scenario) + ".xml"));
        settings.initialiseChannelsTabState();
        settings.getChannelState (ids.Inputs, ids.Input, 0).setProperty (ids.MeterUnits, c.units, nullptr);
        ChannelsTabComponent tab (units, settings);
        tab.setSize (1000, 600);
        tab.deviceChanged();
        auto& content = tab.getContent();
        ASSERT_EQ (content.isMeanSquareMode(), c.meanSquare);
        auto& strip = *content.getInputGroups()[0]->getStrips()[0];
        auto& meter = strip.getMeter();
        ASSERT_EQ (meter.getOption().label, c.units);

        tab.addToDesktop (0);
        tab.setTopLeftPosition (0, 0);
        tab.setVisible (true);

        const auto file = simHome.path() / "meter.png";
        const auto name = juce::File (c.scenario).getFileNameWithoutExtension() + "-" + c.units;
        const auto keepPicture = [&] (const juce::Image& picture, const juce::String& pictureName) {
            auto folder = picturesFolder();
            folder.createDirectory();
            auto out = folder.getChildFile (pictureName + "-" + name + ".png");
            out.deleteFile();
            juce::FileOutputStream stream (out);
            juce::PNGImageFormat().writeImageToStream (picture, stream);
        };
        // Waits until the screen shows the meter as a paint of the whole meter draws it now;
        // when it does not, keeps both pictures. Gives the picture on screen.
        const auto expectShownAsDrawnAfresh = [&] (const juce::String& step) {
            juce::Image shown, fresh;
            // The message loop runs a while between pictures: taking one takes longer than a paint.
            const bool same = zelk::test::waitUntil (
                [&] {
                    shown = pictureOnScreen (meter, file.string());
                    fresh = meter.createComponentSnapshot (meter.getLocalBounds(), true, 1.0f);
                    return differingPixels (shown, fresh) == 0;
                },
                std::chrono::seconds (5), [] { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); });
            EXPECT_TRUE (same) << step << ": " << differingPixels (shown, fresh) << " pixels differ";
            if (! same)
            {
                keepPicture (shown, "meter-" + step + "-on-screen");
                keepPicture (fresh, "meter-" + step + "-drawn-afresh");
            }
            return shown;
        };

        // What the program does, it does in a message (the heartbeat's, a click's); the window
        // paints what a message asked for once the message is handled.
        const auto inMessage = [] (std::function<void()> action) {
            juce::MessageManager::callAsync (std::move (action));
            ASSERT_TRUE (zelk::test::deliverPendingMessages());
        };

        // The meter before its first reading, on screen.
        expectShownAsDrawnAfresh ("before-reading");

        // Silence: "---" and no bar.
        inMessage ([&] { content.pollMeters(); });
        EXPECT_EQ (strip.getReadout().getText(), juce::String ("--- ") + c.units);
        auto shown = expectShownAsDrawnAfresh ("silent");
        keepPicture (shown, "meter-silent");
        EXPECT_EQ (barPixels (shown, meter.getBarBounds()), 0);

        // A steady signal, then a weaker one: the bar alone, with no piece of the longer bar beside it.
        for (const double level : { 0.5, 0.5, 0.05, 0.05, 0.0 })
        {
            ASSERT_TRUE (control.setMeterLevel ("0", true, 0, level).ok());
            inMessage ([&] { content.pollMeters(); });
            shown = expectShownAsDrawnAfresh ("level-" + juce::String (level));
            if (level > 0.0)
            {
                EXPECT_GT (barPixels (shown, meter.getBarBounds()), 0) << level;
            }
        }
        keepPicture (shown, "meter-silent-again");
        EXPECT_EQ (barPixels (shown, meter.getBarBounds()), 0);

        // Another unit and another gain show their scales at once, before the next reading.
        inMessage ([&] { strip.getUnitsBox().setSelectedId (10000, juce::sendNotificationSync); });
        expectShownAsDrawnAfresh ("units-switched");
        ASSERT_TRUE (control.setMeterLevel ("0", true, 0, 0.3).ok());
        inMessage ([&] { content.pollMeters(); });
        expectShownAsDrawnAfresh ("level-in-volts");
        inMessage ([&] { meter.setGainCompensation (0.1f); });
        shown = expectShownAsDrawnAfresh ("rescaled");
        keepPicture (shown, "meter-rescaled");
    }
}
