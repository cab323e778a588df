// The real control panel driven as a person would use it, on an X server of the test's own, with
// its own home, settings, runtime folder, broadcast folder and simulated unit.
#include "ControlPanelProgramTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <tuple>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
using zelk::test::readFile;

/** A control panel with its private folders; the test's own helper programs (qelsim, zelkqel,
    a second start) see the same folders. */
class ControlPanelGuiTest : public zelk::test::ControlPanelProgramTest
{
protected:
    void SetUp() override
    {
        ControlPanelProgramTest::SetUp();
        program.setVariable ("ZELKQEL_DEVICE_LOSS_WAIT_MS", "500");
    }

    std::string startWithDefaultUnit (const std::string& title = "^Bench QEL$")
    {
        EXPECT_EQ (qelsim ({ "reset" }).status, 0);
        EXPECT_TRUE (program.start (controlPanel()));
        return program.waitForWindow (title);
    }

    /** Answers the framework's file dialog: the file name into its "file:" box (Return there
        enters the folder), then its "Save"/"Open" button at the bottom right; true once the
        dialog has closed. Typing or a click that a busy program missed is made again while the
        dialog stays open, as a person would. */
    bool chooseFile (const std::string& dialog, const std::filesystem::path& file, bool overwrite = false)
    {
        const auto geometry = zelk::test::windowGeometry (dialog);
        if (dialog.empty() || ! geometry)
            return false;
        const int width = geometry->width, height = geometry->height;
        const auto closed = [&] { return ! zelk::test::windowGeometry (dialog).has_value(); };
        for (int attempt = 0; attempt < 3; ++attempt)
        {
            zelk::test::GuiProgram::click (dialog, width / 2, height - 64) && zelk::test::GuiProgram::key (dialog, "ctrl+a")
                && zelk::test::GuiProgram::type (dialog, file.string()) && zelk::test::GuiProgram::key (dialog, "Return")
                && zelk::test::GuiProgram::click (dialog, width - 55, height - 24);
            // A file that exists: the dialog asks first, inside itself; Return answers "Overwrite".
            if (overwrite)
                zelk::test::waitUntil (closed, std::chrono::seconds (10), [&] {
                    zelk::test::GuiProgram::key (dialog, "Return");
                    zelk::test::waitUntil (closed, std::chrono::seconds (3), [] { std::this_thread::sleep_for (std::chrono::milliseconds (100)); });
                });
            if (zelk::test::waitUntil (closed, std::chrono::seconds (10), [] { std::this_thread::sleep_for (std::chrono::milliseconds (100)); }))
                return true;
        }
        return false;
    }

    std::optional<int> exitStatusWithin (std::chrono::milliseconds limit) { return program.waitForExit (limit); }
};
} // namespace

TEST_F (ControlPanelGuiTest, StartsWithTheUnitAndEndsInOrderOnSIGTERM)
{
    const auto window = startWithDefaultUnit();
    ASSERT_FALSE (window.empty());
    EXPECT_EQ (zelk::test::GuiProgram::windowTitle (window), "Bench QEL");
    zelk::test::GuiProgram::screenshot ((program.folder() / "main-window.png").string());

    // Help > About QEL Control Panel opens the About dialog.
    const auto about = program.chooseFromMenuUntilWindow (window, 77, 10, { "Down", "Return" }, "^Zelk QEL$");
    ASSERT_FALSE (about.empty());
    // Captured once it has painted (a blank window's PNG is a few hundred bytes).
    const auto aboutPicture = program.folder() / "about.png";
    EXPECT_TRUE (zelk::test::waitUntil ([&] {
        return zelk::test::runCommand ({ "import", "-window", about, aboutPicture.string() }).status == 0
               && std::filesystem::file_size (aboutPicture) > 3000;
    }));
    if (const char* keep = std::getenv ("ZELK_KEEP_SCREENSHOTS"))
        for (const char* name : { "main-window.png", "about.png" })
            std::filesystem::copy_file (program.folder() / name, std::filesystem::path (keep) / name,
                                        std::filesystem::copy_options::overwrite_existing);

    program.signal (SIGTERM);
    EXPECT_EQ (exitStatusWithin (std::chrono::seconds (10)), 0);
    // The orderly quit saved the settings with the window's state.
    EXPECT_NE (readFile (settingsFile()).find ("MainWindowState"), std::string::npos);
}

// A request to end that comes while the program starts is an orderly quit too. The simulated
// driver's state lock, held by the test, stops the start at the program's first driver call
// (the first scan for units); the request comes while it waits there.
TEST_F (ControlPanelGuiTest, SIGTERMWhileStartingEndsInOrder)
{
    ASSERT_EQ (qelsim ({ "reset" }).status, 0);
    struct HeldLock
    {
        int fd;
        ~HeldLock() { ::close (fd); }
    } held { ::open ((std::filesystem::path (program.variable ("ZELKQEL_SIM_HOME")) / "state.lock").c_str(), O_RDWR | O_CLOEXEC) };
    ASSERT_GE (held.fd, 0);
    ASSERT_EQ (::flock (held.fd, LOCK_EX), 0);

    ASSERT_TRUE (program.start (controlPanel()));
    const std::regex waiting ("-> *FLOCK +ADVISORY +WRITE +" + std::to_string (program.processId()) + " ");
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return std::regex_search (readFile ("/proc/locks"), waiting); }, std::chrono::seconds (30)))
        << "the program waits for the lock";
    program.signal (SIGTERM);
    ASSERT_EQ (::flock (held.fd, LOCK_UN), 0);

    EXPECT_EQ (exitStatusWithin (std::chrono::seconds (30)), 0);
    EXPECT_NE (readFile (settingsFile()).find ("MainWindowState"), std::string::npos) << "the settings were saved";
}

TEST_F (ControlPanelGuiTest, StartsWithoutAUnitAndStaysOpen)
{
    ASSERT_EQ (qelsim ({ "reset" }).status, 0);
    ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
    ASSERT_TRUE (program.start (controlPanel()));
    const auto window = program.waitForWindow ("^Zelk QEL$");
    ASSERT_FALSE (window.empty());
    // The device-loss wait starts only with the session's next change: the program stays.
    std::this_thread::sleep_for (std::chrono::milliseconds (1000));
    EXPECT_TRUE (program.isRunning());

    // A unit plugged in now shows in a new window (ShowMainWindowOnDeviceArrival is on by
    // default, but a window is open: it is rebuilt in place and keeps its place).
    ASSERT_EQ (qelsim ({ "plug", "default" }).status, 0);
    EXPECT_FALSE (program.waitForWindow ("^Bench QEL$").empty());
    program.signal (SIGTERM);
    EXPECT_EQ (exitStatusWithin (std::chrono::seconds (10)), 0);
}

TEST_F (ControlPanelGuiTest, ASecondStartOpensANewMainWindowAndEnds)
{
    const auto first = startWithDefaultUnit();
    ASSERT_FALSE (first.empty());

    zelk::test::GuiProgram::screenshot ((program.folder() / "before.png").string());
    EXPECT_FALSE (startAgain (first).empty()) << "a new main window replaces the first";
    EXPECT_TRUE (program.isRunning());
}

// Options, "Revert": the question is open when the program is started again. It moves into the
// new main window, and Return there answers it ("Revert", then "Continue" for the next question):
// the unit is reverted.
TEST_F (ControlPanelGuiTest, AQuestionOpenAtASecondStartIsAnsweredInTheNewWindow)
{
    writeSettings ("SelectedTab=\"Options\"");
    const auto first = startWithDefaultUnit();
    ASSERT_FALSE (first.empty());

    // A click that the program missed is repeated.
    ASSERT_FALSE (questionShowsIn (first));
    ASSERT_TRUE (zelk::test::waitUntil (
        [&] {
            zelk::test::GuiProgram::click (first, 521, 98); // "Revert" in the Firmware row
            return zelk::test::waitUntil ([&] { return questionShowsIn (first); }, std::chrono::seconds (3));
        },
        std::chrono::seconds (30)))
        << "the question shows";

    const auto second = startAgain (first);
    ASSERT_FALSE (second.empty());
    zelk::test::GuiProgram::screenshot ((program.folder() / "question-after-second-start.png").string());
    // A slow machine builds the new window for many seconds before it takes the keys.
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return journal().find ("StartDfuRevertToFactoryImage") != std::string::npos; },
                                        std::chrono::seconds (60), [&] {
                                            zelk::test::GuiProgram::key (second, "Return");
                                            std::this_thread::sleep_for (std::chrono::milliseconds (300)); }));
}

TEST_F (ControlPanelGuiTest, ASecondStartWithExitEndsTheRunningOne)
{
    ASSERT_FALSE (startWithDefaultUnit().empty());
    const auto second = zelk::test::runCommand ({ controlPanel(), "exit" });
    EXPECT_EQ (second.status, 0);
    EXPECT_EQ (exitStatusWithin (std::chrono::seconds (10)), 0);
}

TEST_F (ControlPanelGuiTest, AGainChangeByTheCommandLineRebuildsTheWindow)
{
    ASSERT_FALSE (startWithDefaultUnit().empty());
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    const auto changed = zelk::test::runCommand ({ binary ("zelkqel"), "mic", "--slot=1", "--input=1", "--gain=10" });
    ASSERT_EQ (changed.status, 0) << changed.output;
    // The broadcast makes the control panel read the unit again, with the new gain.
    EXPECT_TRUE (zelk::test::waitUntil ([&] {
        return journalOf (program.processId()).find ("selector=0x82 channel=0 length=1 data=0a") != std::string::npos;
    }));
    EXPECT_FALSE (program.waitForWindow ("^Bench QEL$").empty());
    EXPECT_TRUE (program.isRunning());
}

// Every rebuild (an outside change, a plug) starts the QEL-C settings at their defaults until the
// module's registers have been read, about 2 s later; a save made meanwhile waits for that read.
TEST_F (ControlPanelGuiTest, ASaveRightAfterOutsideChangesOrAPlugHoldsTheUnitsValues)
{
    program.setVariable ("ZELKQEL_DEVICE_LOSS_WAIT_MS", "30000");
    auto window = startWithDefaultUnit();
    ASSERT_FALSE (window.empty());
    const auto zelkqel = [] (std::vector<std::string> arguments) {
        arguments.insert (arguments.begin(), binary ("zelkqel"));
        const auto result = zelk::test::runCommand (arguments);
        EXPECT_EQ (result.status, 0) << result.output;
    };
    const auto journalShows = [this] (const std::string& pattern) { return std::regex_search (journal(), std::regex (pattern)); };
    const auto saveWithCtrlS = [&] (const std::filesystem::path& file) {
        EXPECT_TRUE (zelk::test::GuiProgram::key (window, "ctrl+s"));
        EXPECT_TRUE (chooseFile (program.waitForWindow ("^Save settings$"), file));
        return zelk::test::waitUntil ([&] { return std::filesystem::exists (file); });
    };

    // The 5 V supply on at 2300 mV, read by the control panel; then five quick pairs of gain
    // changes, each a rebuild, and at once Ctrl+S.
    zelkqel ({ "combo", "--5vdc=on", "--variable-dc-mv=2300" });
    ASSERT_TRUE (zelk::test::waitUntil (
        [&] { return journalShows ("AudioControlRequestGet [^\\n]*unitId=0xa4 selector=0x83 channel=4 length=2 data=fc88"); }));
    for (int pair = 0; pair < 5; ++pair)
    {
        zelkqel ({ "mic", "--slot=1", "--input=1", "--gain=10" });
        zelkqel ({ "mic", "--slot=1", "--input=1", "--gain=1" });
    }
    const auto changed = std::filesystem::path (program.variable ("HOME")) / "changed.qelsession";
    ASSERT_TRUE (saveWithCtrlS (changed));
    const auto text = readFile (changed);
    EXPECT_NE (text.find ("DC5V_POWER_ENABLED=\"1\""), std::string::npos) << text;
    EXPECT_NE (text.find ("TARGET_MILLIVOLTS=\"2300\""), std::string::npos) << text;

    // The unit pulled and a fresh one (1200 mV, the 5 V supply off) plugged: saved at once.
    ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
    ASSERT_EQ (qelsim ({ "plug", "default" }).status, 0);
    window = program.waitForWindow ("^Bench QEL$");
    ASSERT_FALSE (window.empty());
    const auto plugged = std::filesystem::path (program.variable ("HOME")) / "plugged.qelsession";
    ASSERT_TRUE (saveWithCtrlS (plugged));
    const auto pluggedText = readFile (plugged);
    EXPECT_NE (pluggedText.find ("DC5V_POWER_ENABLED=\"0\""), std::string::npos) << pluggedText;
    EXPECT_NE (pluggedText.find ("TARGET_MILLIVOLTS=\"1200\""), std::string::npos) << pluggedText;

    program.signal (SIGTERM);
    EXPECT_EQ (exitStatusWithin (std::chrono::seconds (10)), 0);
}

TEST_F (ControlPanelGuiTest, AGainChosenInAnInputStripReachesTheUnitAndTheMetersMove)
{
    const auto window = startWithDefaultUnit();
    ASSERT_FALSE (window.empty());
    for (const auto& [direction, channel, level] : { std::tuple { "in", "0", "0.8" }, { "in", "1", "0.4" }, { "out", "0", "0.6" } })
        ASSERT_EQ (qelsim ({ "meter", "0", direction, channel, level, "0.3" }).status, 0);

    // The channels tab polls the meters on every beat: two captures a moment apart differ.
    const auto first = program.folder() / "channels-1.png", second = program.folder() / "channels-2.png";
    auto capture = [&] (const std::filesystem::path& file) {
        return zelk::test::runCommand ({ "import", "-window", window, file.string() }).status == 0;
    };
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return capture (first) && std::filesystem::file_size (first) > 20000; }));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return capture (second) && readFile (second) != readFile (first); }));
    if (const char* keep = std::getenv ("ZELK_KEEP_SCREENSHOTS"))
        for (const auto& file : { first, second })
            std::filesystem::copy_file (file, std::filesystem::path (keep) / file.filename(),
                                        std::filesystem::copy_options::overwrite_existing);

    // The gain box of the first microphone input ("MIC1", top of the right column; its place
    // follows from the skin's sizes and the width of the longest channel name), then "10x"
    // from its menu by keyboard.
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    const std::regex gainSet ("AudioControlRequestSet [^\\n]*unitId=0xa1 selector=0x82 channel=0 length=1 data=0a");
    auto gainReached = [&] { return std::regex_search (journalOf (program.processId()), gainSet); };
    auto pause = [] { std::this_thread::sleep_for (std::chrono::milliseconds (200)); };
    // A choice that a busy program missed is made again: the menu then opens on "10x" already.
    EXPECT_TRUE (zelk::test::waitUntil (
        [&] {
            return program.chooseFromMenu (window, 615, 109, { "Down", "Return" })
                   && zelk::test::waitUntil (gainReached, std::chrono::seconds (3), pause);
        },
        std::chrono::seconds (20), pause))
        << journalOf (program.processId());
    // The session's document changed: the title gains nothing while it has no file.
    EXPECT_FALSE (program.waitForWindow ("^Bench QEL$").empty());
}

// Reads of a unit that is pulled fail, and each failure is reported in a message inside the main
// window; until the user has closed the messages the program does not act on the lost unit. Then
// it waits for the unit and ends, keeping its settings: without a tray icon, and with one that no
// tray host shows (this server has none), which would leave nothing of the program on screen.
TEST_F (ControlPanelGuiTest, AnUnpluggedUnitEndsTheProgramUnlessATrayHostShowsItsIcon)
{
    for (const char* trayIcon : { "0", "1" })
    {
        SCOPED_TRACE (std::string ("ShowTrayIcon ") + trayIcon);
        writeSettings (std::string ("ShowTrayIcon=\"") + trayIcon + "\"");
        const auto window = startWithDefaultUnit();
        ASSERT_FALSE (window.empty());
        ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
        EXPECT_TRUE (closeMessagesUntil (window, [&] { return ! program.isRunning(); }));
        EXPECT_EQ (exitStatusWithin (std::chrono::seconds (5)), 0);
        EXPECT_NE (readFile (settingsFile()).find ("MainWindowState"), std::string::npos);
    }
}

// "Close main window" (Ctrl+W) with the tray icon on: the program stays only while a tray host
// shows the icon. Without one it ends at once with its settings; with the test's own tray host
// it stays, and when that host goes away the main window comes back, since nothing else of the
// program would show; closed again then, it ends.
TEST_F (ControlPanelGuiTest, ClosingTheMainWindowKeepsTheProgramOnlyWhileATrayHostShowsItsIcon)
{
    writeSettings ("ShowTrayIcon=\"1\"");
    auto window = startWithDefaultUnit();
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (zelk::test::GuiProgram::key (window, "ctrl+w"));
    EXPECT_EQ (exitStatusWithin (std::chrono::seconds (15)), 0) << "without a tray host";
    EXPECT_NE (readFile (settingsFile()).find ("MainWindowState"), std::string::npos);

    window = startWithDefaultUnit();
    ASSERT_FALSE (window.empty());
    zelk::test::GuiProgram tray;
    ASSERT_TRUE (tray.start ("/usr/bin/trayer", { "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24" }));
    ASSERT_FALSE (program.waitForTrayIcon().empty());
    ASSERT_TRUE (zelk::test::GuiProgram::key (window, "ctrl+w"));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return program.findWindows ("^Bench QEL$").empty(); }));
    EXPECT_FALSE (zelk::test::waitUntil ([&] { return ! program.isRunning(); }, std::chrono::milliseconds (1500)));

    EXPECT_EQ (tray.stop (std::chrono::seconds (5)), 128 + SIGTERM);
    window = program.waitForWindow ("^Bench QEL$");
    ASSERT_FALSE (window.empty()) << "the main window is back once the tray host is gone";
    zelk::test::GuiProgram::screenshot ((program.folder() / "back-without-tray-host.png").string());
    ASSERT_TRUE (zelk::test::GuiProgram::key (window, "ctrl+w"));
    EXPECT_EQ (exitStatusWithin (std::chrono::seconds (15)), 0);
}

// On a desktop whose window manager gives the window a close button but that has no system
// tray, the close button with the tray icon on ends the program ("Exit"), as without one.
TEST_F (ControlPanelGuiTest, TheCloseButtonEndsTheProgramOnADesktopWithoutATray)
{
    const auto owner = (zelk::test::sourceFolder() / "tests" / "gui" / "selection-owner.py").string();
    zelk::test::GuiProgram windowManager;
    ASSERT_TRUE (windowManager.start ("/usr/bin/openbox", { "--sm-disable" }));
    ASSERT_TRUE (zelk::test::waitUntil ([&] {
        const auto found = zelk::test::runCommand ({ owner, "WM_S0" });
        return found.status == 0 && found.output != "0\n" && ! found.output.empty();
    }));

    writeSettings ("ShowTrayIcon=\"1\"");
    const auto window = startWithDefaultUnit();
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (program.closeWithCloseButton (window));
    EXPECT_EQ (exitStatusWithin (std::chrono::seconds (15)), 0);
    EXPECT_NE (readFile (settingsFile()).find ("MainWindowState"), std::string::npos);
    windowManager.stop (std::chrono::seconds (5));
}

// Without a tray host nothing of the icon shows; a tray host started later takes it in, and so
// does a tray host started again after the first one ended (a desktop's panel that restarts).
// The hidden icon tells a tray host not to show it when taking it in: the program shows it once
// it has seen that it is docked, and only from then on does closing the main window keep it.
TEST_F (ControlPanelGuiTest, TheTrayIconDocksInATrayHostThatStartsLater)
{
    writeSettings ("ShowTrayIcon=\"1\"");
    const auto window = startWithDefaultUnit();
    ASSERT_FALSE (window.empty());
    EXPECT_EQ (program.findWindows (""), std::vector<std::string> { window }) << "only the main window shows";
    const auto all = program.allWindows();
    ASSERT_EQ (all.size(), 2u);
    const auto icon = all[0] == window ? all[1] : all[0];
    std::string embedInfo;
    const auto notToShow = [&] {
        embedInfo = zelk::test::runCommand ({ "xprop", "-id", icon, "_XEMBED_INFO" }).output;
        return embedInfo.find ("= 0x0, 0x0") != std::string::npos;
    };
    const auto toldNotToShow = [&] {
        return zelk::test::waitUntil (notToShow, std::chrono::seconds (10), [] { std::this_thread::sleep_for (std::chrono::milliseconds (100)); });
    };
    EXPECT_TRUE (toldNotToShow()) << embedInfo;
    const std::vector<std::string> options { "--edge", "top", "--align", "right", "--widthtype", "request", "--height", "24" };
    for (int start = 0; start < 2; ++start)
    {
        zelk::test::GuiProgram tray;
        ASSERT_TRUE (tray.start ("/usr/bin/trayer", options));
        EXPECT_EQ (program.waitForTrayIcon(), icon) << "start " << start;
        EXPECT_EQ (tray.stop (std::chrono::seconds (5)), 128 + SIGTERM);
        // The host hands the icon back to the root window, where it is hidden again.
        EXPECT_TRUE (zelk::test::waitUntil ([&] { return program.findWindows ("").size() == 1u; })) << "start " << start;
        EXPECT_TRUE (toldNotToShow()) << embedInfo << "start " << start;
    }
    program.signal (SIGTERM);
    EXPECT_EQ (exitStatusWithin (std::chrono::seconds (10)), 0);
}

// Without a window manager nothing holds the size hints: a saved size below the minimum, and a
// size set from outside below it, come back at the minimum. A state saved under a window manager
// brings the inside back where it was; without a frame, the whole minimum holds for it at once.
TEST_F (ControlPanelGuiTest, TheWindowKeepsItsMinimumSizeWithoutAWindowManager)
{
    writeSettings ("MainWindowState=\"100 100 200 128 frame 20 1 5 1\"");
    const auto window = startWithDefaultUnit();
    ASSERT_FALSE (window.empty());
    const zelk::test::WindowGeometry minimum { 100, 100, 400, 150 };
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return zelk::test::windowGeometry (window) == minimum; }))
        << zelk::test::windowGeometry (window).value_or (zelk::test::WindowGeometry {});

    ASSERT_EQ (zelk::test::runCommand ({ "xdotool", "windowsize", window, "500", "300" }).status, 0);
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return zelk::test::windowGeometry (window)->width == 500; }));
    ASSERT_EQ (zelk::test::runCommand ({ "xdotool", "windowsize", window, "200", "100" }).status, 0);
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return zelk::test::windowGeometry (window) == minimum; }))
        << *zelk::test::windowGeometry (window);

    program.signal (SIGTERM);
    EXPECT_EQ (exitStatusWithin (std::chrono::seconds (10)), 0);
    EXPECT_NE (readFile (settingsFile()).find ("MainWindowState=\"100 100 400 150\""), std::string::npos);
}

TEST_F (ControlPanelGuiTest, TheFileMenuSavesAndOpensASessionFile)
{
    const auto window = startWithDefaultUnit();
    ASSERT_FALSE (window.empty());
    const auto file = std::filesystem::path (program.variable ("HOME")) / "bench run.qelsession";

    // File > Save session file (the third enabled item with a unit), then the file name.
    ASSERT_TRUE (chooseFile (program.chooseFromMenuUntilWindow (window, 22, 10, { "Down", "Down", "Down", "Return" }, "^Save settings$"), file));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return std::filesystem::exists (file); }));
    EXPECT_NE (readFile (file).find ("ZelkQELSession"), std::string::npos);
    EXPECT_FALSE (program.waitForWindow ("^bench run - Bench QEL$").empty());

    // A new session has no file; File > Open a session file brings the saved one back.
    ASSERT_TRUE (zelk::test::GuiProgram::key (window, "ctrl+n"));
    EXPECT_FALSE (program.waitForWindow ("^Bench QEL$").empty());
    ASSERT_TRUE (chooseFile (program.chooseFromMenuUntilWindow (window, 22, 10, { "Down", "Down", "Return" }, "^Load settings$"), file));
    EXPECT_FALSE (program.waitForWindow ("^bench run - Bench QEL$").empty());

    // Save as, the name typed without extension: the file with the extension exists, and
    // "Overwrite" (Return) writes it again. The recent-files item is now the menu's third.
    const auto written = std::filesystem::last_write_time (file);
    ASSERT_TRUE (chooseFile (program.chooseFromMenuUntilWindow (window, 22, 10, { "Down", "Down", "Down", "Down", "Down", "Return" },
                                                                "^Save settings$"),
                             file.parent_path() / "bench run"));
    EXPECT_TRUE (closeMessagesUntil (window, [&] { return std::filesystem::last_write_time (file) != written; }));
    EXPECT_FALSE (std::filesystem::exists (file.parent_path() / "bench run"));

    program.signal (SIGTERM);
    EXPECT_EQ (exitStatusWithin (std::chrono::seconds (10)), 0);
    EXPECT_NE (readFile (settingsFile()).find ("bench run.qelsession"), std::string::npos) << "recent files";
}

// A session file opened onto a QEL-T that never gets ready (its state register cannot be read):
// its TDM values are not taken for the module's, a message says they were not applied, the
// module is read again, and the next save leaves it out rather than write them.
TEST_F (ControlPanelGuiTest, ASessionOpenedOntoAQELTThatNeverGetsReadyIsNotTakenForItsValues)
{
    program.setVariable ("ZELKQEL_TDM_READY_LIMIT_MS", "300");
    program.setVariable ("ZELKQEL_TDM_PAUSE_MS", "20");
    program.setVariable ("ZELKQEL_MODULE_READ_RETRY_MS", "500");
    writeSettings ("AutoFirmwareUpdate=\"0\"");
    const auto home = std::filesystem::path (program.variable ("HOME"));

    // The QEL-T scenario, ready at once, with registers 1 and 2 of its own.
    const char* source = std::getenv ("ZELK_SOURCE_DIR");
    ASSERT_NE (source, nullptr) << "ZELK_SOURCE_DIR must name the source folder (ctest sets it)";
    auto scenario = readFile (std::filesystem::path (source) / "simulated_driver/scenarios/qel-tb.json");
    for (const auto& [from, to] : { std::pair<std::string, std::string> { "\"readyDelayMs\": 1500", "\"readyDelayMs\": 0" },
                                    { "\"1\": \"0x020F\"", "\"1\": \"0x10BF\"" },
                                    { "\"2\": \"0x2000\"", "\"2\": \"0x1005\"" } })
    {
        const auto at = scenario.find (from);
        ASSERT_NE (at, std::string::npos) << from;
        scenario.replace (at, from.size(), to);
    }
    const auto unit = (program.folder() / "qel-t.json").string();
    std::ofstream (unit) << scenario;

    // A session file saved once the QEL-T was read, then changed to 64-bit frames.
    ASSERT_EQ (qelsim ({ "reset" }).status, 0);
    ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
    ASSERT_EQ (qelsim ({ "plug", unit }).status, 0);
    ASSERT_TRUE (program.start (controlPanel()));
    const auto window = program.waitForWindow ("QEL-TB");
    ASSERT_FALSE (window.empty());
    const std::regex fsyncRead ("AudioControlRequestGet [^\\n]*unitId=0xa4 selector=0x03 channel=2 length=2");
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return std::regex_search (journal(), fsyncRead); }));
    const auto file = home / "tdm.qelsession";
    ASSERT_TRUE (zelk::test::GuiProgram::key (window, "ctrl+s"));
    ASSERT_TRUE (chooseFile (program.waitForWindow ("^Save settings$"), file));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return std::filesystem::exists (file); }));
    auto text = readFile (file);
    const std::string frame = "BitsPerFrame=\"256\"";
    ASSERT_NE (text.find (frame), std::string::npos) << text;
    text.replace (text.find (frame), frame.size(), "BitsPerFrame=\"64\"");
    std::ofstream (file) << text;

    // From now on the module never reports itself ready.
    ASSERT_EQ (qelsim ({ "fault", "AudioControlRequestGet", "unitId=0xa4", "selector=0x03", "channel=208" }).status, 0);

    // File > Open a session file: the QEL-T part is not applied, and a message says so.
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    ASSERT_TRUE (chooseFile (program.chooseFromMenuUntilWindow (window, 22, 10, { "Down", "Down", "Return" }, "^Load settings$"), file));
    const bool told = zelk::test::waitUntil ([&] { return questionShowsIn (window); });
    picture ("tdm-session-not-applied.png");
    ASSERT_TRUE (told) << "the message that the QEL-T part was not applied";
    ASSERT_TRUE (closeMessagesUntil (window, [&] { return ! questionShowsIn (window); }));
    ASSERT_FALSE (std::regex_search (journal(), std::regex ("AudioControlRequestSet [^\\n]*unitId=0xa4 selector=0x03 "))) << journal();

    // The TDM tab (second in the tab bar; clicked again while a busy program missed the click),
    // greyed with the module's frame length, not the file's. The module is read again: at once
    // when its tab comes on screen, else by its retry, at most a minute apart, once no message
    // holds the unit's work (one that a busy program showed late, after the check above, is
    // closed). Save as (the fifth item, after the recent file) then leaves it out and writes
    // nothing to it.
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    const std::regex readyRead ("AudioControlRequestGet [^\\n]*unitId=0xa4 selector=0x03 channel=208");
    ASSERT_TRUE (zelk::test::waitUntil (
        [&] {
            if (questionShowsIn (window))
                zelk::test::GuiProgram::key (window, "Return");
            else
                zelk::test::GuiProgram::click (window, 100, 38);
            return zelk::test::waitUntil ([&] { return std::regex_search (journal(), readyRead); }, std::chrono::seconds (3));
        },
        std::chrono::seconds (70)));
    picture ("tdm-tab-not-applied.png");
    const auto again = home / "again.qelsession";
    ASSERT_TRUE (chooseFile (program.chooseFromMenuUntilWindow (window, 22, 10, { "Down", "Down", "Down", "Down", "Down", "Return" },
                                                                "^Save settings$"),
                             again));
    ASSERT_TRUE (closeMessagesUntil (window, [&] { return std::filesystem::exists (again) && ! questionShowsIn (window); }));
    const auto againText = readFile (again);
    EXPECT_EQ (againText.find ("<TDM"), std::string::npos) << againText;
    EXPECT_FALSE (std::regex_search (journal(), std::regex ("AudioControlRequestSet [^\\n]*unitId=0xa4 selector=0x03 "))) << journal();

    // That file is not the whole session: it stays changed, so the end of the session asks, and
    // "Discard changes" ends the program.
    EXPECT_EQ (zelk::test::GuiProgram::windowTitle (window).rfind ("again* - ", 0), 0u) << zelk::test::GuiProgram::windowTitle (window);
    program.signal (SIGTERM);
    const auto question = program.waitForWindow ("^Closing document...$");
    ASSERT_FALSE (question.empty()) << "the save question";
    ASSERT_TRUE (zelk::test::GuiProgram::key (question, "d"));
    EXPECT_EQ (exitStatusWithin (std::chrono::seconds (10)), 0);
}

// A named pipe that no program reads is refused at once: the window answers, and one message names
// the file and the reason.
TEST_F (ControlPanelGuiTest, SaveAsIntoAPipeWithoutReaderShowsOneMessageAndTheWindowAnswers)
{
    // On the options page, whose middle a message covers with a colour of its own.
    writeSettings ("SelectedTab=\"Options\"");
    const auto window = startWithDefaultUnit();
    ASSERT_FALSE (window.empty());
    ASSERT_FALSE (questionShowsIn (window));
    const auto home = std::filesystem::path (program.variable ("HOME"));
    const auto pipe = home / "bench pipe.qelsession";
    ASSERT_EQ (::mkfifo (pipe.c_str(), 0600), 0);
    const auto before = program.findWindows ("");

    // File > Save session file as... (the fourth item), the pipe's name, and "Overwrite".
    ASSERT_TRUE (chooseFile (program.chooseFromMenuUntilWindow (window, 22, 10, { "Down", "Down", "Down", "Down", "Return" }, "^Save settings$"),
                             pipe, true));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); })) << "the message shows in the main window";
    // Captured once the window has repainted where the dialog was (the pointer moved off the
    // menu, as a person's would): two captures alike.
    zelk::test::runCommand ({ "xdotool", "mousemove", "--window", window, "20", "400" });
    const auto picture = (program.folder() / "save-as-pipe.png").string(), previous = (program.folder() / "previous.png").string();
    EXPECT_TRUE (zelk::test::waitUntil ([&] {
        std::error_code none;
        std::filesystem::copy_file (picture, previous, std::filesystem::copy_options::overwrite_existing, none);
        return zelk::test::GuiProgram::screenshot (picture) && zelk::test::runCommand ({ "compare", "-metric", "AE", picture, previous, "null:" }).status == 0;
    }));
    if (const char* keep = std::getenv ("ZELK_KEEP_SCREENSHOTS"))
        std::filesystem::copy_file (program.folder() / "save-as-pipe.png", std::filesystem::path (keep) / "save-as-pipe.png",
                                    std::filesystem::copy_options::overwrite_existing);
    EXPECT_EQ (program.windowsNotIn (before), std::vector<std::string>()) << "no window of its own besides the one message";

    // The message closes with Return; the session stays untitled and the pipe stays a pipe.
    EXPECT_TRUE (closeMessagesUntil (window, [&] { return ! questionShowsIn (window); }));
    EXPECT_EQ (zelk::test::GuiProgram::windowTitle (window), "Bench QEL");
    struct stat info
    {};
    ASSERT_EQ (::lstat (pipe.c_str(), &info), 0);
    EXPECT_TRUE (S_ISFIFO (info.st_mode));
    for (const auto& entry : std::filesystem::directory_iterator (home))
        EXPECT_NE (entry.path().extension(), ".tmp") << "no temporary is left";

    program.signal (SIGTERM);
    EXPECT_EQ (exitStatusWithin (std::chrono::seconds (10)), 0);
}

// The settings are saved as the program quits: into a pipe that is there in place of the settings
// file, for a program that reads them, and never held up by a pipe that no program reads.
TEST_F (ControlPanelGuiTest, ASettingsFileLinkedToAPipeIsWrittenForItsReaderAndNeverHoldsUpTheQuit)
{
    const auto pipe = program.folder() / "settings-pipe";
    ASSERT_EQ (::mkfifo (pipe.c_str(), 0600), 0);
    std::filesystem::create_directories (settingsFile().parent_path());
    std::filesystem::create_symlink (pipe, settingsFile());

    for (const bool reader : { false, true })
    {
        ASSERT_FALSE (startWithDefaultUnit().empty());
        std::optional<std::future<std::string>> received;
        if (reader)
            received = zelk::test::readPipe (pipe.string());
        program.signal (SIGTERM);
        ASSERT_EQ (exitStatusWithin (std::chrono::seconds (10)), 0) << "with a reader: " << reader;
        if (received)
        {
            EXPECT_NE (received->get().find ("<PROPERTIES>"), std::string::npos);
        }
        EXPECT_TRUE (std::filesystem::is_symlink (settingsFile()));
        EXPECT_TRUE (std::filesystem::is_fifo (pipe));
    }
}

TEST_F (ControlPanelGuiTest, TheInstallerCleanUpClosesItByBroadcast)
{
    ASSERT_FALSE (startWithDefaultUnit().empty());
    // The signals of the later stages go only to children of the panel itself, that is to no
    // process: the panel must end by the broadcast alone, however long a sanitised build under
    // load takes to shut down (the stages' own pauses are fixed and would otherwise kill it).
    // The signal stages are tested with stand-in processes of their own.
    const auto cleanup = [&] {
        const zelk::test::ScopedEnvironmentVariable parent ("ZELKQEL_CLEANUP_PARENT_PID", std::to_string (program.processId()));
        return zelk::test::runCommand ({ binary ("ZelkQELInstallerCleanup") });
    }();
    EXPECT_EQ (cleanup.status, 0);
    EXPECT_EQ (cleanup.output, "");
    // Ended in order: the settings were saved as the objects went.
    const auto status = exitStatusWithin (std::chrono::seconds (30));
    ASSERT_TRUE (status.has_value());
    EXPECT_EQ (*status, 0);
    EXPECT_NE (readFile (settingsFile()).find ("MainWindowState"), std::string::npos);
}

// The installer clean-up with its own stages and pauses (broadcast, 500 ms, end-of-session
// request, 500 ms, end of the process) while a save waits for a QEL-T that is slow to become
// ready: the save is written at once from what has been read, the module left out and named in
// the log, and the settings are written with that file as the last session file, before the
// process is ended.
TEST_F (ControlPanelGuiTest, TheInstallerCleanUpWritesAWaitingSaveAndTheSettingsBeforeItEndsTheProgram)
{
    const auto logs = program.folder() / "logs";
    std::filesystem::create_directories (logs);
    writeSettings ("DiagnosticLoggingEnabled=\"1\" DiagnosticLoggingDirectory=\"" + logs.string() + "\"");
    const auto unit = program.folder() / "unit.json";
    std::ofstream (unit) << R"({ "name": "slow QEL-T", "firmwareRevision": "0x4837", "factoryRevision": "0x4830",
        "instanceId": "USB\\VID_2B5A&PID_0100\\QEL000030", "calibration": { "customName": "Bench QEL" },
        "slots": [ { "module": "QEL-C", "reported": 7, "actual": 7, "registers": { "0": "0x00C1" } },
                   { "module": "QEL-T", "reported": 6, "actual": 6, "readyDelayMs": 600000 } ],
        "tdmImage": { "version": "0x0228", "length": 20740 } })";
    ASSERT_EQ (qelsim ({ "reset" }).status, 0);
    ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
    ASSERT_EQ (qelsim ({ "plug", unit.string() }).status, 0);
    ASSERT_TRUE (program.start (controlPanel()));
    const auto window = program.waitForWindow ("^Bench QEL$");
    ASSERT_FALSE (window.empty());
    const auto logText = [&] {
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator (logs))
            text += readFile (entry.path());
        return text;
    };

    // Once the QEL-C has been read (its read comes first, then the QEL-T's waits for the module
    // to get ready), File > Save session file, into a new file: the save waits for the QEL-T.
    // Each read of the QEL-T gives up after its 3 s wait for the module, which ends the save's
    // wait: a busy machine may see the wait only after that, and the save is then made again
    // (the failed read's question closed with Escape, "Don't update"), until one is seen waiting.
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return journal().find ("selector=0x83 channel=208 ") != std::string::npos; }));
    const auto file = std::filesystem::path (program.variable ("HOME")) / "slow.qelsession";
    const auto waits = "Save of " + file.string() + " waits for the module reads";
    const auto timesWaited = [&] {
        const auto text = logText();
        int count = 0;
        for (auto at = text.find (waits); at != std::string::npos; at = text.find (waits, at + 1))
            ++count;
        return count;
    };
    ASSERT_TRUE (chooseFile (program.chooseFromMenuUntilWindow (window, 22, 10, { "Down", "Down", "Down", "Return" }, "^Save settings$"), file));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return timesWaited() == 1; })) << logText();
    for (int saves = 1; std::filesystem::exists (file); ++saves)
    {
        ASSERT_LT (saves, 5) << "each save was written before it was seen waiting\n"
                             << logText();
        std::filesystem::remove (file);
        // The document has the file now: Save session file writes it again, without a chooser.
        const auto savedAgain = [&] { return timesWaited() > saves; };
        ASSERT_TRUE (zelk::test::waitUntil (savedAgain, std::chrono::seconds (60), [&] {
            if (questionShowsIn (window))
                zelk::test::GuiProgram::key (window, "Escape");
            else
                program.chooseFromMenuUntil (window, 22, 10, { "Down", "Down", "Down", "Return" }, savedAgain);
        })) << logText();
    }

    // The clean-up's signals reach the children of this test, that is the program.
    const zelk::test::ScopedEnvironmentVariable parent ("ZELKQEL_CLEANUP_PARENT_PID", std::to_string (::getpid()));
    const auto cleanup = zelk::test::runCommand ({ binary ("ZelkQELInstallerCleanup") });
    EXPECT_EQ (cleanup.status, 0);
    EXPECT_EQ (cleanup.output, "");
    ASSERT_TRUE (program.waitForExit (std::chrono::seconds (10)).has_value());

    const auto saved = readFile (file);
    EXPECT_NE (saved.find ("<ZelkQELSession"), std::string::npos) << saved;
    EXPECT_NE (saved.find ("ComboModule"), std::string::npos) << "the module that was read";
    EXPECT_EQ (saved.find ("<TDM"), std::string::npos) << "the module whose read had not ended";
    const auto log = logText();
    EXPECT_NE (log.find ("Saved '" + file.string() + "' without the settings of the module in the Outer slot"), std::string::npos) << log;
    EXPECT_EQ (log.find ("Center slot"), std::string::npos) << log;
    const auto settings = readFile (settingsFile());
    EXPECT_NE (settings.find (file.string()), std::string::npos) << "the last session file: " << settings;
}

// A session file opened onto a QEL-C without firmware: its QEL-C settings are not applied, the
// title says the session is changed, and Ctrl+S keeps them in the file instead of erasing them.
// On a QEL-C that runs, a switch changed on its tab marks the session changed as well.
TEST_F (ControlPanelGuiTest, ASessionKeepsWhatTheFileHoldsForAnUnreadQELCAndEveryChangeOnTheTabMarksIt)
{
    writeSettings ("SelectedTab=\"QEL-C\" AutoFirmwareUpdate=\"0\"");
    const char* source = std::getenv ("ZELK_SOURCE_DIR");
    ASSERT_NE (source, nullptr) << "ZELK_SOURCE_DIR must name the source folder (ctest sets it)";
    auto scenario = readFile (std::filesystem::path (source) / "simulated_driver/scenarios/default.json");
    const std::string version = "\"0\": \"0x00C1\"";
    ASSERT_NE (scenario.find (version), std::string::npos);
    scenario.replace (scenario.find (version), version.size(), "\"0\": \"0xFFFF\"");
    const auto unit = (program.folder() / "no-firmware.json").string();
    std::ofstream (unit) << scenario;
    ASSERT_EQ (qelsim ({ "reset" }).status, 0);
    ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
    ASSERT_EQ (qelsim ({ "plug", unit }).status, 0);
    program.setVariable ("ZELKQEL_MODULE_READ_RETRY_MS", "200");
    program.setVariable ("ZELKQEL_NO_FIRMWARE_HOLD_MS", "0");
    ASSERT_TRUE (program.start (controlPanel()));
    auto window = program.waitForWindow ("^Bench QEL$");
    ASSERT_FALSE (window.empty());

    // The QEL-C says at its reads that it has no firmware, then is read less and less often.
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return journal().find ("selector=0x83 channel=12 ") != std::string::npos; }))
        << "the start-up read of the QEL-C";
    ASSERT_TRUE (zelk::test::waitUntil (
        [&] {
            return qelsim ({ "journal", "clear" }).status == 0
                   && ! zelk::test::waitUntil ([&] { return journal().find ("selector=0x83") != std::string::npos; },
                                               std::chrono::seconds (2));
        },
        std::chrono::seconds (60)))
        << journal();

    // The file holds the QEL-C at 3300 mV.
    const auto file = std::filesystem::path (program.variable ("HOME")) / "bench.qelsession";
    std::ofstream (file) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\r\n\r\n"
                         << "<ZelkQELSession QELModel=\"QEL-AC\" SampleRate=\"48000\" ASIOBufferSize=\"512\" WASAPIEnabled=\"1\" "
                            "ClockSource=\"1\">\r\n  <Inputs/>\r\n  <Outputs/>\r\n  <Modules>\r\n    <Module/>\r\n"
                         << "    <ComboModule AUX_OUTPUT=\"255\" VARIABLE_DC_POWER_ENABLED=\"0\" TARGET_MILLIVOLTS=\"3300\" "
                            "DC5V_POWER_ENABLED=\"0\" DC_CURRENT_RANGE=\"0\" OVER_CURRENT_THRESHOLD_AMPERES=\"0.000255\"/>\r\n"
                         << "  </Modules>\r\n</ZelkQELSession>\r\n";

    // File > Open a session file: the notice that the QEL-C settings were not applied, and "*".
    ASSERT_TRUE (chooseFile (program.chooseFromMenuUntilWindow (window, 22, 10, { "Down", "Down", "Return" }, "^Load settings$"), file));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); })) << "the notice of the open";
    picture ("qel-c-session-not-applied.png");
    ASSERT_TRUE (closeMessagesUntil (window, [&] { return ! questionShowsIn (window); }));
    EXPECT_FALSE (program.waitForWindow ("^bench\\* - Bench QEL$").empty());

    // Ctrl+S: the file keeps its QEL-C settings; its notice, closed, leaves the session saved.
    ASSERT_TRUE (zelk::test::GuiProgram::key (window, "ctrl+s"));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); })) << "the notice of the save";
    picture ("qel-c-session-kept.png");
    ASSERT_TRUE (closeMessagesUntil (window, [&] { return ! questionShowsIn (window); }));
    EXPECT_NE (readFile (file).find ("TARGET_MILLIVOLTS=\"3300\""), std::string::npos) << readFile (file);
    EXPECT_FALSE (program.waitForWindow ("^bench - Bench QEL$").empty());

    // The QEL-C with firmware (a new start): "DC 5V power: Enabled" clicked on its tab writes the
    // module and marks the session changed.
    program.signal (SIGTERM);
    ASSERT_TRUE (exitStatusWithin (std::chrono::seconds (10)).has_value());
    ASSERT_EQ (qelsim ({ "reset" }).status, 0);
    writeSettings ("SelectedTab=\"QEL-C\" AutoFirmwareUpdate=\"0\"");
    ASSERT_TRUE (program.start (controlPanel()));
    window = program.waitForWindow ("^Bench QEL$");
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (chooseFile (program.chooseFromMenuUntilWindow (window, 22, 10, { "Down", "Down", "Return" }, "^Load settings$"), file));
    window = program.waitForWindow ("^bench - Bench QEL$");
    ASSERT_FALSE (window.empty());
    constexpr int dc5vToggleX = 1 + 172, dc5vToggleY = 54 + 95; // its tick box on the tab
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    const std::regex written ("AudioControlRequestSet [^\\n]*selector=0x83 channel=4 ");
    ASSERT_TRUE (zelk::test::waitUntil (
        [&] { return std::regex_search (journal(), written); }, std::chrono::seconds (30),
        [&] {
            zelk::test::GuiProgram::click (window, dc5vToggleX, dc5vToggleY);
            zelk::test::waitUntil ([&] { return std::regex_search (journal(), written); }, std::chrono::seconds (3));
        }))
        << journal();
    EXPECT_FALSE (program.waitForWindow ("^bench\\* - Bench QEL$").empty());
}

// The unit chosen in the unit box is the same unit when it is plugged back: while it is gone the
// window shows the other unit, without the box; once it is back, the window and the box show it
// again.
TEST_F (ControlPanelGuiTest, TheUnitChosenInTheUnitBoxIsShownAgainWhenPluggedBack)
{
    ASSERT_EQ (qelsim ({ "reset" }).status, 0);
    ASSERT_EQ (qelsim ({ "plug", "qel-tb" }).status, 0); // beside the default unit, listed second
    writeSettings ("ShowTrayIcon=\"0\" AutoFirmwareUpdate=\"0\" MainWindowState=\"100 100 960 620\"");
    ASSERT_TRUE (program.start (controlPanel()));
    auto window = program.waitForWindow ("^Bench QEL$");
    ASSERT_FALSE (window.empty());
    // The unit box right of the tab buttons, painted with its white text while several units are listed.
    const auto unitBoxShows = [&] { return colourArea (window, "#FFFFFF", "300x30+600+24").has_value(); };

    // Its list's last item is the second unit.
    const auto list = program.openMenu (window, 750, 39);
    ASSERT_FALSE (list.empty());
    const auto listSize = zelk::test::windowGeometry (list);
    ASSERT_TRUE (listSize.has_value());
    ASSERT_TRUE (program.clickInMenu (list, listSize->width / 2, listSize->height - 13));
    ASSERT_FALSE ((window = program.waitForWindow ("QEL-TB")).empty());

    ASSERT_EQ (qelsim ({ "unplug", "QEL000010" }).status, 0);
    ASSERT_FALSE ((window = program.waitForWindow ("^Bench QEL$")).empty());
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ! unitBoxShows(); }));
    picture ("chosen-unit-gone.png");

    ASSERT_EQ (qelsim ({ "plug", "qel-tb" }).status, 0);
    ASSERT_FALSE ((window = program.waitForWindow ("QEL-TB")).empty()) << "the unit plugged back is not selected again";
    EXPECT_TRUE (zelk::test::waitUntil (unitBoxShows));
    picture ("chosen-unit-back.png");

    program.signal (SIGTERM);
    EXPECT_EQ (exitStatusWithin (std::chrono::seconds (10)), 0);
}
