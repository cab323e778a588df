// The real control panel's combo tab and TEDS viewer driven as a person would use them, on an X
// server of the test's own with its own home, settings and simulated unit: a typed supply voltage
// reaches the module register, an over-current tripped by the simulated load is cleared from the
// panel, and the strip's TEDS button opens the viewer.
#include "ControlPanelProgramTest.h"

#include <gtest/gtest.h>

#include <array>
#include <cctype>
#include <cstdlib>
#include <fstream>
#include <iterator>
#include <optional>
#include <regex>
#include <utility>
#include <vector>

namespace
{
// Where the combo tab's controls are in the main window: the menu bar and the tab bar above the
// panel (54 px) and the tab's 1 px frame, plus each control's place in the panel.
constexpr int panelX = 1, panelY = 54;
constexpr int voltageBoxX = panelX + 200, voltageBoxY = panelY + 165;         // target slider's text box
constexpr int variableToggleX = panelX + 172, variableToggleY = panelY + 130; // its tick box
constexpr int overButtonX = panelX + 190, overButtonY = panelY + 334;
// The sliders' tracks: the knob's centre runs from x = 252 to 448 of the panel (the slider at
// 160, 300 wide, its text box 80 wide and half a knob, 12 px, at each end), 196 px for the range.
constexpr int trackLeft = panelX + 252, trackLength = 196;
constexpr int voltageSliderY = panelY + 165, thresholdSliderY = panelY + 303;

/** Where a slider's knob is for `value` in `minimum` to `maximum`, to the nearest pixel. */
constexpr int knobX (double value, double minimum, double maximum)
{
    return trackLeft + (int) ((value - minimum) / (maximum - minimum) * trackLength + 0.5);
}

class ModulePanelsGuiTest : public zelk::test::ControlPanelProgramTest
{
protected:
    /** Starts the program on the default unit (or the units of a scenario file) with the tab
        of that name in front and any further settings given. */
    std::string start (const std::string& tab, const std::string& scenario = {}, const std::string& moreSettings = {})
    {
        writeSettings ("SelectedTab=\"" + tab + "\"" + (moreSettings.empty() ? "" : " " + moreSettings));
        EXPECT_EQ (qelsim ({ "reset" }).status, 0);
        if (! scenario.empty())
        {
            EXPECT_EQ (qelsim ({ "unplug", "0" }).status, 0);
            EXPECT_EQ (qelsim ({ "plug", scenario }).status, 0);
        }
        EXPECT_TRUE (program.start (binary ("Zelk QEL Control Panel")));
        return program.waitForWindow ("^Bench QEL$");
    }

    /** A scenario file in the test's folder: the default unit with the text `from` of its
        scenario replaced by `to`; empty when the source folder or the text is not found. */
    std::string defaultUnitWith (const std::string& from, const std::string& to, const std::string& name)
    {
        const char* source = std::getenv ("ZELK_SOURCE_DIR");
        EXPECT_NE (source, nullptr) << "ZELK_SOURCE_DIR must name the source folder (ctest sets it)";
        if (source == nullptr)
            return {};
        std::ifstream in (std::string (source) + "/simulated_driver/scenarios/default.json");
        std::string scenario ((std::istreambuf_iterator<char> (in)), std::istreambuf_iterator<char>());
        const auto at = scenario.find (from);
        if (at == std::string::npos)
            return {};
        scenario.replace (at, from.size(), to);
        const auto file = (program.folder() / name).string();
        std::ofstream (file) << scenario;
        return file;
    }

    /** How many reads of the outer QEL-C's register `reg` the program made since the journal was cleared. */
    int comboReads (int reg)
    {
        const std::string all = journal();
        const std::regex read ("AudioControlRequestGet [^\\n]*unitId=0xa4 selector=0x83 channel=" + std::to_string (reg) + " length=2");
        return (int) std::distance (std::sregex_iterator (all.begin(), all.end(), read), std::sregex_iterator());
    }

    /** The red, green and blue of a pixel of the window; nothing when it cannot be pictured. */
    std::optional<std::array<int, 3>> rgbAt (const std::string& window, int x, int y)
    {
        std::smatch rgb;
        const auto colour = pixel (window, x, y);
        if (! std::regex_search (colour, rgb, std::regex ("srgba?\\((\\d+),(\\d+),(\\d+)")))
            return std::nullopt;
        return std::array<int, 3> { std::stoi (rgb[1]), std::stoi (rgb[2]), std::stoi (rgb[3]) };
    }

    /** Whether a pixel is the strong red of "OVER" (the look and feel shades the button a little). */
    bool isRed (const std::string& window, int x, int y)
    {
        const auto rgb = rgbAt (window, x, y);
        return rgb && (*rgb)[0] > 200 && (*rgb)[1] < 80 && (*rgb)[2] < 80;
    }

    bool journalShows (const std::string& pattern) { return std::regex_search (journal(), std::regex (pattern)); }

    /** The data of every write of the outer QEL-C's register `reg` since the journal was cleared. */
    std::vector<std::string> comboWrites (int reg)
    {
        const std::string all = journal();
        const std::regex write ("AudioControlRequestSet [^\\n]*unitId=0xa4 selector=0x83 channel=" + std::to_string (reg)
                                + " length=2 data=([0-9a-f]{4})");
        std::vector<std::string> data;
        for (std::sregex_iterator i (all.begin(), all.end(), write), end; i != end; ++i)
            data.push_back ((*i)[1]);
        return data;
    }

    /** Presses the left button at (x, y) of the window, moves the pointer by each of `steps`
        pixels across in turn, a little apart as a hand does, and lets go. */
    static bool drag (const std::string& window, int x, int y, const std::vector<int>& steps)
    {
        std::vector<std::string> command { "xdotool", "mousemove", "--window", window, std::to_string (x), std::to_string (y), "mousedown", "1" };
        for (const int step : steps)
            command.insert (command.end(), { "sleep", "0.05", "mousemove_relative", "--", std::to_string (step), "0" });
        command.insert (command.end(), { "sleep", "0.1", "mouseup", "1" });
        return zelk::test::runCommand (command).status == 0;
    }

    /** The colour of a pixel of the window, as ImageMagick names it ("srgb(255,0,0)"). */
    std::string pixel (const std::string& window, int x, int y)
    {
        const auto file = (program.folder() / "pixel.png").string();
        if (zelk::test::runCommand ({ "import", "-window", window, file }).status != 0)
            return {};
        auto colour = zelk::test::runCommand (
                          { "convert", file, "-format", "%[pixel:p{" + std::to_string (x) + "," + std::to_string (y) + "}]", "info:" })
                          .output;
        while (! colour.empty() && std::isspace ((unsigned char) colour.back()))
            colour.pop_back();
        return colour;
    }

    void keepScreenshot (const std::string& window, const std::string& name)
    {
        const auto file = program.folder() / name;
        zelk::test::runCommand ({ "import", "-window", window, file.string() });
        if (const char* keep = std::getenv ("ZELK_KEEP_SCREENSHOTS"))
            std::filesystem::copy_file (file, std::filesystem::path (keep) / name, std::filesystem::copy_options::overwrite_existing);
    }

    /** Does an action that a busy program may miss until the condition holds. The condition is
        asked again before each repeat, so an action seen late (a long journal on a loaded
        machine) is never done twice: a toggle is not switched back. */
    static bool repeatUntil (const std::function<bool()>& action, const std::function<bool()>& condition)
    {
        auto pause = [] { std::this_thread::sleep_for (std::chrono::milliseconds (200)); };
        return zelk::test::waitUntil (
            [&] { return condition() || (action() && zelk::test::waitUntil (condition, std::chrono::seconds (10), pause)); },
            std::chrono::seconds (60), pause);
    }
};
} // namespace

TEST_F (ModulePanelsGuiTest, ATypedSupplyVoltageIsWrittenToTheModule)
{
    const auto window = start ("QEL-C");
    ASSERT_FALSE (window.empty());
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);

    // 3300 mV with both supplies off: register 4 of the outer slot (selector 0x83) becomes 0x0CE4.
    EXPECT_TRUE (repeatUntil (
        [&] {
            return zelk::test::GuiProgram::click (window, voltageBoxX, voltageBoxY)
                   && zelk::test::GuiProgram::key (window, "ctrl+a") && zelk::test::GuiProgram::type (window, "3300")
                   && zelk::test::GuiProgram::key (window, "Return");
        },
        [&] { return journalShows ("AudioControlRequestSet [^\\n]*unitId=0xa4 selector=0x83 channel=4 length=2 data=e40c"); }))
        << journal();
    keepScreenshot (window, "combo-tab-3300mV.png");
}

// The supply voltage (1200 mV) and the over-current threshold, here between two whole
// microamperes (register 6 = 2049 steps of 1/16 uA: 128.0625 uA, shown as 128): a drag of 10 px
// from the voltage's knob moves it by 10 px of the track, 1200 + 10 x 4400 / 196 = 1424 mV, with
// at most one write for each step of the pointer; then a click on either knob, a click 11 px
// beside it on the track and a press on the knob with a small shake of the hand write nothing.
TEST_F (ModulePanelsGuiTest, OnlyADragMovesASliderAndByTheDistanceDragged)
{
    const auto scenario = defaultUnitWith ("\"6\": \"0x0FF0\"", "\"6\": \"0x0801\"", "threshold-between-steps.json");
    ASSERT_FALSE (scenario.empty());
    const auto window = start ("QEL-C", scenario);
    ASSERT_FALSE (window.empty());
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);

    // The drag is made again until the panel has ended its read and takes it (greyed, it takes
    // no press, so no drag starts half-way).
    const int voltageKnob = knobX (1200, 600, 5000);
    const std::vector<int> tenSteps (10, 1);
    ASSERT_TRUE (repeatUntil ([&] { return drag (window, voltageKnob, voltageSliderY, tenSteps); },
                              [&] { return ! comboWrites (4).empty(); }))
        << journal();
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return comboWrites (4).back() == "9005"; }, std::chrono::seconds (5)))
        << "1424 mV (0x0590) last: " << journal();
    EXPECT_LE (comboWrites (4).size(), tenSteps.size()) << journal();
    keepScreenshot (window, "combo-tab-dragged-to-1424mV.png");

    // The knob is now 10 px further on.
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    const int thresholdKnob = knobX (128.0625, 0, 255);
    for (const auto& [x, y] : { std::pair (voltageKnob + 10, voltageSliderY), std::pair (voltageKnob + 21, voltageSliderY),
                                std::pair (thresholdKnob, thresholdSliderY), std::pair (thresholdKnob + 11, thresholdSliderY) })
    {
        ASSERT_TRUE (zelk::test::GuiProgram::click (window, x, y));
        ASSERT_TRUE (drag (window, x, y, { 2, -1, -1 }));
    }
    EXPECT_FALSE (zelk::test::waitUntil ([&] { return journalShows ("AudioControlRequestSet"); }, std::chrono::seconds (2))) << journal();
    keepScreenshot (window, "combo-tab-after-clicks-on-the-knobs.png");
}

TEST_F (ModulePanelsGuiTest, AnOverCurrentFromTheLoadShowsOverUntilItIsClearedInThePanel)
{
    const auto window = start ("QEL-C");
    ASSERT_FALSE (window.empty());

    // The variable supply on, then a load above the 255 uA threshold trips the module.
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    // The toggle is clicked again until the last write of register 4 switched the supply on
    // (0x44B0): a click that a loaded program handled late must not leave it switched off.
    auto lastSupplyWrite = [&] {
        const std::string all = journal();
        const std::regex write ("AudioControlRequestSet [^\\n]*unitId=0xa4 selector=0x83 channel=4 length=2 data=([0-9a-f]{4})");
        std::string last;
        for (std::sregex_iterator i (all.begin(), all.end(), write), end; i != end; ++i)
            last = (*i)[1];
        return last;
    };
    ASSERT_TRUE (repeatUntil ([&] { return zelk::test::GuiProgram::click (window, variableToggleX, variableToggleY); },
                              [&] { return lastSupplyWrite() == "b044"; }))
        << journal();
    // The load is changed once the panel's poll has seen the supply on (the default load's current).
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    ASSERT_TRUE (zelk::test::waitUntil (
        [&] { return journalShows ("AudioControlRequestGet [^\\n]*unitId=0xa4 selector=0x83 channel=7 length=2 data=(?!0000)"); },
        std::chrono::seconds (30)))
        << journal();
    EXPECT_FALSE (isRed (window, overButtonX, overButtonY));
    ASSERT_EQ (qelsim ({ "load", "0", "1", "0.01" }).status, 0);
    const bool tripped = zelk::test::waitUntil ([&] { return isRed (window, overButtonX, overButtonY); }, std::chrono::seconds (30));
    keepScreenshot (window, "combo-tab-over.png");
    ASSERT_TRUE (tripped) << pixel (window, overButtonX, overButtonY) << journal();

    // A click on "OVER" writes 0 to register 7 and hides it.
    ASSERT_EQ (qelsim ({ "load", "0", "1", "0" }).status, 0);
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    EXPECT_TRUE (repeatUntil ([&] { return zelk::test::GuiProgram::click (window, overButtonX, overButtonY); },
                              [&] { return journalShows ("AudioControlRequestSet [^\\n]*unitId=0xa4 selector=0x83 channel=7 length=2 data=0000"); }))
        << journal();
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ! isRed (window, overButtonX, overButtonY); }, std::chrono::seconds (30)));
}

TEST_F (ModulePanelsGuiTest, TheQELCIsReadAndLatchedWhileTheChannelsTabIsInFront)
{
    // The default unit with the QEL-C's variable supply on (register 4 = 0x44B0).
    const auto file = defaultUnitWith ("\"4\": \"0x04B0\"", "\"4\": \"0x44B0\"", "supply-on.json");
    ASSERT_FALSE (file.empty());

    const auto window = start ("Channels", file);
    ASSERT_FALSE (window.empty());

    // Behind the Channels tab the status registers are polled all the same (the start-up read
    // reads each register once).
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return comboReads (12) >= 3; }, std::chrono::seconds (30))) << journal();

    // A load above the threshold trips the module; the poll reads the latch while the tab stays hidden.
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    ASSERT_EQ (qelsim ({ "load", "0", "1", "0.01" }).status, 0);
    EXPECT_TRUE (zelk::test::waitUntil (
        [&] { return journalShows ("AudioControlRequestGet [^\\n]*unitId=0xa4 selector=0x83 channel=7 length=2 data=[0-9a-f]{2}[89a-f]"); },
        std::chrono::seconds (30)))
        << journal();
    keepScreenshot (window, "channels-tab-while-qel-c-trips.png");
}

TEST_F (ModulePanelsGuiTest, TheStripsTEDSButtonOpensTheViewer)
{
    const auto window = start ("Channels");
    ASSERT_FALSE (window.empty());

    // The "TEDS" button of the first microphone input ("MIC1", top of the right column), just
    // left of its gain box; the viewer opens in a call-out box, a window of its own 425 x 500
    // and more for the box's frame and arrow.
    auto viewerWindow = [&] {
        const auto ids = zelk::test::runCommand ({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string (program.processId()) }).output;
        std::istringstream lines (ids);
        for (std::string id; std::getline (lines, id);)
        {
            const auto geometry = zelk::test::runCommand ({ "xdotool", "getwindowgeometry", "--shell", id }).output;
            std::smatch w, h;
            if (id != window && std::regex_search (geometry, w, std::regex ("WIDTH=(\\d+)"))
                && std::regex_search (geometry, h, std::regex ("HEIGHT=(\\d+)")) && std::stoi (w[1]) >= 425 && std::stoi (h[1]) >= 500)
                return id;
        }
        return std::string();
    };
    // Clicked again while no viewer is shown: a late click of a loaded program closes it again.
    std::string viewer;
    const auto picture = program.folder() / "teds-viewer.png";
    auto viewerCaptured = [&] {
        viewer = viewerWindow();
        return ! viewer.empty() && zelk::test::runCommand ({ "import", "-window", viewer, picture.string() }).status == 0
               && std::filesystem::file_size (picture) > 20000;
    };
    ASSERT_TRUE (repeatUntil ([&] { return zelk::test::GuiProgram::click (window, 562, 109); }, viewerCaptured));
    if (const char* keep = std::getenv ("ZELK_KEEP_SCREENSHOTS"))
        std::filesystem::copy_file (picture, std::filesystem::path (keep) / "teds-viewer.png",
                                    std::filesystem::copy_options::overwrite_existing);

    // Escape closes the call-out box.
    EXPECT_TRUE (repeatUntil ([&] { return zelk::test::GuiProgram::key (viewer, "Escape"); }, [&] { return viewerWindow().empty(); }));
}

TEST_F (ModulePanelsGuiTest, TheWheelOverTheSlidersScrollsThePageAndWritesNothing)
{
    const auto window = start ("QEL-C");
    ASSERT_FALSE (window.empty());

    // The share of the window's pixels that differ from a picture taken before.
    const auto differsFrom = [&] (const std::string& before) {
        const auto now = (program.folder() / "now.png").string();
        if (zelk::test::runCommand ({ "import", "-window", window, now }).status != 0)
            return 1.0;
        const auto share = zelk::test::runCommand ({ "convert", before, now, "-compose", "difference", "-composite", "-colorspace",
                                                     "gray", "-threshold", "3%", "-format", "%[fx:mean]", "info:" });
        return share.status == 0 ? std::atof (share.output.c_str()) : 1.0;
    };
    // The page at the top of a window of 739 x 475, once the module's read has passed register 9
    // (the panel is greyed until it ends, a few pauses later), the program has laid the page out
    // at that size (its vertical scroll bar shows at the right edge) and the picture stays as it
    // is in three looks in a row. A busy program shows its old layout, cut off, until it has
    // read a size set from outside, and can put its window back to the size it knew meanwhile
    // (the framework does so when it makes a new image of the window): the size is then set
    // again.
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return comboReads (9) >= 1; }, std::chrono::seconds (30))) << journal();
    const auto sized = [&] {
        const auto geometry = zelk::test::windowGeometry (window);
        return geometry && geometry->width == 739 && geometry->height == 475;
    };
    const auto scrollBarShows = [&] {
        const auto rgb = rgbAt (window, 734, 200);
        return rgb && (*rgb)[0] > 120;
    };
    const auto top = (program.folder() / "top.png").string();
    int stableLooks = 0;
    ASSERT_TRUE (zelk::test::waitUntil (
        [&] {
            if (! sized())
            {
                stableLooks = 0;
                zelk::test::runCommand ({ "xdotool", "windowsize", window, "739", "475" });
                return false;
            }
            const bool stable = scrollBarShows() && zelk::test::runCommand ({ "import", "-window", window, top }).status == 0
                                && differsFrom (top) < 0.001;
            stableLooks = stable ? stableLooks + 1 : 0;
            return stableLooks >= 3 && sized();
        },
        std::chrono::seconds (60),
        [] { std::this_thread::sleep_for (std::chrono::milliseconds (100)); }));
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);

    // The pointer in the middle of the page, over its sliders: five notches down, three with Shift,
    // then up until the page is back at the top.
    const auto turnWheel = [&] (int button, int notches, bool shift) {
        std::vector<std::string> command { "xdotool", "mousemove", "--window", window, "369", "252" };
        if (shift)
            command.insert (command.end(), { "keydown", "shift" });
        command.insert (command.end(), { "click", "--repeat", std::to_string (notches), "--delay", "150", std::to_string (button) });
        if (shift)
            command.insert (command.end(), { "keyup", "shift" });
        return zelk::test::runCommand (command).status == 0;
    };
    // Where the window and the pointer were, the screen, and the pictures compared, when the
    // page did not move as the wheel turned.
    const auto whereTheWheelWent = [&] {
        picture ("wheel-not-taken.png");
        if (const char* kept = std::getenv ("ZELK_PICTURE_DIR"); kept != nullptr && *kept != 0)
            for (const auto* name : { "top.png", "now.png" })
            {
                std::error_code ignored;
                std::filesystem::copy_file (program.folder() / name, std::filesystem::path (kept) / (std::string ("wheel-") + name),
                                            std::filesystem::copy_options::overwrite_existing, ignored);
            }
        std::ostringstream where;
        if (const auto geometry = zelk::test::windowGeometry (window))
            where << "window " << *geometry;
        where << "; pointer " << zelk::test::runCommand ({ "xdotool", "getmouselocation" }).output;
        return where.str();
    };
    ASSERT_TRUE (turnWheel (5, 5, false));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return differsFrom (top) > 0.05; }, std::chrono::seconds (20))) << whereTheWheelWent();
    keepScreenshot (window, "combo-tab-scrolled-by-wheel.png");
    ASSERT_TRUE (turnWheel (5, 3, true));
    ASSERT_TRUE (turnWheel (4, 10, false));
    ASSERT_TRUE (turnWheel (4, 3, true));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return differsFrom (top) < 0.01; }, std::chrono::seconds (20))) << whereTheWheelWent();
    EXPECT_FALSE (journalShows ("AudioControlRequestSet")) << journal();
}

TEST_F (ModulePanelsGuiTest, AQELCWhoseReadFailedIsGreyedAndWrittenOnlyFromItsOwnValues)
{
    program.setVariable ("ZELKQEL_MODULE_READ_RETRY_MS", "500");
    const auto window = start ("QEL-C");
    ASSERT_FALSE (window.empty());
    const auto zelkqel = [] (std::vector<std::string> arguments) {
        arguments.insert (arguments.begin(), binary ("zelkqel"));
        const auto result = zelk::test::runCommand (arguments);
        EXPECT_EQ (result.status, 0) << result.output;
    };

    // 5 V on at 1500 mV (register 4 = 0x85DC); then the read after an outside change fails.
    zelkqel ({ "combo", "--5vdc=on", "--variable-dc-mv=1500" });
    // That read ends (register 9 follows register 8) before register 8 is made to fail.
    ASSERT_TRUE (zelk::test::waitUntil (
        [&] {
            const auto all = journal();
            const auto read = all.find ("selector=0x83 channel=4 length=2 data=dc85");
            return read != std::string::npos && all.find ("selector=0x83 channel=9 length=2", read) != std::string::npos;
        },
        std::chrono::seconds (30)))
        << journal();
    ASSERT_EQ (qelsim ({ "fault", "AudioControlRequestGet", "unitId=0xa4", "selector=0x83", "channel=8" }).status, 0);
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    zelkqel ({ "combo", "--aux-out=11" });
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return comboReads (8) >= 1; }, std::chrono::seconds (30))) << journal();

    // The read's notice, closed as a user would: until then it holds the task queue.
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); })) << "the read's notice shows";
    ASSERT_TRUE (closeMessagesUntil (window, [&] { return ! questionShowsIn (window); }));

    // Clicks on "Variable DC power: Enabled" write nothing while the module stays unread.
    for (int click = 0; click < 3; ++click)
    {
        zelk::test::GuiProgram::click (window, variableToggleX, variableToggleY);
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
    }
    // The read is tried again, failing again without a word.
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return comboReads (8) >= 2; }, std::chrono::seconds (30))) << journal();
    keepScreenshot (window, "combo-tab-unread.png");
    EXPECT_FALSE (journalShows ("AudioControlRequestSet [^\\n]*selector=0x83 channel=4")) << journal();

    // Once a read succeeds, a click composes from the unit's values: 0xC5DC, nothing switched off.
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    ASSERT_EQ (qelsim ({ "fault", "clear" }).status, 0);
    ASSERT_TRUE (zelk::test::waitUntil (
        [&] { return journalShows ("AudioControlRequestGet [^\\n]*selector=0x83 channel=8 length=2 data=[0-9a-f]{4} status=0x0"); },
        std::chrono::seconds (30)))
        << journal();
    EXPECT_TRUE (repeatUntil ([&] { return zelk::test::GuiProgram::click (window, variableToggleX, variableToggleY); },
                              [&] { return journalShows ("AudioControlRequestSet [^\\n]*selector=0x83 channel=4 length=2 data="); }))
        << journal();
    EXPECT_TRUE (journalShows ("AudioControlRequestSet [^\\n]*selector=0x83 channel=4 length=2 data=dcc5")) << journal();
    EXPECT_FALSE (journalShows ("AudioControlRequestSet [^\\n]*selector=0x83 channel=4 length=2 data=5842")) << journal();
}

TEST_F (ModulePanelsGuiTest, AQELCWithoutFirmwareIsGreyedSaysSoAndIsNotWritten)
{
    // The default unit with a QEL-C that runs no firmware: it answers every register with 0xFFFF.
    const auto file = defaultUnitWith ("\"0\": \"0x00C1\"", "\"0\": \"0xFFFF\"", "no-firmware.json");
    ASSERT_FALSE (file.empty());

    // No firmware question over the tab (the update stays offered: the model tests show it). The
    // answers count as the module's at once here (not after 30 s).
    program.setVariable ("ZELKQEL_MODULE_READ_RETRY_MS", "200");
    program.setVariable ("ZELKQEL_NO_FIRMWARE_HOLD_MS", "0");
    const auto window = start ("QEL-C", file, "AutoFirmwareUpdate=\"0\"");
    ASSERT_FALSE (window.empty());

    // The start-up read, and the reads after it that confirm its answer, end with register 12.
    // Clicks on "Variable DC power: Enabled" write nothing (the module is still read again, less
    // and less often, in case it was only starting).
    constexpr int readsOfAModuleWithoutFirmware = 3;
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return comboReads (12) >= readsOfAModuleWithoutFirmware; }, std::chrono::seconds (30)))
        << journal();
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    for (int click = 0; click < 3; ++click)
        zelk::test::GuiProgram::click (window, variableToggleX, variableToggleY);
    EXPECT_FALSE (zelk::test::waitUntil ([&] { return journalShows ("AudioControlRequestSet [^\\n]*selector=0x83"); }, std::chrono::seconds (3)))
        << journal();
    keepScreenshot (window, "combo-tab-no-firmware.png");
    EXPECT_FALSE (questionShowsIn (window)) << "no error message from a refused write";
}

// AUX output line 1 switched off is taken (register 3 = 0xFE05), line 2 switched off refused:
// the notice shows, and after it the switches and the HEX box show what the module holds (line 2
// on, "FE"), read back after the refusal. So the next click on line 2 switches it off (0xFC00),
// where a switch left showing off would have switched it on again.
TEST_F (ModulePanelsGuiTest, AnAUXLineTheModuleRefusedShowsWhatTheModuleHolds)
{
    const auto window = start ("QEL-C");
    ASSERT_FALSE (window.empty());
    const auto geometry = zelk::test::windowGeometry (window);
    ASSERT_TRUE (geometry.has_value());
    // The AUX panel fills the right half of the page; line n's switch is 35 px left of line n - 1's.
    const int auxLeft = panelX + (geometry->width - 2 * panelX) / 2;
    const auto lineX = [&] (int line) { return auxLeft + 352 - 35 * (line - 1) + 11; };
    const int lineY = panelY + 165;
    const auto auxWrites = [&] { return comboWrites (3); };

    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    ASSERT_TRUE (repeatUntil ([&] { return zelk::test::GuiProgram::click (window, lineX (1), lineY); },
                              [&] { return ! auxWrites().empty(); }))
        << journal();
    ASSERT_EQ (auxWrites(), std::vector<std::string> { "00fe" }) << journal();

    ASSERT_EQ (qelsim ({ "fault", "AudioControlRequestSet", "unitId=0xa4", "selector=0x83", "channel=3" }).status, 0);
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    ASSERT_TRUE (zelk::test::GuiProgram::click (window, lineX (2), lineY));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); })) << "the refusal's notice shows";
    picture ("aux-refused-notice.png");
    // The refused write, then the read back of the register, which holds line 2 on.
    const auto readBack = [&] {
        const auto all = journal();
        const auto refusal = all.find ("selector=0x83 channel=3 length=2 data=00fc");
        return refusal != std::string::npos && all.compare (all.find ("status=", refusal), 10, "status=0x0") != 0
               && std::regex_search (all.substr (refusal), std::regex ("AudioControlRequestGet [^\\n]*selector=0x83 channel=3 length=2 data=05fe"));
    };
    EXPECT_TRUE (readBack()) << journal();
    ASSERT_TRUE (closeMessagesUntil (window, [&] { return ! questionShowsIn (window); }));
    picture ("aux-refused-after-notice.png");

    // The switch shows line 2 on: a click switches it off, as the module takes now.
    ASSERT_EQ (qelsim ({ "fault", "clear" }).status, 0);
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    ASSERT_TRUE (repeatUntil ([&] { return zelk::test::GuiProgram::click (window, lineX (2), lineY); },
                              [&] { return ! auxWrites().empty(); }))
        << journal();
    EXPECT_EQ (auxWrites(), std::vector<std::string> { "00fc" }) << journal();
    picture ("aux-line-2-off.png");
}

// A QEL-C that answers all ones for its first seconds after the plug (it is still starting) is
// read again at the usual pauses and read once it answers; it is never taken for a module
// without firmware (that takes 30 s of such answers), so no question offers it a firmware.
TEST_F (ModulePanelsGuiTest, AQELCStillStartingIsReadOnceItAnswersAndNotAskedAboutFirmware)
{
    const auto file = defaultUnitWith ("\"loadCurrent\": 0.0002,", "\"loadCurrent\": 0.0002, \"readyDelayMs\": 8000,", "starting.json");
    ASSERT_FALSE (file.empty());
    program.setVariable ("ZELKQEL_MODULE_READ_RETRY_MS", "200");
    const auto window = start ("QEL-C", file, "AutoFirmwareUpdate=\"1\"");
    ASSERT_FALSE (window.empty());

    // Answers of all ones first, more than the three that once counted as "no firmware".
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return comboReads (12) >= 4; }, std::chrono::seconds (30))) << journal();
    keepScreenshot (window, "combo-tab-starting.png");
    EXPECT_FALSE (questionShowsIn (window)) << "a module still starting was asked about its firmware";

    // Register 12 (the humidity, 45 %) answered: the module was read.
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return journalShows ("selector=0x83 channel=12 length=2 data=2d00"); }, std::chrono::seconds (40)))
        << journal();
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return ! questionShowsIn (window); }, std::chrono::seconds (5)));
    keepScreenshot (window, "combo-tab-started.png");
    EXPECT_TRUE (program.isRunning());
}

// A module whose version answers late (held here until the test clears the fault) holds up no
// window: the reads a rebuild makes of the modules run with their other reads, off the message
// thread, and the window shows the unit at once, the module's page saying that it is being read.
TEST_F (ModulePanelsGuiTest, AModuleWhoseVersionAnswersLateHoldsUpNoWindow)
{
    struct Case
    {
        const char* tab;
        const char* scenario;
        const char* readLine; // the log's line when the module has been read
        const char* title;    // the main window's (the unit's custom name, else its model)
    };
    for (const auto& c : { Case { "QEL-C", "", "ComboModule 1 read state: reading -> read", "^Bench QEL$" },
                           Case { "Bluetooth", "qel-tb.json", "BluetoothModule 1 read state: reading -> read", "^Zelk QEL-TB$" } })
    {
        SCOPED_TRACE (c.tab);
        const auto logs = program.folder() / (std::string ("logs-") + c.tab);
        std::filesystem::create_directories (logs);
        writeSettings (std::string ("SelectedTab=\"") + c.tab + "\" AutoFirmwareUpdate=\"0\" DiagnosticLoggingEnabled=\"1\" DiagnosticLoggingDirectory=\""
                       + logs.string() + "\"");
        ASSERT_EQ (qelsim ({ "reset" }).status, 0);
        if (*c.scenario != 0)
        {
            ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
            ASSERT_EQ (qelsim ({ "plug", c.scenario }).status, 0);
        }
        // The outer slot's version register answers a minute late, until the fault is cleared.
        ASSERT_EQ (qelsim ({ "fault", "slow", "unitId=0xa4", "selector=0x83", "channel=0", "ms=60000" }).status, 0);
        ASSERT_TRUE (program.start (controlPanel()));
        const auto window = program.waitForWindow (c.title);
        ASSERT_FALSE (window.empty()) << "no window while the module's version was read";
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return journalShows ("AudioControlRequestGet [^\\n]*unitId=0xa4 selector=0x83 channel=0 "); }))
            << journal();
        const auto logText = [&] {
            std::string text;
            for (const auto& entry : std::filesystem::directory_iterator (logs))
                text += zelk::test::readFile (entry.path());
            return text;
        };
        EXPECT_EQ (logText().find (c.readLine), std::string::npos) << "read before the fault was cleared";
        keepScreenshot (window, std::string ("version-late-") + c.tab + ".png");

        ASSERT_EQ (qelsim ({ "fault", "clear" }).status, 0);
        EXPECT_TRUE (zelk::test::waitUntil ([&] { return logText().find (c.readLine) != std::string::npos; })) << logText();
        keepScreenshot (window, std::string ("version-read-") + c.tab + ".png");
        program.stop (std::chrono::seconds (20));
    }
}
