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
