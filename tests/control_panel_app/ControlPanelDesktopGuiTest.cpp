// The real control panel on a desktop as a user's session has it: a window manager with its
// frames and close buttons, and a system tray host.
#include "ControlPanelProgramTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <sstream>

namespace
{
using zelk::test::GuiProgram;

class ControlPanelDesktopGuiTest : public zelk::test::ControlPanelDesktopProgramTest
{
protected:
    std::string start()
    {
        EXPECT_TRUE (program.start (controlPanel()));
        return program.waitForWindow ("^Bench QEL$");
    }

    /** Settings attributes that turn the program's log on, into the test's folder. */
    std::string logging() const
    {
        std::filesystem::create_directories (program.folder() / "logs");
        return " DiagnosticLoggingEnabled=\"1\" DiagnosticLoggingDirectory=\"" + (program.folder() / "logs").string() + "\"";
    }

    /** The program's own trace of how it placed its main windows, from its log. */
    std::string placeTrace() const
    {
        std::string lines;
        for (const auto& entry : std::filesystem::directory_iterator (program.folder() / "logs"))
        {
            std::istringstream text (zelk::test::readFile (entry.path()));
            for (std::string line; std::getline (text, line);)
                if (line.find ("Main window place: ") != std::string::npos)
                    lines += line + "\n";
        }
        return "the program's trace:\n" + lines;
    }

    bool mainWindowClosed()
    {
        return zelk::test::waitUntil ([&] { return program.findWindows ("^Bench QEL$").empty(); });
    }

    std::optional<zelk::test::WindowGeometry> geometryOf (const std::string& window)
    {
        // Read once the window manager has framed and placed the window.
        std::optional<zelk::test::WindowGeometry> geometry;
        zelk::test::waitUntil ([&] {
            const auto before = zelk::test::windowGeometry (window);
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            geometry = zelk::test::windowGeometry (window);
            return geometry.has_value() && geometry == before && zelk::test::frameWindow (window) != window;
        });
        return geometry;
    }

    /** Clicks the first or the last item of a pop-up menu (an item is some 26 pixels high) until
        the menu closes: the framework ignores a click that comes too soon after a menu opened,
        and a person then clicks again. */
    bool clickMenuItem (const std::string& menu, bool last)
    {
        const auto geometry = zelk::test::windowGeometry (menu);
        if (! geometry)
            return false;
        return program.clickInMenu (menu, geometry->width / 2, last ? geometry->height - 13 : 13);
    }
};
} // namespace

// The icon docks in the tray host; the close button leaves the program in the tray; a left
// click on the icon shows the main window again; its menu names the unit, whose item shows the
// main window, and "Exit" ends the program.
TEST_F (ControlPanelDesktopGuiTest, TheTrayIconDocksAndBringsTheMainWindowBack)
{
    writeSettings ("ShowTrayIcon=\"1\"");
    auto window = start();
    ASSERT_FALSE (window.empty());
    const auto icon = program.waitForTrayIcon();
    ASSERT_FALSE (icon.empty()) << "the tray icon did not dock";
    // At the icon's size (the tray host asks for it again when the window's hints change).
    EXPECT_TRUE (zelk::test::waitUntil ([&] {
        const auto docked = zelk::test::windowGeometry (icon);
        return docked && std::min (docked->width, docked->height) >= 16;
    })) << *zelk::test::windowGeometry (icon);

    ASSERT_TRUE (program.closeWithCloseButton (window));
    ASSERT_TRUE (mainWindowClosed());
    EXPECT_TRUE (program.isRunning());
    EXPECT_EQ (program.trayIconWindow(), icon);

    ASSERT_TRUE (GuiProgram::click (icon, 8, 8));
    window = program.waitForWindow ("^Bench QEL$");
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (GuiProgram::key (window, "ctrl+w"));
    ASSERT_TRUE (mainWindowClosed());

    auto menu = program.openMenu (icon, 8, 8, 3);
    ASSERT_FALSE (menu.empty());
    const auto picture = program.folder() / "tray-menu.png";
    GuiProgram::screenshot (picture.string());
    ASSERT_TRUE (clickMenuItem (menu, false));
    EXPECT_FALSE (program.waitForWindow ("^Bench QEL$").empty());

    menu = program.openMenu (icon, 8, 8, 3);
    ASSERT_FALSE (menu.empty());

    ASSERT_TRUE (clickMenuItem (menu, true));
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (15)), 0);
}

// With the icon in the tray host, a unit that is pulled closes the main window at once (after the
// messages about the failed reads) and the program stays in the tray, well past the wait for the
// unit's return.
TEST_F (ControlPanelDesktopGuiTest, AnUnpluggedUnitClosesTheWindowAndLeavesTheProgramInTheTray)
{
    program.setVariable ("ZELKQEL_DEVICE_LOSS_WAIT_MS", "500");
    writeSettings ("ShowTrayIcon=\"1\"");
    const auto window = start();
    ASSERT_FALSE (window.empty());
    const auto icon = program.waitForTrayIcon();
    ASSERT_FALSE (icon.empty());
    ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
    EXPECT_TRUE (closeMessagesUntil (window, [&] { return program.findWindows ("^Bench QEL$").empty(); }));
    EXPECT_FALSE (zelk::test::waitUntil ([&] { return ! program.isRunning(); }, std::chrono::milliseconds (1500)));
    EXPECT_EQ (program.trayIconWindow(), icon);
    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
}

// Closed to the tray, the program stays there when another program changes a control of its unit:
// it reads the unit again for its session, then asks it nothing while no window shows its panels
// (no meter, no QEL-C status), as after a fresh start.
TEST_F (ControlPanelDesktopGuiTest, InTheTrayAnOutsideChangeShowsNothingAndPollsNothing)
{
    writeSettings ("ShowTrayIcon=\"1\"");
    const auto window = start();
    ASSERT_FALSE (window.empty());
    ASSERT_FALSE (program.waitForTrayIcon().empty());
    ASSERT_TRUE (program.closeWithCloseButton (window));
    ASSERT_TRUE (mainWindowClosed());

    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    ASSERT_EQ (zelk::test::runCommand ({ binary ("zelkqel"), "mic", "--slot=1", "--input=1", "--gain=10" }).status, 0);
    // The QEL-C's registers read for the rebuilt session, up to its last one: after the unit's
    // own controls were read again (the end of a read that began before the change, while the
    // window was still open, comes before those).
    ASSERT_TRUE (zelk::test::waitUntil ([&] {
        const auto calls = journal();
        const auto rebuilt = calls.find ("unitId=0xa1 ");
        return rebuilt != std::string::npos && calls.find ("unitId=0xa4 selector=0x83 channel=12 ", rebuilt) != std::string::npos;
    },
                                        std::chrono::seconds (15)))
        << "the change was not taken";

    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    EXPECT_FALSE (zelk::test::waitUntil ([&] { return ! journal().empty(); }, std::chrono::seconds (3)))
        << "driver calls while hidden:\n"
        << journal();
    EXPECT_TRUE (program.findWindows ("^Bench QEL$").empty()) << "the main window came back";
    EXPECT_TRUE (program.isRunning());
}

// In the tray, every unit that arrives opens the main window: one plugged in beside the unit that
// is connected, and one plugged in again while the other stays. Another unit's unplugging opens
// nothing.
TEST_F (ControlPanelDesktopGuiTest, InTheTrayEveryUnitThatArrivesOpensTheWindowAlsoBesideAnother)
{
    writeSettings ("ShowTrayIcon=\"1\"");
    auto window = start();
    ASSERT_FALSE (window.empty());
    ASSERT_FALSE (program.waitForTrayIcon().empty());

    for (const auto* arrival : { "beside the connected unit", "plugged in again while the other stays" })
    {
        SCOPED_TRACE (arrival);
        ASSERT_TRUE (program.closeWithCloseButton (window));
        ASSERT_TRUE (mainWindowClosed());
        if (std::string (arrival).find ("again") != std::string::npos)
        {
            ASSERT_EQ (qelsim ({ "unplug", "1" }).status, 0);
            EXPECT_FALSE (zelk::test::waitUntil ([&] { return ! program.findWindows ("^Bench QEL$").empty(); }, std::chrono::seconds (3)))
                << "the other unit's unplugging opened the window";
            ASSERT_TRUE (mainWindowClosed());
        }
        ASSERT_EQ (qelsim ({ "plug", "qel-ah" }).status, 0);
        window = program.waitForWindow ("^Bench QEL$");
        ASSERT_FALSE (window.empty()) << "the window did not open";
    }
    picture ("window-for-second-unit.png");
}

// A minimised window stays minimised while a notice waits in it and another program changes the
// unit again and again (each change builds the unit panel anew): nothing brings it back but the
// user.
TEST_F (ControlPanelDesktopGuiTest, AMinimisedWindowWithANoticeStaysMinimisedThroughOutsideChanges)
{
    // Every read of the QEL-C's register 8 fails: the first read's notice stays open.
    ASSERT_EQ (qelsim ({ "fault", "AudioControlRequestGet", "unitId=0xa4", "selector=0x83", "channel=8" }).status, 0);
    const auto window = start();
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }, std::chrono::seconds (30))) << "no notice";

    const auto state = [&] { return zelk::test::runCommand ({ "xprop", "-id", window, "WM_STATE" }).output; };
    const auto minimised = [&] { return state().find ("Iconic") != std::string::npos; };
    ASSERT_TRUE (zelk::test::waitUntil ([&] {
        zelk::test::runCommand ({ "xdotool", "windowminimize", window });
        return zelk::test::waitUntil (minimised, std::chrono::seconds (2));
    })) << state();

    for (const auto* gain : { "--gain=10", "--gain=100", "--gain=1" })
    {
        ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
        ASSERT_EQ (zelk::test::runCommand ({ binary ("zelkqel"), "mic", "--slot=1", "--input=1", gain }).status, 0);
        // The unit read again for the new session, its panel built anew.
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return journal().find ("unitId=0xa1 ") != std::string::npos; }, std::chrono::seconds (15)));
        EXPECT_FALSE (zelk::test::waitUntil ([&] { return ! minimised(); }, std::chrono::seconds (2))) << "came back after " << gain;
        if (! minimised())
            break;
    }
    picture ("minimised.png");
}

// What was told or asked about a unit goes with it: a notice of the read that its unplugging
// ended, the notice of a read that failed before, and the firmware question of an outdated unit
// do not come back over the window of the unit plugged in next.
TEST_F (ControlPanelDesktopGuiTest, NoticesAndQuestionsAboutAUnitThatWentDoNotShowOverTheNext)
{
    struct Case
    {
        const char* name;
        const char* scenario;
        const char* title;
        std::vector<std::string> fault; // set before the start, or for the held read
        bool dialogShows;
    };
    const Case cases[] = {
        // The read that an outside change starts is held on register 6 (one the status poll does
        // not read) until the fault is cleared, after the unplugging: the read is still on it
        // when the unit goes.
        { "a read ended by the unplugging", "default", "^Bench QEL$", { "fault", "slow", "unitId=0xa4", "selector=0x83", "channel=6", "ms=60000" }, false },
        { "a failed read's notice", "default", "^Bench QEL$", { "fault", "AudioControlRequestGet", "unitId=0xa4", "selector=0x83", "channel=8" }, true },
        { "the interface firmware question", "outdated", "^Zelk QEL-CT$", {}, true },
    };
    const auto logs = program.folder() / "logs";
    for (const auto& each : cases)
    {
        SCOPED_TRACE (each.name);
        std::filesystem::remove_all (logs);
        std::filesystem::create_directories (logs);
        writeSettings ("ShowTrayIcon=\"1\" DiagnosticLoggingEnabled=\"1\" DiagnosticLoggingDirectory=\"" + logs.string() + "\"");
        ASSERT_EQ (qelsim ({ "reset" }).status, 0);
        ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
        ASSERT_EQ (qelsim ({ "plug", each.scenario }).status, 0);
        if (each.dialogShows && ! each.fault.empty())
        {
            ASSERT_EQ (qelsim (each.fault).status, 0);
        }
        ASSERT_TRUE (program.start (controlPanel()));
        auto window = program.waitForWindow (each.title);
        ASSERT_FALSE (window.empty());
        ASSERT_FALSE (program.waitForTrayIcon().empty());
        if (each.dialogShows)
        {
            ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }, std::chrono::seconds (30)));
        }
        else
        {
            // (A held answer holds the program too: the fault comes once its icon is docked and
            // its first read has ended.)
            const auto read = [&] (const char* reg) { return journal().find (std::string ("selector=0x83 ") + reg) != std::string::npos; };
            ASSERT_TRUE (zelk::test::waitUntil ([&] { return read ("channel=12 "); }, std::chrono::seconds (30)));
            ASSERT_EQ (qelsim (each.fault).status, 0);
            ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
            ASSERT_EQ (zelk::test::runCommand ({ binary ("zelkqel"), "mic", "--slot=1", "--input=1", "--gain=10" }).status, 0);
            ASSERT_TRUE (zelk::test::waitUntil ([&] { return read ("channel=4 "); }, std::chrono::seconds (30)));
        }

        ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
        ASSERT_EQ (qelsim ({ "fault", "clear" }).status, 0);
        ASSERT_TRUE (mainWindowClosed());
        ASSERT_EQ (qelsim ({ "plug", "default" }).status, 0);
        window = program.waitForWindow ("^Bench QEL$");
        ASSERT_FALSE (window.empty());
        EXPECT_FALSE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }, std::chrono::seconds (4)))
            << "a notice or question about the unit that went";
        picture (std::string ("next-unit-") + each.scenario + (each.dialogShows ? "-dialog" : "-read") + ".png");

        const auto log = [&] {
            std::string text;
            for (const auto& entry : std::filesystem::directory_iterator (logs))
                text += zelk::test::readFile (entry.path());
            return text;
        }();
        EXPECT_TRUE (log.find ("was withdrawn: the unit has gone") != std::string::npos || log.find ("has gone: ") != std::string::npos) << log;
        program.signal (SIGTERM);
        ASSERT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
    }
}

TEST_F (ControlPanelDesktopGuiTest, TheCloseButtonExitsWithoutATrayIcon)
{
    writeSettings ("ShowTrayIcon=\"0\"");
    const auto window = start();
    ASSERT_FALSE (window.empty());
    EXPECT_EQ (program.trayIconWindow(), "");
    ASSERT_TRUE (program.closeWithCloseButton (window));
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (15)), 0);
}

// A window comes back at the place and size it was left, under a window manager that frames it:
// after a new start and after the unit was unplugged and plugged in again.
TEST_F (ControlPanelDesktopGuiTest, TheWindowComesBackWhereItWasLeft)
{
    writeSettings ("ShowTrayIcon=\"1\"" + logging());
    auto window = start();
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (resizeUntilItHolds (window, 1200, 800));
    const auto left = geometryOf (window);
    ASSERT_TRUE (left.has_value());
    EXPECT_EQ (left->height, 800);

    // Once its icon shows, the program stays in the tray while the unit is away.
    ASSERT_FALSE (program.waitForTrayIcon().empty());
    ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
    ASSERT_TRUE (closeMessagesUntil (window, [&] { return program.findWindows ("^Bench QEL$").empty(); }));
    ASSERT_EQ (qelsim ({ "plug", "default" }).status, 0);
    window = program.waitForWindow ("^Bench QEL$");
    ASSERT_FALSE (window.empty());
    EXPECT_EQ (geometryOf (window), left) << "after the unit came back; " << placeTrace();

    program.signal (SIGTERM);
    ASSERT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
    window = start();
    ASSERT_FALSE (window.empty());
    EXPECT_EQ (geometryOf (window), left) << "after a new start; " << placeTrace();

    // The size hints hold the whole window, frame included, at the minimum of 400 x 150.
    ASSERT_EQ (zelk::test::runCommand ({ "xdotool", "windowsize", window, "100", "50" }).status, 0);
    // (The window manager may apply the size asked before the program, busy, puts the minimum back.)
    std::optional<zelk::test::WindowGeometry> frame;
    EXPECT_TRUE (zelk::test::waitUntil ([&] {
        frame = zelk::test::windowGeometry (zelk::test::frameWindow (window));
        return frame && frame->width == 400 && frame->height == 150;
    })) << (frame ? *frame : zelk::test::WindowGeometry {});
    ASSERT_TRUE (geometryOf (window).has_value());
    const auto smallest = geometryOf (window);
    ASSERT_TRUE (smallest.has_value());
    program.signal (SIGTERM);
    ASSERT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);

    // Left at the smallest size, it comes back at that size and place as well.
    window = start();
    ASSERT_FALSE (window.empty());
    EXPECT_EQ (geometryOf (window), smallest) << "at the smallest size; " << placeTrace();
    // The window manager holds it there: it is given the whole window's minimum less the frame.
    const auto minimum = "minimum size: " + std::to_string (smallest->width) + " by " + std::to_string (smallest->height);
    std::string hints;
    EXPECT_TRUE (zelk::test::waitUntil ([&] {
        hints = zelk::test::runCommand ({ "xprop", "-id", window, "WM_NORMAL_HINTS" }).output;
        return hints.find (minimum) != std::string::npos;
    })) << hints;
    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
}

// The user resized and moved the window; every second start, one after the other, opens the new
// main window at that size and place (each new window takes the place of the one it replaces).
TEST_F (ControlPanelDesktopGuiTest, EverySecondStartOpensTheWindowWhereTheUserLeftIt)
{
    writeSettings ("ShowTrayIcon=\"1\"" + logging());
    auto window = start();
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (geometryOf (window).has_value());
    ASSERT_TRUE (resizeUntilItHolds (window, 1100, 700));
    ASSERT_EQ (zelk::test::runCommand ({ "xdotool", "windowmove", window, "150", "120" }).status, 0);
    ASSERT_TRUE (zelk::test::waitUntil ([&] {
        const auto frame = zelk::test::windowGeometry (zelk::test::frameWindow (window));
        return frame && frame->x == 150;
    }));
    const auto left = geometryOf (window);
    ASSERT_TRUE (left.has_value());
    EXPECT_EQ (left->height, 700);

    for (int secondStart = 1; secondStart <= 4; ++secondStart)
    {
        window = startAgain (window);
        ASSERT_FALSE (window.empty()) << "second start " << secondStart;
        EXPECT_EQ (geometryOf (window), left) << "second start " << secondStart << "; " << placeTrace();
    }
    GuiProgram::screenshot ((program.folder() / "after-second-starts.png").string());
    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
}

// Minimised, the program is as hidden as in the tray: a module whose read failed is not read
// again (nor is anything polled) until the window comes back, which reads it at once.
TEST_F (ControlPanelDesktopGuiTest, MinimisedNothingIsReadAndTheWindowThatComesBackReadsAtOnce)
{
    writeSettings ("ShowTrayIcon=\"1\" AutoFirmwareUpdate=\"0\"");
    program.setVariable ("ZELKQEL_MODULE_READ_RETRY_MS", "300");
    program.setVariable ("ZELKQEL_COMBO_READ_PAUSE_MS", "0");
    ASSERT_EQ (qelsim ({ "fault", "AudioControlRequestGet", "unitId=0xa4", "selector=0x83", "channel=8" }).status, 0);
    const auto window = start();
    ASSERT_FALSE (window.empty());

    const auto moduleReads = [&] {
        const auto calls = journal();
        int reads = 0;
        for (auto at = calls.find ("unitId=0xa4 selector=0x83 channel=8 "); at != std::string::npos; at = calls.find ("unitId=0xa4 selector=0x83 channel=8 ", at + 1))
            ++reads;
        return reads;
    };
    // The read's failure is told once; then it is tried again and again while the window shows.
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    ASSERT_TRUE (closeMessagesUntil (window, [&] { return moduleReads() >= 2; })) << "the failed read was not tried again";

    ASSERT_EQ (zelk::test::runCommand ({ "xdotool", "windowminimize", "--sync", window }).status, 0);
    const auto quietFor = [&] (std::chrono::milliseconds span) {
        EXPECT_EQ (qelsim ({ "journal", "clear" }).status, 0);
        return ! zelk::test::waitUntil ([&] { return ! journal().empty(); }, span);
    };
    // A read on its way when the window went ends; then nothing more is asked.
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return quietFor (std::chrono::seconds (1)); }, std::chrono::seconds (20), [] {}));
    EXPECT_TRUE (quietFor (std::chrono::seconds (4))) << "driver calls while minimised:\n"
                                                      << journal();

    ASSERT_EQ (zelk::test::runCommand ({ "xdotool", "windowactivate", "--sync", window }).status, 0);
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return moduleReads() >= 1; }, std::chrono::seconds (5))) << "not read when the window came back";
    EXPECT_EQ (qelsim ({ "fault", "clear" }).status, 0);
    EXPECT_TRUE (program.isRunning());
}
