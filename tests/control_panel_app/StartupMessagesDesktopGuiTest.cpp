// What the control panel asks or reports while it starts, on a desktop with a window manager that
// maps and focuses windows as a user's session does: shown in front of the main window, centred
// on it, answerable with the keyboard at once, and the main window usable afterwards.
#include "ControlPanelProgramTest.h"

#include <gtest/gtest.h>

namespace
{
using zelk::test::GuiProgram;

class StartupMessagesDesktopGuiTest : public zelk::test::ControlPanelDesktopProgramTest
{
protected:
    /** Keys to whichever window has the keyboard focus, as a person types (no focus of our own). */
    static bool typeKeys (const std::string& keys) { return zelk::test::runCommand ({ "xdotool", "key", "--delay", "20", keys }).status == 0; }

    static std::string focusedWindow() { return zelk::test::runCommand ({ "xdotool", "getwindowfocus" }).output; }

    /** Waits until the window manager has given the main window the keyboard focus. */
    static bool hasFocus (const std::string& window)
    {
        return zelk::test::waitUntil ([&] { return focusedWindow() == window + "\n"; });
    }
};
} // namespace

// The log folder lies below a regular file: the warning comes before the main window exists. It
// shows in the middle of the main window, where a click on "Close" closes it, and the window then
// takes its keys (Ctrl+W closes it, which ends a program without a tray icon).
TEST_F (StartupMessagesDesktopGuiTest, AWarningBeforeTheMainWindowShowsInItAndLeavesItUsable)
{
    const auto home = std::filesystem::path (program.variable ("HOME"));
    std::ofstream (home / "notes") << "a file, not a folder\n";
    writeSettings ("DiagnosticLoggingEnabled=\"1\" DiagnosticLoggingDirectory=\"" + (home / "notes" / "logs").string()
                   + "\" ShowTrayIcon=\"0\" AutoFirmwareUpdate=\"0\"");
    ASSERT_TRUE (program.start (controlPanel()));
    const auto window = program.waitForWindow ("^Bench QEL$");
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (hasFocus (window));

    EXPECT_TRUE (program.findWindows ("^Zelk QEL Control Panel$").empty()) << "the warning has no window of its own";
    GuiProgram::screenshot ((program.folder() / "warning.png").string());
    const auto geometry = zelk::test::windowGeometry (window);
    ASSERT_TRUE (geometry.has_value());
    ASSERT_TRUE (GuiProgram::click (window, geometry->width / 2, geometry->height / 2 + 45)); // "Close"

    // Ctrl+W until it takes effect: the click may reach the program after the first keys.
    EXPECT_TRUE (zelk::test::waitUntil ([&] {
        typeKeys ("ctrl+w");
        return program.waitForExit (std::chrono::milliseconds (1000)).has_value();
    },
                                        std::chrono::seconds (15)));
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
}

// The unit's firmware is out of date: the question comes as the main window is mapped, and
// Return, typed into the window the window manager has focused, picks its first button.
TEST_F (StartupMessagesDesktopGuiTest, TheStartUpFirmwareQuestionTakesTheKeyboardAtOnce)
{
    ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
    ASSERT_EQ (qelsim ({ "plug", "old-firmware" }).status, 0);
    writeSettings ("AutoFirmwareUpdate=\"1\" ShowTrayIcon=\"1\"");
    ASSERT_TRUE (program.start (controlPanel()));
    const auto window = program.waitForWindow ("QEL-A1");
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (hasFocus (window));
    // The question comes once the unit has been read, which a busy machine takes a while for.
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }, std::chrono::seconds (30)));

    ASSERT_TRUE (typeKeys ("Return"));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return journal().find ("LoadFirmwareImageFromBuffer") != std::string::npos; }))
        << "Return did not answer \"Update\"";
    GuiProgram::screenshot ((program.folder() / "download.png").string());
}

// While the warning of the start waits for "Close", the module reads wait behind it: the status
// bar names the modules and shows no bar of a task that has not started ("0 %" bars there looked
// like a stalled update). Return closes the warning; the reads then run and end, and the status
// bar names the modules again.
TEST_F (StartupMessagesDesktopGuiTest, TheStatusBarShowsABarOnlyWhileATaskRuns)
{
    const auto home = std::filesystem::path (program.variable ("HOME"));
    std::ofstream (home / "notes") << "a file, not a folder\n";
    writeSettings ("DiagnosticLoggingEnabled=\"1\" DiagnosticLoggingDirectory=\"" + (home / "notes" / "logs").string()
                   + "\" ShowTrayIcon=\"0\" AutoFirmwareUpdate=\"0\" MainWindowState=\"100 100 960 620\"");
    ASSERT_TRUE (program.start (controlPanel()));
    const auto window = program.waitForWindow ("^Bench QEL$");
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (hasFocus (window));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }));

    // The two module parts of the status bar along the window's bottom: a bar's empty part is
    // white across them, a module's name only a little of them.
    const std::string moduleParts ("600x15+340+600");
    const auto barShare = [&] { return colourShareOfWindow (window, "#ffffff", moduleParts); };
    EXPECT_FALSE (zelk::test::waitUntil ([&] { return barShare() > 0.3; }, std::chrono::seconds (3))) << "a bar shows while nothing runs";
    picture ("status-bar-while-the-warning-waits.png");

    ASSERT_TRUE (typeKeys ("Return"));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return ! questionShowsIn (window); }));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return barShare() < 0.2 && journal().find ("AudioControlRequestGet") != std::string::npos; }));
    picture ("status-bar-after-the-reads.png");

    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
}

namespace
{
/** The smallest rectangle round the pixels of a picture in `crop` whose colour is within
    `fuzz` (ImageMagick's, e.g. "12%") of `colour`, in the picture's coordinates. */
std::optional<zelk::test::WindowGeometry> boxOfColour (const std::string& picture, const std::string& colour, const std::string& fuzz,
                                                       const std::string& crop)
{
    int cropX = 0, cropY = 0;
    if (std::sscanf (crop.c_str(), "%*dx%*d+%d+%d", &cropX, &cropY) != 2)
        return std::nullopt;
    const auto area = zelk::test::runCommand ({ "convert", picture, "-crop", crop, "+repage", "-fuzz", fuzz, "-fill", "#010203", "-opaque",
                                                colour, "-fuzz", "0", "-fill", "#000000", "+opaque", "#010203", "-fill", "#ffffff",
                                                "-opaque", "#010203", "-format", "%@", "info:" });
    zelk::test::WindowGeometry found;
    if (area.status != 0 || std::sscanf (area.output.c_str(), "%dx%d+%d+%d", &found.width, &found.height, &found.x, &found.y) != 4
        || found.width <= 1 || found.height <= 1)
        return std::nullopt;
    found.x += cropX;
    found.y += cropY;
    return found;
}
} // namespace

// A warning's icon (a red triangle) lies inside the warning, clear of its light border: the
// framework's reached out over the border at the top left.
TEST_F (StartupMessagesDesktopGuiTest, AWarningsIconLiesInsideTheWarning)
{
    const auto home = std::filesystem::path (program.variable ("HOME"));
    std::ofstream (home / "notes") << "a file, not a folder\n";
    writeSettings ("DiagnosticLoggingEnabled=\"1\" DiagnosticLoggingDirectory=\"" + (home / "notes" / "logs").string()
                   + "\" ShowTrayIcon=\"0\" AutoFirmwareUpdate=\"0\" MainWindowState=\"100 100 960 620\"");
    ASSERT_TRUE (program.start (controlPanel()));
    const auto window = program.waitForWindow ("^Bench QEL$");
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }));
    picture ("warning-icon.png");

    const auto shot = (program.folder() / "warning-icon-check.png").string();
    ASSERT_EQ (zelk::test::runCommand ({ "import", "-window", window, shot }).status, 0);
    // The warning's light border in the middle of the window, and the triangle's red.
    const std::string middle ("500x240+230+190");
    const auto warning = boxOfColour (shot, "#eeeeee", "0%", middle);
    ASSERT_TRUE (warning.has_value());
    // Looked for round the warning's left part, where the framework's icon reached out of it.
    const auto left = "110x" + std::to_string (warning->height + 40) + "+" + std::to_string (warning->x - 20) + "+"
                      + std::to_string (warning->y - 20);
    const auto icon = boxOfColour (shot, "#701b0a", "12%", left);
    ASSERT_TRUE (icon.has_value()) << "no icon";
    EXPECT_GE (icon->x, warning->x + 4) << *icon << " in " << *warning;
    EXPECT_GE (icon->y, warning->y + 4) << *icon << " in " << *warning;
    EXPECT_LE (icon->x + icon->width, warning->x + warning->width - 4);
    EXPECT_LE (icon->y + icon->height, warning->y + warning->height - 4);

    ASSERT_TRUE (typeKeys ("Return"));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ! questionShowsIn (window); }));
    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
}
