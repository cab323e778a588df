// The keyboard on the pages of the real control panel: a control that holds it shows a ring, and
// keys meant for the page scroll it without changing any value.
#include "ControlPanelProgramTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <functional>
#include <regex>

namespace
{
using zelk::test::GuiProgram;

// Places in a 600x330 window (inside): the tab buttons, MIC1's gain box, the background beside
// "SLOT1 IN", the QEL-C tab's "DC output voltage" slider and its "DC 5V power" toggle.
constexpr int tabY = 38, channelsTabX = 35, comboTabX = 101;
constexpr int gainX = 139, gainY = 213;
constexpr int besideHeadingX = 350, besideHeadingY = 181;
constexpr int sliderX = 279, sliderY = 218;
const std::string focusRingColour ("#6eecfc");                               // the skin's "on" colour
const std::string gainArea ("76x36+101+195"), toggleArea ("112x42+158+130"); // each with its ring

class KeyboardFocusDesktopGuiTest : public zelk::test::ControlPanelDesktopProgramTest
{
protected:
    std::string start()
    {
        writeSettings ("ShowTrayIcon=\"0\" MainWindowState=\"100 100 600 330\"");
        EXPECT_TRUE (program.start (controlPanel()));
        return program.waitForWindow ("^Bench QEL$");
    }

    /** The share of the window's pixels in `crop` that show the focus ring's colour. */
    double ringIn (const std::string& window, const std::string& crop) const
    {
        const auto shot = (program.folder().path() / "ring-check.png").string();
        return zelk::test::runCommand ({ "import", "-window", window, shot }).status == 0 ? colourShare (shot, focusRingColour, crop) : 0.0;
    }

    /** The window's picture as raw pixels, for a look whether the page moved. */
    std::string pixelsOf (const std::string& window, const std::string& crop = "560x200+10+60") const
    {
        const auto shot = (program.folder().path() / "page-now.rgb").string();
        if (zelk::test::runCommand ({ "import", "-window", window, "-crop", crop, "+repage", "rgb:" + shot }).status != 0)
            return {};
        return zelk::test::readFile (shot);
    }

    bool journalShows (const std::string& pattern) const { return std::regex_search (journal(), std::regex (pattern)); }
    /** Presses the keys (xdotool's names) one after the other. */
    static bool press (std::vector<std::string> keys)
    {
        keys.insert (keys.begin(), { "xdotool", "key", "--delay", "50" });
        return zelk::test::runCommand (keys).status == 0;
    }
};
} // namespace

// Channels: MIC1's gain box clicked, its menu closed with Escape: the box shows its ring and holds
// the keyboard. A click on the background beside "SLOT1 IN" takes the keyboard from it: the ring
// goes, Down twice scrolls the page and writes nothing. QEL-C: a drag of the "DC output voltage"
// slider, then Up and Down write nothing. Tab then reaches "DC 5V power", which shows its ring
// and takes Return.
TEST_F (KeyboardFocusDesktopGuiTest, KeysForThePageScrollItAndOnlyAControlThatShowsItsRingTakesThem)
{
    const auto window = start();
    ASSERT_FALSE (window.empty());

    ASSERT_TRUE (zelk::test::waitUntil ([&] { return program.chooseFromMenu (window, gainX, gainY, { "Escape" }); }));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ringIn (window, gainArea) > 0.05; })) << "no ring round the gain box";
    picture ("gain-box-focused.png");

    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    ASSERT_TRUE (GuiProgram::click (window, besideHeadingX, besideHeadingY));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ringIn (window, gainArea) == 0.0; })) << "the ring stays";
    const auto before = pixelsOf (window);
    ASSERT_TRUE (press ({ "Down", "Down" }));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return pixelsOf (window) != before; })) << "the page did not move";
    picture ("page-scrolled-by-keys.png");
    EXPECT_FALSE (zelk::test::waitUntil ([&] { return journalShows ("AudioControlRequestSet"); }, std::chrono::seconds (2))) << journal();

    // QEL-C: a drag of the slider's knob writes its value (once the tab shows and its read has
    // ended); the keys after it write nothing.
    ASSERT_TRUE (zelk::test::waitUntil (
        [&] {
            GuiProgram::click (window, comboTabX, tabY);
            zelk::test::runCommand ({ "xdotool", "mousemove", "--window", window, std::to_string (sliderX), std::to_string (sliderY),
                                      "mousedown", "1", "mousemove_relative", "6", "0", "sleep", "0.1", "mouseup", "1" });
            return zelk::test::waitUntil ([&] { return journalShows ("AudioControlRequestSet [^\\n]*channel=4 "); }, std::chrono::seconds (2));
        },
        std::chrono::seconds (60)));
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    ASSERT_TRUE (press ({ "Up", "Up", "Down" }));
    EXPECT_FALSE (zelk::test::waitUntil ([&] { return journalShows ("AudioControlRequestSet"); }, std::chrono::seconds (2))) << journal();

    // The page back at the top, Tab: the first control, "DC 5V power", shows its ring and takes Return.
    ASSERT_TRUE (press ({ "Home" }));
    EXPECT_EQ (ringIn (window, toggleArea), 0.0);
    ASSERT_TRUE (press ({ "Tab" }));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ringIn (window, toggleArea) > 0.05; })) << "no ring round the toggle";
    picture ("toggle-focused.png");
    ASSERT_TRUE (press ({ "Return" }));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return journalShows ("AudioControlRequestSet [^\\n]*channel=4 "); })) << journal();

    // Back on the channels page nothing is written by the page's keys either.
    ASSERT_TRUE (GuiProgram::click (window, channelsTabX, tabY));
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    ASSERT_TRUE (GuiProgram::click (window, besideHeadingX, besideHeadingY - 40));
    ASSERT_TRUE (press ({ "Page_Down", "End", "Home", "Up", "Down" }));
    EXPECT_FALSE (zelk::test::waitUntil ([&] { return journalShows ("AudioControlRequestSet"); }, std::chrono::seconds (2))) << journal();

    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
}

namespace
{
// Places in the 600x330 window: the first control of the channels page ("SLOT1 OUT"'s expand
// button) and the custom name's "Write" on the Options page, each with its ring; MIC1's TEDS button.
const std::string firstControlArea ("40x38+3+57"), writeArea ("74x36+424+180"), sourceArea ("282x42+282+268");
constexpr int tedsX = 87, tedsY = 213;

class KeyboardOnlyDesktopGuiTest : public KeyboardFocusDesktopGuiTest
{
protected:
    /** Starts the program and waits until its window has the keyboard. */
    std::string startWithKeys()
    {
        const auto window = start();
        if (window.empty()
            || ! zelk::test::waitUntil ([&] { return zelk::test::runCommand ({ "xdotool", "getwindowfocus" }).output == window + "\n"; }))
            return {};
        return window;
    }

    bool journalShowsSoon (const std::string& pattern)
    {
        return zelk::test::waitUntil ([&] { return journalShows (pattern); }, std::chrono::seconds (10));
    }

    /** The program's TEDS viewer: its visible window of at least 425 x 500, or "". */
    std::string viewerWindow (const std::string& window) const
    {
        for (const auto& id : program.findWindows (""))
            if (const auto g = zelk::test::windowGeometry (id); id != window && g && g->width >= 425 && g->height >= 500)
                return id;
        return {};
    }

    /** Starts the program on a unit with a QEL-T in a 960 x 620 window that has the keyboard,
        and shows the TDM page (by Ctrl+Tab); the window, or "". */
    std::string startOnTDMPage()
    {
        if (qelsim ({ "unplug", "0" }).status != 0 || qelsim ({ "plug", "qel-tb" }).status != 0)
            return {};
        program.setVariable ("ZELKQEL_TDM_PAUSE_MS", "20");
        // The scenario's QEL-T runs an old image: no firmware question over the page.
        writeSettings ("ShowTrayIcon=\"0\" AutoFirmwareUpdate=\"0\" MainWindowState=\"100 100 960 620\"");
        if (! program.start (controlPanel()))
            return {};
        const auto window = program.waitForWindow ("QEL-TB");
        if (window.empty()
            || ! zelk::test::waitUntil ([&] { return zelk::test::runCommand ({ "xdotool", "getwindowfocus" }).output == window + "\n"; })
            || ! press ({ "ctrl+Tab" }))
            return {};
        return window;
    }

    /** Presses Tab until the ring shows in `area` of the window, at most 16 times. */
    bool tabUntilRingIn (const std::string& window, const std::string& area)
    {
        for (int tabs = 0; tabs < 16; ++tabs)
            if (press ({ "Tab" }) && zelk::test::waitUntil ([&] { return ringIn (window, area) > 0.002; }, std::chrono::milliseconds (1500)))
                return true;
        return false;
    }

    // Places in the 960x620 window of startOnTDMPage: the two boxes right of the page, each
    // with its ring; the top edge of the ring round the left column's fifth row ("Advance
    // output" with the unit's clock a sink), and the rows below it down to the FSYNC rows.
    const std::string sourceBox { "130x34+726+212" }, logicLevelBox { "130x34+726+308" };
    const std::string fifthRowTop { "270x8+182+176" }, rowsBelowFifth { "270x44+182+212" };

    /** A picture of the screen kept for a look (see picture) once the condition held. */
    bool shownThen (const std::function<bool()>& condition, const std::string& name)
    {
        const bool held = zelk::test::waitUntil (condition);
        picture (name);
        return held;
    }
};
} // namespace

// With the keyboard only, from the start: Tab reaches the first control at once (no click). The
// TEDS viewer takes the keys when it opens (a ring round its list), Tab reaches a value's copy
// button (its ring) and Space copies the value; after Escape the control that had the keys has
// them again and Tab goes on from it. Ctrl+Tab
// shows the Options page, whose custom name Tab reaches: the copied value pasted and written
// through its question, after which the name box has the keys back and Tab reaches "Write".
TEST_F (KeyboardOnlyDesktopGuiTest, FromTheStartTabReachesTheControlsAndTheKeysComeBackAfterEachDialog)
{
    const auto window = startWithKeys();
    ASSERT_FALSE (window.empty());

    ASSERT_TRUE (press ({ "Tab" }));
    EXPECT_TRUE (shownThen ([&] { return ringIn (window, firstControlArea) > 0.05; }, "first-control-after-start.png"))
        << "Tab at the start reached no control";

    std::string viewer;
    ASSERT_TRUE (zelk::test::waitUntil (
        [&] {
            GuiProgram::click (window, tedsX, tedsY);
            return zelk::test::waitUntil ([&] { return ! (viewer = viewerWindow (window)).empty(); }, std::chrono::seconds (3));
        },
        std::chrono::seconds (30)));
    EXPECT_TRUE (shownThen ([&] { return colourShareOfWindow (viewer, focusRingColour) > 0.005; }, "teds-viewer-opened.png"))
        << "the viewer's list shows no ring";
    const auto listRing = colourShareOfWindow (viewer, focusRingColour);
    ASSERT_TRUE (press ({ "Tab" }));
    // The ring moves from round the list to round the first copy button: far fewer ring pixels.
    EXPECT_TRUE (shownThen (
        [&] {
            const auto share = colourShareOfWindow (viewer, focusRingColour);
            return share > 0.0 && share < listRing / 3;
        },
        "teds-copy-button-focused.png"));
    ASSERT_TRUE (press ({ "space", "Escape" }));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return viewerWindow (window).empty(); }));
    // The control that had the keys before the viewer has them back, and Tab goes on from it.
    EXPECT_TRUE (shownThen ([&] { return ringIn (window, firstControlArea) > 0.05; }, "first-control-after-viewer.png"))
        << "after the viewer closed no control had the keys";
    ASSERT_TRUE (press ({ "Tab" }));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ringIn (window, firstControlArea) == 0.0; })) << "Tab did not go on";

    // Options: the page, then the firmware text, "Update", "Revert", "Auto-update", the name.
    ASSERT_TRUE (press ({ "ctrl+Tab", "ctrl+Tab", "Tab", "Tab", "Tab", "Tab", "Tab", "ctrl+a", "ctrl+v", "Return" }));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); })) << "no question about writing the name";
    picture ("name-question.png");
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    ASSERT_TRUE (press ({ "Return" }));
    // "43", the first value of the viewer (the manufacturer), as the unit's name.
    EXPECT_TRUE (journalShowsSoon ("AudioControlRequestSet [^\\n]*selector=0x89 channel=127 length=32 data=[0-9a-f]{8}343300")) << journal();
    // "Power cycle this QEL to apply the name change.", closed with Return.
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }));
    ASSERT_TRUE (closeMessagesUntil (window, [&] { return ! questionShowsIn (window); }));
    ASSERT_TRUE (press ({ "Tab" }));
    EXPECT_TRUE (shownThen ([&] { return ringIn (window, writeArea) > 0.02; }, "write-after-question.png"))
        << "after the question Tab did not go on from the name";

    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
}

// The Options page with the keyboard only: Ctrl+Shift+Tab shows it (round the tab row from
// Channels), Tab goes through its rows to the clock "Source", whose list Space opens and the
// arrows and Return choose from: one write. F10 opens the menu bar, whose "Save session file
// as..." offers the open file's own name: Return on it asks about overwriting that file, and
// no second file is written under another name.
TEST_F (KeyboardOnlyDesktopGuiTest, OptionsRowsTakeTheKeysAndSaveAsOffersTheOpenFilesName)
{
    const auto window = startWithKeys();
    ASSERT_FALSE (window.empty());
    const auto before = program.findWindows ("");

    // Tab after Tab, past the firmware text, "Update", "Revert", "Auto-update", the custom name
    // with "Write" and "Reset", "Logging" and the log folder, until the ring shows round "Source"
    // (brought into view at the bottom of the page).
    ASSERT_TRUE (press ({ "ctrl+shift+Tab" }));
    bool atSource = false;
    for (int tabs = 0; tabs < 16 && ! atSource; ++tabs)
        atSource = press ({ "Tab" })
                   && zelk::test::waitUntil ([&] { return ringIn (window, sourceArea) > 0.002; }, std::chrono::milliseconds (1500));
    picture ("source-focused.png");
    ASSERT_TRUE (atSource) << "Tab never reached the clock source";
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    ASSERT_TRUE (press ({ "space" }));
    EXPECT_TRUE (shownThen ([&] { return ! program.windowsNotIn (before).empty(); }, "source-list-opened-by-space.png"))
        << "Space opened no list";
    ASSERT_TRUE (press ({ "Down", "Return" }));
    EXPECT_TRUE (journalShowsSoon ("AudioControlRequestSet [^\\n]*unitId=0xa1 selector=0x8b channel=0 length=1 data=02")) << journal();

    // Saved as "report.txt.qelsession" (Ctrl+S on an untitled session asks for the name).
    const auto documents = std::filesystem::path (program.variable ("HOME")) / "Documents";
    ASSERT_TRUE (press ({ "ctrl+s" }));
    const auto firstChooser = program.waitForWindow ("^Save settings$");
    ASSERT_FALSE (firstChooser.empty());
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return zelk::test::runCommand ({ "xdotool", "getwindowfocus" }).output == firstChooser + "\n"; }));
    ASSERT_EQ (zelk::test::runCommand ({ "xdotool", "type", "--delay", "20", "report.txt.qelsession" }).status, 0);
    ASSERT_TRUE (press ({ "Return" }));
    ASSERT_FALSE (program.waitForWindow ("^report.txt - Bench QEL$").empty());
    ASSERT_TRUE (std::filesystem::exists (documents / "report.txt.qelsession"));

    // F10, then "Save session file as...". Return takes the name offered.
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return zelk::test::runCommand ({ "xdotool", "getwindowfocus" }).output == window + "\n"; }));
    ASSERT_TRUE (press ({ "F10" }));
    EXPECT_TRUE (shownThen ([&] { return ! program.windowsNotIn (before).empty(); }, "file-menu-opened-by-f10.png")) << "F10 opened no menu";
    ASSERT_TRUE (press ({ "Up", "Up", "Return" })); // round from the top: "Exit", then "Save session file as..."
    // Return goes to the chooser once it has the keyboard (on a busy machine the window manager
    // gives it some time after it shows, and a key sent before reached the main window).
    const auto chooser = program.waitForWindow ("^Save settings$");
    ASSERT_FALSE (chooser.empty());
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return zelk::test::runCommand ({ "xdotool", "getwindowfocus" }).output == chooser + "\n"; }));
    picture ("save-as-offers-the-open-file.png");
    ASSERT_TRUE (press ({ "Return" }));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); })) << "no question about overwriting";
    picture ("overwrite-question.png");
    ASSERT_TRUE (press ({ "Escape" }));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ! questionShowsIn (window); }));
    EXPECT_FALSE (std::filesystem::exists (documents / "report.qelsession")) << "a second file was written";

    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
}

// The TDM page with the keyboard only: Ctrl+Tab shows it, and Tab reaches the clock "Source"
// and the "Logic level" box (each shows its ring), whose list Space opens.
TEST_F (KeyboardOnlyDesktopGuiTest, TheTDMPagesClockSourceAndLogicLevelTakeTheKeys)
{
    const auto window = startOnTDMPage();
    ASSERT_FALSE (window.empty());
    const auto before = program.findWindows ("");
    EXPECT_TRUE (tabUntilRingIn (window, sourceBox)) << "Tab never reached the clock source";
    picture ("tdm-source-focused.png");
    EXPECT_TRUE (tabUntilRingIn (window, logicLevelBox)) << "Tab never reached the logic level";
    picture ("tdm-logic-level-focused.png");
    ASSERT_TRUE (press ({ "space" }));
    EXPECT_TRUE (shownThen ([&] { return ! program.windowsNotIn (before).empty(); }, "tdm-logic-level-list.png")) << "Space opened no list";
    ASSERT_TRUE (press ({ "Escape" }));

    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
}

// Return in a box edited in place commits its value and leaves the keys with the box, which shows
// its ring and takes typing again: a value typed (a new edit, without a click) and Return write
// it. Tab (or Shift+Tab) then goes on from the box. The QEL-C's "DC output voltage" box (Tab
// goes on to "Current range"), its AUX output HEX box (Shift+Tab goes back to the switch of AUX
// output 1) and the Options page's log folder (Tab goes on to the clock "Source").
TEST_F (KeyboardFocusDesktopGuiTest, ReturnInABoxEditedInPlaceLeavesTheKeysWithTheBox)
{
    writeSettings ("ShowTrayIcon=\"0\" SelectedTab=\"QEL-C\" MainWindowState=\"100 100 960 620\"");
    ASSERT_TRUE (program.start (controlPanel()));
    const auto window = program.waitForWindow ("^Bench QEL$");
    ASSERT_FALSE (window.empty());

    struct Box
    {
        const char* name;
        int tabX, x, y;           // its page's tab button and the box, in the 960 x 620 window
        const char* typed;        // replaces the box's text
        const char* written;      // the write that Return makes, when the box writes to the unit
        const char* typedAgain;   // typed once the box has the keys back after Return
        const char* writtenAgain; // and the write that Return then makes
        const char* ring;         // the box's ring
        const char* nextKey;      // Tab or Shift+Tab
        const char* nextRing;     // the ring of the control the key goes on to
    };
    const Box boxes[] {
        { "dc-output-voltage", 101, 201, 219, "2500", "AudioControlRequestSet [^\\n]*selector=0x83 channel=4 length=2 data=c409", "600",
          "AudioControlRequestSet [^\\n]*selector=0x83 channel=4 length=2 data=5802", "96x40+155+199", "Tab", "112x40+155+304" },
        { "aux-hex", 101, 882, 218, "0F", "AudioControlRequestSet [^\\n]*selector=0x83 channel=3 length=2 data=000f", "FF",
          "AudioControlRequestSet [^\\n]*selector=0x83 channel=3 length=2 data=00ff", "46x48+861+195", "shift+Tab", "36x62+823+177" },
        { "log-folder", 160, 422, 248, "/tmp", nullptr, nullptr, nullptr, "290x34+276+231", "Tab", "290x34+276+278" },
    };
    for (const auto& box : boxes)
    {
        SCOPED_TRACE (box.name);
        ASSERT_TRUE (GuiProgram::click (window, box.tabX, tabY));
        ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
        // Typed once the box takes the click (the QEL-C's boxes do once its read has ended).
        ASSERT_TRUE (zelk::test::waitUntil (
            [&] {
                GuiProgram::click (window, box.x, box.y);
                press ({ "ctrl+a" });
                zelk::test::runCommand ({ "xdotool", "type", "--delay", "20", box.typed });
                press ({ "Return" });
                return box.written == nullptr
                       || zelk::test::waitUntil ([&] { return journalShows (box.written); }, std::chrono::seconds (2));
            },
            std::chrono::seconds (60)));
        EXPECT_TRUE (zelk::test::waitUntil ([&] { return ringIn (window, box.ring) > 0.05; })) << "no ring round the box after Return";
        picture (std::string (box.name) + "-after-return.png");
        if (box.typedAgain != nullptr)
        {
            ASSERT_EQ (zelk::test::runCommand ({ "xdotool", "type", "--delay", "20", box.typedAgain }).status, 0);
            picture (std::string (box.name) + "-typed-again.png");
            ASSERT_TRUE (press ({ "Return" }));
            EXPECT_TRUE (zelk::test::waitUntil ([&] { return journalShows (box.writtenAgain); }, std::chrono::seconds (10)))
                << "the value typed after Return was not written\n"
                << journal();
            EXPECT_TRUE (zelk::test::waitUntil ([&] { return ringIn (window, box.ring) > 0.05; })) << "no ring round the box after Return";
        }
        ASSERT_TRUE (press ({ box.nextKey }));
        EXPECT_TRUE (zelk::test::waitUntil ([&] { return ringIn (window, box.nextRing) > 0.05 && ringIn (window, box.ring) == 0.0; }))
            << box.nextKey << " did not go on from the box";
        picture (std::string (box.name) + "-next.png");
    }

    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
}

// The TDM page's timing diagram, far wider than its view, reached by Tab (its ring), scrolls by
// the keys a scrolling view answers: End shows its right end, Home its start again, Right and
// Page Down move it on, Left and Page Up back to the start. Nothing is written.
TEST_F (KeyboardOnlyDesktopGuiTest, TheTimingDiagramScrollsByTheKeys)
{
    const auto window = startOnTDMPage();
    ASSERT_FALSE (window.empty());

    // The diagram's view in the 960x620 window: its ring's left edge, and the drawing.
    const std::string diagramRingEdge ("6x150+74+370"), diagram ("800x180+90+355");
    ASSERT_TRUE (tabUntilRingIn (window, diagramRingEdge)) << "Tab never reached the diagram";
    picture ("diagram-focused.png");
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);

    const auto atStart = pixelsOf (window, diagram);
    ASSERT_FALSE (atStart.empty());
    const auto moves = [&] (const std::string& key, bool backToStart, const std::string& name) {
        const auto before = pixelsOf (window, diagram);
        press ({ key });
        // The ring stays where it was: the page around the diagram did not move instead.
        return shownThen (
            [&] {
                const auto now = pixelsOf (window, diagram);
                return (backToStart ? now == atStart : now != before) && ringIn (window, diagramRingEdge) > 0.002;
            },
            name);
    };
    EXPECT_TRUE (moves ("End", false, "diagram-end.png")) << "End did not move the diagram";
    EXPECT_TRUE (moves ("Home", true, "diagram-home.png")) << "Home did not bring back the start";
    EXPECT_TRUE (moves ("Right", false, "diagram-right.png")) << "Right did not move the diagram";
    EXPECT_TRUE (moves ("Left", true, "diagram-left.png")) << "Left did not bring back the start";
    EXPECT_TRUE (moves ("Next", false, "diagram-page-down.png")) << "Page Down did not move the diagram";
    EXPECT_TRUE (moves ("Prior", true, "diagram-page-up.png")) << "Page Up did not bring back the start";
    EXPECT_GT (ringIn (window, diagramRingEdge), 0.002) << "the diagram lost the keys";
    EXPECT_FALSE (zelk::test::waitUntil ([&] { return journalShows ("AudioControlRequestSet"); }, std::chrono::seconds (2))) << journal();

    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
}

// The TDM page's Tab order follows its columns: from "Advance output" in the left column, Tab goes
// on down that column, not across to the clock "Source" in the right one; Down Down Return meant
// for the left column's next control write nothing (the clock box writes at once: they set the
// unit's clock when Tab had gone to it).
TEST_F (KeyboardOnlyDesktopGuiTest, TabOnTheTDMPageRunsDownTheLeftColumnBeforeTheRightOne)
{
    const auto window = startOnTDMPage();
    ASSERT_FALSE (window.empty());

    ASSERT_TRUE (tabUntilRingIn (window, fifthRowTop)) << "Tab never reached \"Advance output\"";
    picture ("tdm-fifth-row-focused.png");
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    ASSERT_TRUE (press ({ "Tab" }));
    EXPECT_TRUE (shownThen ([&] { return ringIn (window, rowsBelowFifth) > 0.002 && ringIn (window, fifthRowTop) == 0.0; },
                            "tdm-after-fifth-row.png"))
        << "Tab did not go down the left column";
    EXPECT_EQ (ringIn (window, sourceBox), 0.0) << "Tab went across to the clock source";
    ASSERT_TRUE (press ({ "Down", "Down", "Return" }));
    EXPECT_FALSE (zelk::test::waitUntil ([&] { return journalShows ("AudioControlRequestSet"); }, std::chrono::seconds (2))) << journal();

    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
}

// Wherever the keys are, a ring shows it: round the page, which holds them from the start (its
// arrows scroll it); round the unit box, reached by Shift+Tab; round the page built anew for the
// unit chosen there by Down; round "Close" of the About dialog (F10, "Help", "About"), which
// Space presses, after which the control that had the keys has them back.
TEST_F (KeyboardOnlyDesktopGuiTest, TheUnitBoxThePageAndTheAboutDialogShowWhereTheKeysAre)
{
    ASSERT_EQ (qelsim ({ "plug", "qel-tb" }).status, 0); // beside the unit of the start
    writeSettings ("ShowTrayIcon=\"0\" AutoFirmwareUpdate=\"0\" MainWindowState=\"100 100 960 620\"");
    ASSERT_TRUE (program.start (controlPanel()));
    const auto window = program.waitForWindow ("^Bench QEL$");
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return zelk::test::runCommand ({ "xdotool", "getwindowfocus" }).output == window + "\n"; }));

    // Places in the 960x620 window: the page's left edge, the unit box right of the tab buttons
    // and the first control of the page (see firstControlArea); "Close" in the About dialog.
    const std::string pageEdge ("10x300+0+150"), unitBox ("300x30+600+24"), closeButton ("80x46+150+130");
    EXPECT_TRUE (shownThen ([&] { return ringIn (window, pageEdge) > 0.05; }, "page-holds-the-keys.png")) << "no ring round the page";

    ASSERT_TRUE (press ({ "shift+Tab" }));
    EXPECT_TRUE (shownThen ([&] { return ringIn (window, unitBox) > 0.02 && ringIn (window, pageEdge) == 0.0; }, "unit-box-focused.png"))
        << "no ring round the unit box";
    ASSERT_TRUE (press ({ "Down" }));
    ASSERT_FALSE (program.waitForWindow ("QEL-TB").empty());
    EXPECT_TRUE (shownThen ([&] { return ringIn (window, pageEdge) > 0.05; }, "new-page-holds-the-keys.png")) << "no ring round the new page";
    ASSERT_TRUE (press ({ "Tab" }));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ringIn (window, firstControlArea) > 0.05; })) << "Tab reached no control";

    const auto before = program.findWindows ("");
    ASSERT_TRUE (press ({ "F10", "Right", "Down", "Return" }));
    std::string about;
    ASSERT_TRUE (zelk::test::waitUntil ([&] {
        for (const auto& id : program.windowsNotIn (before))
            if (zelk::test::runCommand ({ "xdotool", "getwindowname", id }).output == "Zelk QEL\n")
                about = id;
        return ! about.empty();
    })) << "no About dialog";
    EXPECT_TRUE (shownThen ([&] { return ringIn (about, closeButton) > 0.02; }, "about-dialog.png")) << "no ring round \"Close\"";
    ASSERT_TRUE (press ({ "space" }));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ! program.shows (about); })) << "Space did not press \"Close\"";
    EXPECT_TRUE (shownThen ([&] { return ringIn (window, firstControlArea) > 0.05; }, "after-about-dialog.png"))
        << "the keys did not come back to the control that had them";

    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
}
