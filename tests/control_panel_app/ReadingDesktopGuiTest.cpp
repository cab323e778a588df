// What a user must read, read on a desktop at the window sizes people use: the notice of a QEL-C
// that could not be read, whole and at full strength above its greyed page; the TEDS viewer's
// values whole with their units; and the file choosers, framed and centred over the main window,
// starting where the last session file was saved. Driven by keys and clicks as a person would.
#include "ControlPanelProgramTest.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <regex>
#include <sstream>

namespace
{
using zelk::test::GuiProgram;

class ReadingDesktopGuiTest : public zelk::test::ControlPanelDesktopProgramTest
{
protected:
    std::string start (const std::string& settings)
    {
        writeSettings (settings);
        EXPECT_TRUE (program.start (controlPanel()));
        return program.waitForWindow ("^Bench QEL$");
    }

    /** Waits for the program's window titled `title` to have the keyboard; "" when none did. */
    std::string waitForKeyboardIn (const std::string& title)
    {
        const auto dialog = program.waitForWindow (title);
        const bool focused = ! dialog.empty() && zelk::test::waitUntil ([&] {
            return zelk::test::runCommand ({ "xdotool", "getwindowfocus" }).output == dialog + "\n";
        });
        return focused ? dialog : std::string();
    }

    /** Opens the File menu and picks an item with the keys until the window titled `title`
        has the keyboard; "" when it never did. */
    std::string fromFileMenu (const std::string& window, const std::vector<std::string>& keys, const std::string& title)
    {
        return program.chooseFromMenuUntilWindow (window, 22, 10, keys, title).empty() ? std::string() : waitForKeyboardIn (title);
    }

    static bool typeThenPress (const std::string& text, const std::string& keys)
    {
        return (text.empty() || zelk::test::runCommand ({ "xdotool", "type", "--delay", "20", text }).status == 0)
               && (keys.empty() || zelk::test::runCommand ({ "xdotool", "key", "--delay", "20", keys }).status == 0);
    }

    /** The window's picture, kept in the test's folder (and in ZELK_PICTURE_DIR when set). */
    std::string windowPicture (const std::string& window, const std::string& name) const
    {
        const auto file = (program.folder() / name).string();
        if (zelk::test::runCommand ({ "import", "-window", window, file }).status != 0)
            return {};
        if (const char* kept = std::getenv ("ZELK_PICTURE_DIR"); kept != nullptr && *kept != 0)
            std::filesystem::copy_file (file, std::filesystem::path (kept) / name, std::filesystem::copy_options::overwrite_existing);
        return file;
    }
};

/** The sizes of the main window's inside that the pages are looked at in. */
constexpr std::pair<int, int> windowSizes[] = { { 1500, 900 }, { 1024, 600 }, { 800, 600 } };
} // namespace

// Every read of the QEL-C fails ("Device has been removed"): the notice at the top of its page is drawn in the skin's warning
// colour itself (not greyed with the page: the faded text was 1.9:1 on its background), names the
// module and its slot, and wraps at 800 wide instead of running off the window's edge.
TEST_F (ReadingDesktopGuiTest, TheNoticeOfAQELCThatCouldNotBeReadIsWholeAndAtFullStrength)
{
    // Failing as the reads of a unit being unplugged do.
    ASSERT_EQ (qelsim ({ "fault", "AudioControlRequestGet", "unitId=0xa4", "selector=0x83", "channel=8", "status=0xee000003" }).status, 0);
    const auto window = start ("SelectedTab=\"QEL-C\" MainWindowState=\"40 40 1500 900\"");
    ASSERT_FALSE (window.empty());
    // The read's own notice comes and is closed, as a person would.
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }, std::chrono::seconds (30))) << "no notice";
    ASSERT_TRUE (closeMessagesUntil (window, [&] { return ! questionShowsIn (window); }));

    // The page starts below the menu bar and the tab bar, 54 px down.
    constexpr int pageTop = 54;
    constexpr const char* warningColour = "#f0e71c";
    for (const auto& [width, height] : windowSizes)
    {
        SCOPED_TRACE (std::to_string (width) + " x " + std::to_string (height));
        ASSERT_TRUE (resizeUntilItHolds (window, width, height));
        std::optional<zelk::test::WindowGeometry> text;
        std::string picture;
        // Until the page has been laid out at the new size, the text in two lines at 800 wide.
        const bool found = zelk::test::waitUntil ([&] {
            picture = windowPicture (window, "qel-c-notice-" + std::to_string (width) + ".png");
            text = colourBox (picture, warningColour, std::to_string (width) + "x80+0+" + std::to_string (pageTop));
            return text.has_value() && text->x + text->width < width - 4 && (width > 1000 || text->height > 20);
        });
        ASSERT_TRUE (found) << "the notice's text is not whole in the warning colour: "
                            << (text ? std::to_string (text->x) + "," + std::to_string (text->y) + " " + std::to_string (text->width)
                                           + "x" + std::to_string (text->height)
                                     : std::string ("no pixel of it"));
        EXPECT_GT (text->x, 4);
        EXPECT_LT (text->y + text->height, pageTop + 70);
    }
}

// The first "Save settings" chooser of a run, and "Load settings" after it, open with the window
// manager's frame, centred over the main window wherever that is (the first one opened without a
// frame, away from the window). "Load settings" after a new session starts in the folder where
// the session was saved: the file's name alone, typed, opens it (it started in the program's
// working folder).
TEST_F (ReadingDesktopGuiTest, ChoosersOpenFramedOverTheMainWindowAndWhereTheSessionWasSaved)
{
    const auto window = start ("MainWindowState=\"700 330 800 600\"");
    ASSERT_FALSE (window.empty());
    const auto sessions = program.folder() / "sessions";
    std::filesystem::create_directories (sessions);

    // Centred over the main window's inside, to a few pixels, and framed.
    const auto framedOverWindow = [&] (const std::string& chooser) -> ::testing::AssertionResult {
        const auto main = zelk::test::windowGeometry (window);
        const auto dialog = zelk::test::windowGeometry (chooser);
        if (! main || ! dialog)
            return ::testing::AssertionFailure() << "no geometry";
        // The frame holds a title bar above the chooser (the window manager frames a window that
        // asks for no decoration too, with nothing round it).
        const auto frame = zelk::test::windowGeometry (zelk::test::frameWindow (chooser));
        if (! frame || frame->height < dialog->height + 15)
            return ::testing::AssertionFailure() << "the chooser has no title bar";
        const int dx = (dialog->x + dialog->width / 2) - (main->x + main->width / 2);
        const int dy = (dialog->y + dialog->height / 2) - (main->y + main->height / 2);
        if (std::abs (dx) > 30 || std::abs (dy) > 30)
            return ::testing::AssertionFailure() << "the chooser at " << dialog->x << "," << dialog->y << " " << dialog->width << "x"
                                                 << dialog->height << " is not over the window at " << main->x << "," << main->y << " "
                                                 << main->width << "x" << main->height;
        return ::testing::AssertionSuccess();
    };
    const auto settled = [] (const std::string& chooser) {
        // Once the window manager has framed and placed it.
        std::optional<zelk::test::WindowGeometry> before;
        zelk::test::waitUntil ([&] {
            const auto now = zelk::test::windowGeometry (chooser);
            const bool same = now && before && now->x == before->x && now->y == before->y && zelk::test::frameWindow (chooser) != chooser;
            before = now;
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            return same;
        });
    };

    // File > Save session file as... (the fourth item): the session saved in a folder of its own.
    const auto save = fromFileMenu (window, { "Down", "Down", "Down", "Down", "Return" }, "^Save settings$");
    ASSERT_FALSE (save.empty());
    settled (save);
    windowPicture (zelk::test::frameWindow (save), "first-save-chooser.png");
    GuiProgram::screenshot ((program.folder() / "first-save-chooser-screen.png").string());
    EXPECT_TRUE (framedOverWindow (save));
    ASSERT_TRUE (typeThenPress ((sessions / "bench").string(), "Return"));
    ASSERT_FALSE (program.waitForWindow ("^bench - Bench QEL$").empty());
    ASSERT_TRUE (std::filesystem::is_regular_file (sessions / "bench.qelsession"));

    // File > New session (the first item), then File > Open a session file: it starts beside the
    // file saved, so its name alone opens it.
    ASSERT_TRUE (program.chooseFromMenuUntil (window, 22, 10, { "Down", "Return" }, [&] { return GuiProgram::windowTitle (window) == "Bench QEL"; }));
    const auto load = fromFileMenu (window, { "Down", "Down", "Return" }, "^Load settings$");
    ASSERT_FALSE (load.empty());
    settled (load);
    windowPicture (zelk::test::frameWindow (load), "load-chooser-after-new.png");
    EXPECT_TRUE (framedOverWindow (load));
    ASSERT_TRUE (typeThenPress ("bench.qelsession", "Return"));
    EXPECT_FALSE (program.waitForWindow ("^bench - Bench QEL$").empty()) << "the chooser did not start in " << sessions;
}

// The TEDS viewer of the second microphone of "two-teds-mics" (two sensitivities, a response
// case): the viewer is wide enough for its longest description and its widest value with the
// unit ("Low sensitivity @ reference condition", "250 Pa/V"), which were cut at 425 px.
TEST_F (ReadingDesktopGuiTest, TheTEDSViewerOfTheSecondMicrophoneShowsItsRowsWhole)
{
    ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
    ASSERT_EQ (qelsim ({ "plug", "two-teds-mics" }).status, 0);
    const auto window = start ("SelectedTab=\"Channels\" MainWindowState=\"40 40 1500 900\"");
    ASSERT_FALSE (window.empty());
    // The unit's firmware question, answered with Escape ("Don't update").
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }, std::chrono::seconds (30))) << "no question";
    ASSERT_TRUE (zelk::test::waitUntil ([&] {
        GuiProgram::key (window, "Escape");
        return zelk::test::waitUntil ([&] { return ! questionShowsIn (window); }, std::chrono::seconds (2));
    }));

    // MIC2's "TEDS" button (the second strip of the right column); the viewer opens in a call-out
    // box, a window of its own.
    const auto viewerWindow = [&] {
        for (const auto& id : zelk::test::windowIds (
                 zelk::test::runCommand ({ "xdotool", "search", "--onlyvisible", "--pid", std::to_string (program.processId()) }).output))
            if (const auto g = zelk::test::windowGeometry (id); id != window && g && g->width >= 425 && g->height >= 500)
                return id;
        return std::string();
    };
    std::string viewer;
    ASSERT_TRUE (zelk::test::waitUntil ([&] {
        if (viewerWindow().empty())
            GuiProgram::click (window, 832, 167);
        viewer = viewerWindow();
        return ! viewer.empty();
    }));
    // Pictured once drawn (an empty window's picture is small).
    EXPECT_TRUE (zelk::test::waitUntil ([&] {
        const auto picture = windowPicture (viewer, "teds-viewer-mic2.png");
        return ! picture.empty() && std::filesystem::file_size (picture) > 20000;
    }));
    const auto geometry = zelk::test::windowGeometry (viewer);
    ASSERT_TRUE (geometry.has_value());
    // The list's rows need some 460 px; the call-out box adds its frame and arrow.
    EXPECT_GT (geometry->width, 480) << "the viewer kept the width at which its rows were cut";
    EXPECT_TRUE (zelk::test::waitUntil ([&] {
        GuiProgram::key (viewer, "Escape");
        return zelk::test::waitUntil ([&] { return viewerWindow().empty(); }, std::chrono::seconds (2));
    }));
}

// The meters' scale labels read over the bar: with every output and input at a high level, the
// bars run under their "0" labels, and every white pixel of the channel strips (the labels' and
// the buttons' texts) has a dark pixel beside it (within two pixels) that it stands out from at
// 4.5:1 or more. A white label alone on the bar's light colours did not.
TEST_F (ReadingDesktopGuiTest, TheMetersScaleLabelsReadOverTheBar)
{
    const auto window = start ("ShowTrayIcon=\"0\" AutoFirmwareUpdate=\"0\" MainWindowState=\"100 100 960 620\"");
    ASSERT_FALSE (window.empty());
    // The share of light pixels of the strips: it grows as the bars come.
    const auto lightShare = [&] {
        const auto shot = windowPicture (window, "meters-light-share.png");
        const auto measured = zelk::test::runCommand (
            { "convert", shot, "-crop", "960x330+0+60", "+repage", "-colorspace", "Gray", "-threshold", "30%", "-format", "%[fx:mean]", "info:" });
        return measured.status == 0 ? std::atof (measured.output.c_str()) : 0.0;
    };
    double before = 0.0;
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return (before = lightShare()) > 0.01; })) << "the strips never showed";
    for (const char* direction : { "in", "out" })
        for (const char* channel : { "0", "1" })
            ASSERT_EQ (qelsim ({ "meter", "0", direction, channel, "0.9", "0.9" }).status, 0);
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return lightShare() > before * 1.3; })) << "the bars never came";

    // Below the tabs, above the status bar: the strips of both columns. Of each white pixel, the
    // darkest grey within two pixels (0 when none is white).
    const auto darkestBesideWhite = [&] (const std::string& name) {
        const auto shot = windowPicture (window, name);
        const auto measured = zelk::test::runCommand ({ "convert", shot, "-crop", "960x330+0+60", "+repage", "-colorspace", "Gray", "(",
                                                        "+clone", "-morphology", "Erode", "Disk:2", ")", "(", "-clone", "0", "-threshold",
                                                        "99.9%", ")", "-delete", "0", "-compose", "Multiply", "-composite", "-format",
                                                        "%[fx:maxima]", "info:" });
        return measured.status == 0 ? std::atof (measured.output.c_str()) : 1.0;
    };
    // A grey of 0.46 or darker stands out from white at 4.5:1 or more.
    const auto darkest = darkestBesideWhite ("meters-high.png");
    EXPECT_LE (darkest, 0.46) << "a white pixel with no dark one beside it";

    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
}
