// Rules of the control panel that need no window: the device-loss wait on an injected clock,
// the quit rule for broadcasts, the command table and its activity rules, the recent-files
// setting and the window title.
#include "Commander.h"
#include "DeviceLossWatch.h"
#include "MainMenu.h"
#include "MainWindow.h"
#include "QELControlPanelApplication.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
// Stands in for the wall clock so that each test sets the time by hand instead of waiting.
struct FakeClock
{
    // Time in milliseconds. It starts well above zero, and each test moves it forward by adding to
    // it.
    double now = 5000.0;
    DeviceLossWatch::Clock function()
    {
        // The lambda keeps `this`, not a copy of `now`. Each call therefore reads the value the
        // test last set, and the FakeClock must outlive any watch that holds this function.
        return [this] { return now; };
    }
};
} // namespace

// Each row gives the flags passed to sessionChanged (unit connected, task running, tray icon
// shown) and the reaction expected. Only "no unit, no task, no tray" starts the wait.
TEST (DeviceLossWatch, ReactionsToASessionChange)
{
    using R = DeviceLossWatch::Reaction;
    struct Row
    {
        bool connected, taskRunning, tray;
        R expected;
    } rows[] = {
        { true, false, false, R::showMainWindowIfWanted },
        { true, true, true, R::showMainWindowIfWanted },
        { false, true, false, R::nothing },
        { false, true, true, R::nothing },
        { false, false, true, R::closeMainWindow },
        { false, false, false, R::startWaiting },
    };
    for (const auto& row : rows)
    {
        // A fresh clock and watch for each row, so no row inherits a wait started by an earlier
        // one.
        FakeClock clock;
        DeviceLossWatch watch (10000, clock.function());
        // The three flags are streamed so that a failure names its row.
        EXPECT_EQ (watch.sessionChanged (row.connected, row.taskRunning, row.tray), row.expected)
            << row.connected << row.taskRunning << row.tray;
        // The watch is waiting exactly when the reaction was startWaiting.
        EXPECT_EQ (watch.isWaiting(), row.expected == R::startWaiting);
    }
}

// Only a unit that arrives asks for the main window, where none was or beside another (the
// device list's count of arrivals moved on): a change of a unit that stays connected (a control
// changed by another program, another unit unplugged) leaves a window closed to the tray closed.
TEST (DeviceLossWatch, OnlyAnArrivalShowsTheMainWindow)
{
    using R = DeviceLossWatch::Reaction;
    FakeClock clock;
    DeviceLossWatch watch (10000, clock.function());
    // Starts watching with a unit connected and an arrival count of 1. Later calls pass the
    // current count, and a rise in it marks an arrival.
    watch.startWatching (true, 1);
    EXPECT_EQ (watch.sessionChanged (true, false, true, 1), R::nothing);
    // With the tray icon shown, losing the last unit closes the window instead of starting the
    // quit wait.
    EXPECT_EQ (watch.sessionChanged (false, false, true, 1), R::closeMainWindow);
    EXPECT_EQ (watch.sessionChanged (true, false, true, 2), R::showMainWindowIfWanted);
    // The same count a second time is no new arrival.
    EXPECT_EQ (watch.sessionChanged (true, false, true, 2), R::nothing);
    // Gone while a task ran, then back with the same count (a list emptied for a download):
    // an arrival too.
    EXPECT_EQ (watch.sessionChanged (false, true, true, 2), R::nothing);
    // The count is still 2, yet the unit was gone, so its return counts as an arrival.
    EXPECT_EQ (watch.sessionChanged (true, false, true, 2), R::showMainWindowIfWanted);
    // A second unit beside the first, and one plugged in again while another stays: each an
    // arrival, however many changes came between; the unplug between them is none.
    EXPECT_EQ (watch.sessionChanged (true, false, true, 3), R::showMainWindowIfWanted);
    EXPECT_EQ (watch.sessionChanged (true, false, true, 3), R::nothing);
    // A jump from 3 to 5 is still one arrival and one request for the window.
    EXPECT_EQ (watch.sessionChanged (true, false, true, 5), R::showMainWindowIfWanted);
}

TEST (DeviceLossWatch, QuitsAtTheFirstTickAtOrAfterTheDeadline)
{
    using T = DeviceLossWatch::Tick;
    FakeClock clock;
    DeviceLossWatch watch (10000, clock.function());
    // Before any session change there is no wait, so a tick reports idle.
    EXPECT_EQ (watch.tick (false), T::idle);

    // Starts the wait at 5000 with a 10000 ms limit, so the deadline is 15000.
    watch.sessionChanged (false, false, false);
    // The time is now 14999.9, just short of the deadline.
    clock.now += 9999.9;
    EXPECT_EQ (watch.tick (false), T::keepWaiting);
    // A change that finds a unit or a running task leaves the deadline as it is.
    watch.sessionChanged (true, false, false);
    watch.sessionChanged (false, true, false);
    // The time reaches 15000, so the first tick at or after the deadline quits.
    clock.now += 0.1;
    EXPECT_EQ (watch.tick (false), T::deadlinePassed);
    EXPECT_FALSE (watch.isWaiting());
    // Once the deadline has passed, the wait is over and later ticks are idle again.
    EXPECT_EQ (watch.tick (false), T::idle);
}

TEST (DeviceLossWatch, AReturningUnitOrANewChangeEndsOrRestartsTheWait)
{
    using T = DeviceLossWatch::Tick;
    FakeClock clock;
    DeviceLossWatch watch (10000, clock.function());
    watch.sessionChanged (false, false, false);
    clock.now += 5000;
    // A tick told that a unit is present ends the wait before its deadline.
    EXPECT_EQ (watch.tick (true), T::unitReturned);
    EXPECT_FALSE (watch.isWaiting());

    // A new wait starts at 10000, with its deadline at 20000.
    watch.sessionChanged (false, false, false);
    clock.now += 8000;
    // At 18000 a further change restarts the wait, which moves the deadline to 28000.
    watch.sessionChanged (false, false, false); // restarts with a new deadline
    clock.now += 8000;
    // At 26000 the old deadline of 20000 has passed but the new one has not, so the wait goes on.
    EXPECT_EQ (watch.tick (false), T::keepWaiting);
    clock.now += 2000;
    // The time reaches 28000, the restarted deadline.
    EXPECT_EQ (watch.tick (false), T::deadlinePassed);
}

TEST (DeviceLossWatch, TheTestSeamOnlyShortensTheWait)
{
    const char* name = "ZELKQEL_DEVICE_LOSS_WAIT_MS";
    // Only whole numbers from 0 up to the default of 10000 are taken. Larger, negative, partly
    // numeric or blank text falls back to 10000, so the variable can shorten the wait but never
    // lengthen it.
    const std::pair<const char*, int> rows[] = { { "300", 300 }, { "0", 0 }, { "20000", 10000 }, { "-5", 10000 }, { "12abc", 10000 }, { "", 10000 }, { "99999999", 10000 } };
    for (const auto& [text, expected] : rows)
    {
        ::setenv (name, text, 1);
        // setenv and unsetenv are POSIX calls, so this test builds only where they exist.
        EXPECT_EQ (DeviceLossWatch::waitFromEnvironment(), expected) << text;
    }
    ::unsetenv (name);
    // With the variable unset, the default of 10000 is used.
    EXPECT_EQ (DeviceLossWatch::waitFromEnvironment(), 10000);
}

TEST (QuitRule, BroadcastTable)
{
    // The table is checked against the real application name, which the messages begin with.
    const juce::String name = QELControlPanelApplication::applicationName;
    // The application name must match exactly, including case, followed by a space and a command
    // word, or by a slash and an argument. The word's case matters as the rows show: "QUIT" quits
    // but "SHUTDOWN" does not. A session file after the slash does not quit.
    const std::pair<const char*, bool> rows[] = {
        { "Zelk QEL Control Panel exit", true },
        { "Zelk QEL Control Panel QUIT", true },
        { "Zelk QEL Control Panel shutdown", true },
        { "Zelk QEL Control Panel SHUTDOWN", false },
        { "zelk qel control panel exit", false },
        { "exit", false },
        { "Zelk QEL control change", false },
        { "Zelk QEL Control Panel/", false },
        { "Zelk QEL Control Panel/--Exit", true },
        { "Zelk QEL Control Panel/some file.qelsession", false },
    };
    for (const auto& [message, quits] : rows)
        EXPECT_EQ (QELControlPanelApplication::meetsQuitRule (name, message), quits) << message;
    // With an empty name, the rule still quits on "please quit" and ignores "hello".
    EXPECT_TRUE (QELControlPanelApplication::meetsQuitRule ({}, "please quit"));
    EXPECT_FALSE (QELControlPanelApplication::meetsQuitRule ({}, "hello"));
}

TEST (Commands, TableOfNamesCategoriesAndKeys)
{
    struct Row
    {
        int id;
        const char* name;
        const char* description;
        const char* category;
        int key;
    } rows[] = {
        { 1, "New session", "Create a new session", "File", 'N' },
        { 2, "Open a session file", "Open a session", "File", 'O' },
        { 3, "Save session file", "Save the current session", "File", 'S' },
        { 4, "Save session file as...", "Save the current session with a different file name...", "File", 0 },
        { 5, "Clear menu", "Clear list of most recent files", "File", 0 },
        { 6, "Exit", "Save the current session and exit", "File", 0 },
        { 7, "Update module settings", "Update the settings for this module", "Module", 0 },
        { 8, "Update module settings", "Update the settings for this module", "Module", 0 },
        { 9, "Update module firmware", "Update the firmware for this module", "Module", 0 },
        { 10, "Update module firmware", "Update the firmware for this module", "Module", 0 },
        { 11, "Download firmware", "Download QEL firmware", "Firmware", 0 },
        { 12, "Revert firmware", "Revert QEL firmware to factory image", "Firmware", 0 },
        { 13, "Show main window", "Show the main window", "Window", 0 },
        { 14, "Close main window", "Close the main window", "Window", 0 },
        { 15, "About QEL Control Panel", "About QEL Control Panel", "Help", 0 },
    };
    for (const auto& row : rows)
    {
        // The info is created with its id; describeCommand fills in the rest and returns whether
        // the id is known.
        juce::ApplicationCommandInfo info (row.id);
        ASSERT_TRUE (Commander::describeCommand (row.id, info)) << row.id;
        EXPECT_EQ (info.shortName, row.name);
        EXPECT_EQ (info.description, row.description);
        EXPECT_EQ (info.categoryName, row.category);
        if (row.key == 0)
            EXPECT_TRUE (info.defaultKeypresses.isEmpty()) << row.id;
        else
        {
            ASSERT_EQ (info.defaultKeypresses.size(), 1);
            // A key in the table means that letter with the platform's command modifier, and it is
            // the only default keypress.
            EXPECT_EQ (info.defaultKeypresses[0], juce::KeyPress (row.key, juce::ModifierKeys::commandModifier, 0));
        }
    }
    // Ids outside 1 to 15, zero and negatives included, are not described.
    for (int id : { 0, 16, -1 })
    {
        juce::ApplicationCommandInfo info (id);
        EXPECT_FALSE (Commander::describeCommand (id, info));
    }
}

TEST (Commands, ActivityRules)
{
    using C = Commander::Conditions;
    // A default-constructed Conditions. The others below are copies of `connected` with one field
    // changed.
    C none;
    C connected;
    connected.unitConnected = connected.hasDocument = connected.unitSelected = true;
    connected.firmwareRevision = 0x4820;
    C noDocument = connected;
    noDocument.hasDocument = false;
    C tdmRead = connected;
    // Marks only the second readable module. Command 8 turns on while command 7 stays off.
    tdmRead.moduleSettingsReadable[1] = true;
    C bluetooth = connected;
    // Marks only the first updatable module. Command 9 turns on while command 10 stays off.
    bluetooth.moduleFirmwareUpdatable[0] = true;
    C oldUnit = connected;
    // With a firmware revision of 79, commands 11 and 12 are off, while 0x4820 keeps them on.
    oldUnit.firmwareRevision = 79;

    // New, Open, Save and Save as need a connected, selected unit and a document.
    for (int id = 1; id <= 4; ++id)
    {
        EXPECT_FALSE (Commander::isCommandActive (id, none)) << id;
        EXPECT_TRUE (Commander::isCommandActive (id, connected)) << id;
        EXPECT_FALSE (Commander::isCommandActive (id, noDocument)) << id;
    }
    // These commands are active under any conditions, even the default ones.
    for (int id : { 5, 6, 13, 14, 15 })
        EXPECT_TRUE (Commander::isCommandActive (id, none)) << id;

    EXPECT_FALSE (Commander::isCommandActive (7, connected));
    EXPECT_FALSE (Commander::isCommandActive (7, tdmRead));
    EXPECT_TRUE (Commander::isCommandActive (8, tdmRead));
    EXPECT_TRUE (Commander::isCommandActive (9, bluetooth));
    EXPECT_FALSE (Commander::isCommandActive (10, bluetooth));
    for (int id : { 11, 12 })
    {
        EXPECT_TRUE (Commander::isCommandActive (id, connected)) << id;
        EXPECT_FALSE (Commander::isCommandActive (id, oldUnit)) << id;
        EXPECT_FALSE (Commander::isCommandActive (id, none)) << id;
    }
}

TEST (RecentFiles, SettingTextRoundTrip)
{
    juce::RecentlyOpenedFilesList list;
    // Caps the list at the same maximum that Commander uses, which the next assertion shows to be
    // ten.
    list.setMaxNumberOfItems (Commander::maximumRecentFiles);
    juce::StringArray lines;
    for (int i = 0; i < 12; ++i)
        lines.add ("/sessions/file" + juce::String (i) + ".qelsession");
    // Lines joined with CRLF are restored as separate paths, in order. Of twelve, file10 and
    // file11 are dropped.
    Commander::restoreRecentFiles (list, lines.joinIntoString ("\r\n"));
    ASSERT_EQ (list.getNumFiles(), 10);
    EXPECT_EQ (list.getFile (0).getFullPathName(), "/sessions/file0.qelsession");
    EXPECT_EQ (list.getFile (9).getFullPathName(), "/sessions/file9.qelsession");

    // Adding a file already listed moves it to the top without a duplicate.
    list.addFile (juce::File ("/sessions/file4.qelsession"));
    EXPECT_EQ (list.getNumFiles(), 10);
    EXPECT_EQ (list.getFile (0).getFullPathName(), "/sessions/file4.qelsession");
    EXPECT_EQ (Commander::recentFilesText (list).upToFirstOccurrenceOf ("\n", false, false), "/sessions/file4.qelsession");
    // Paths are joined with newlines and no trailing newline.
    EXPECT_FALSE (Commander::recentFilesText (list).endsWith ("\n"));

    // Empty lines and relative paths name no file.
    Commander::restoreRecentFiles (list, "\n/a/b.qelsession\n\nrelative.qelsession\n");
    // Only the absolute path survives. Blank lines and the relative name are skipped, and the
    // earlier list is replaced.
    EXPECT_EQ (Commander::recentFilesText (list), "/a/b.qelsession");
    Commander::restoreRecentFiles (list, "");
    EXPECT_EQ (list.getNumFiles(), 0);

    // A menu item shows only the file's name, not its folder.
    EXPECT_EQ (MainMenu::recentFileItemText ("/home/user/Documents/bench.qelsession"), "bench.qelsession");
}

TEST (MainWindowTitle, Rules)
{
    // With no custom name, the title is "Zelk " followed by the model.
    EXPECT_EQ (MainWindow::composeTitle ({}, "QEL-AC", {}, false), "Zelk QEL-AC");
    // The changed mark needs a document name. Without one, nothing shows it.
    EXPECT_EQ (MainWindow::composeTitle ({}, "QEL-AC", {}, true), "Zelk QEL-AC");
    EXPECT_EQ (MainWindow::composeTitle ("Bench QEL", "QEL-AC", {}, true), "Bench QEL");
    // A document name goes first, then " - ", then the unit's name.
    EXPECT_EQ (MainWindow::composeTitle ("Bench QEL", "QEL-AC", "run 1", false), "run 1 - Bench QEL");
    // A changed document gets "*" directly after its name.
    EXPECT_EQ (MainWindow::composeTitle ({}, "QEL-A1", "run 1", true), "run 1* - Zelk QEL-A1");
}

// The framework's window-state text: the inside's place and size, "fs" when full screen, and on
// X11 the window manager's frame (top, left, bottom, right) that the window had.
TEST (MainWindowState, Reading)
{
    struct Case
    {
        const char* text;
        bool valid;
        bool fullScreen;
        juce::Rectangle<int> bounds;
        juce::BorderSize<int> frame;
    };
    // The text is four numbers, with "fs" before them when full screen. The frame is kept only
    // when "frame" is followed by four numbers. Fewer than four numbers, a zero width or a word in
    // place of a number makes the text invalid.
    const Case cases[] = {
        { "101 120 1200 800 frame 20 1 5 1", true, false, { 101, 120, 1200, 800 }, { 20, 1, 5, 1 } },
        { "100 100 200 128", true, false, { 100, 100, 200, 128 }, {} },
        { "fs 0 0 1280 1024", true, true, { 0, 0, 1280, 1024 }, {} },
        { "-5 -8 640 480 frame 20 1", true, false, { -5, -8, 640, 480 }, {} }, // a short frame is ignored
        { "", false, false, {}, {} },
        { "10 20 300", false, false, {}, {} },
        { "10 20 0 400", false, false, {}, {} },
        { "ten 20 300 400", false, false, {}, {} },
    };
    for (const auto& c : cases)
    {
        const auto state = MainWindow::parseWindowState (c.text);
        // parseWindowState returns an empty optional for invalid text, so fields are read only for
        // valid cases.
        ASSERT_EQ (state.has_value(), c.valid) << c.text;
        if (! c.valid)
            continue;
        EXPECT_EQ (state->fullScreen, c.fullScreen) << c.text;
        EXPECT_EQ (state->bounds, c.bounds) << c.text;
        EXPECT_EQ (state->frame, c.frame) << c.text;
    }
}

// A window is fitted whole into its screen's work area: the whole window, frame included, made
// smaller down to its minimum of 400 x 150, then moved onto the area, its top-left corner first.
TEST (MainWindowState, FittingIntoTheWorkArea)
{
    struct Case
    {
        const char* what;
        juce::Rectangle<int> inside;
        juce::BorderSize<int> frame;
        juce::Rectangle<int> area;
        juce::Rectangle<int> fitted;
    };
    // The frame is top 20, left 1, bottom 5 and right 1, so the whole window is 2 wider and 25
    // taller than its inside.
    const juce::BorderSize<int> openbox (20, 1, 5, 1);
    const juce::Rectangle<int> large (0, 24, 1280, 1000), small (0, 0, 1024, 600);
    // Example, the small screen case: 620 + 25 = 645 is taller than 600, so the inside shrinks to
    // 575. The top edge goes to 0, which puts the inside at y 20. In the "smaller than the
    // minimum" case, 398 + 2 and 125 + 25 already equal the 400 x 150 minimum. The size is kept,
    // and the top-left corner is placed first.
    const Case cases[] = {
        { "the first start's 960 x 620 where it fits", { 160, 202, 960, 620 }, openbox, large, { 160, 202, 960, 620 } },
        { "the first start's 960 x 620 on a small screen", { 32, -10, 960, 620 }, openbox, small, { 32, 20, 960, 575 } },
        { "the first start before the frame is known", { 32, -10, 960, 620 }, {}, small, { 32, 0, 960, 600 } },
        { "kept on a larger screen", { 150, 120, 1200, 800 }, openbox, small, { 1, 20, 1022, 575 } },
        { "off the right and bottom edges", { 900, 500, 500, 300 }, openbox, small, { 523, 295, 500, 300 } },
        { "off the left and top edges", { -300, -40, 500, 300 }, openbox, small, { 1, 20, 500, 300 } },
        { "below a panel that reserves the top", { 100, 10, 960, 620 }, openbox, large, { 100, 44, 960, 620 } },
        { "on a screen smaller than the minimum", { 50, 50, 398, 125 }, openbox, { 0, 0, 300, 100 }, { 1, 20, 398, 125 } },
        { "on a second screen", { 1400, 100, 800, 600 }, openbox, { 1280, 0, 1024, 768 }, { 1400, 100, 800, 600 } },
        { "without a window manager", { 600, 700, 400, 150 }, {}, small, { 600, 450, 400, 150 } },
    };
    // The minimum is passed from MainWindow's own constants, and the result is the inside
    // rectangle, without its frame.
    for (const auto& c : cases)
        EXPECT_EQ (MainWindow::fitIntoArea (c.inside, c.frame, { MainWindow::minimumWidth, MainWindow::minimumHeight }, c.area), c.fitted)
            << c.what;
}
