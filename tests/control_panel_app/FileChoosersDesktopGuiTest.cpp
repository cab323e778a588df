// The file choosers and the save question of the real control panel on a desktop, used from the
// keyboard: the window manager gives each new dialog the keyboard, and the test types into
// whichever window has it, as a person does, without a click.
#include "ControlPanelProgramTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <functional>
#include <regex>
#include <utility>
#include <vector>

namespace
{
using zelk::test::GuiProgram;

class FileChoosersDesktopGuiTest : public zelk::test::ControlPanelDesktopProgramTest
{
protected:
    std::string start (const std::string& settings = {})
    {
        if (! settings.empty())
            writeSettings (settings);
        EXPECT_TRUE (program.start (controlPanel()));
        return program.waitForWindow ("^Bench QEL$");
    }

    std::filesystem::path home() const { return program.variable ("HOME"); }

    /** Waits for the program's window titled `title` to have the keyboard; "" when none did. */
    std::string waitForKeyboardIn (const std::string& title)
    {
        const auto dialog = program.waitForWindow (title);
        const bool focused = ! dialog.empty() && zelk::test::waitUntil ([&] {
            return zelk::test::runCommand ({ "xdotool", "getwindowfocus" }).output == dialog + "\n";
        });
        return focused ? dialog : std::string();
    }

    /** Text typed, then keys pressed (if any), into the window that has the keyboard. */
    static bool typeThenPress (const std::string& text, const std::string& keys)
    {
        return (text.empty() || zelk::test::runCommand ({ "xdotool", "type", "--delay", "20", text }).status == 0)
               && (keys.empty() || zelk::test::runCommand ({ "xdotool", "key", "--delay", "20", keys }).status == 0);
    }

    /** Each name typed, then Return, into the window that has the keyboard. */
    static bool typeEachThenReturn (const std::vector<std::string>& names)
    {
        return std::all_of (names.begin(), names.end(), [] (const std::string& name) { return typeThenPress (name, "Return"); });
    }

    /** Opens the File menu and picks an item with the keys until the window titled `title`
        has the keyboard; "" when it never did. */
    std::string fromFileMenu (const std::string& window, const std::vector<std::string>& keys, const std::string& title)
    {
        return program.chooseFromMenuUntilWindow (window, 22, 10, keys, title).empty() ? std::string() : waitForKeyboardIn (title);
    }

    /** Clicks the button at (x, y) of the window until the chooser titled `title` shows (a click
        that a busy program missed is made again), then waits until it has the keyboard; "" when
        it never did. */
    std::string fromButton (const std::string& window, int x, int y, const std::string& title)
    {
        const bool shown = zelk::test::waitUntil (
            [&] {
                zelk::test::GuiProgram::click (window, x, y);
                return ! program.waitForWindow (title, std::chrono::seconds (3)).empty();
            },
            std::chrono::seconds (30));
        return shown ? waitForKeyboardIn (title) : std::string();
    }

    /** "Update" of "Firmware" ("Download firmware") on the options page: each name typed, then
        Return, into its chooser; the question that a chosen file brings shows and is answered
        "Stop". */
    ::testing::AssertionResult chooseFirmwareFile (const std::string& window, const std::vector<std::string>& names)
    {
        if (fromButton (window, 446, 98, "^Please select the firmware image file$").empty())
            return ::testing::AssertionFailure() << "no firmware file chooser with the keyboard";
        if (! typeEachThenReturn (names))
            return ::testing::AssertionFailure() << "the names could not be typed";
        if (! zelk::test::waitUntil ([&] { return questionShowsIn (window); }, std::chrono::seconds (15)))
            return ::testing::AssertionFailure() << "no \"Please disconnect all outputs from this QEL.\"";
        if (! GuiProgram::key (window, "Escape") || ! zelk::test::waitUntil ([&] { return ! questionShowsIn (window); }))
            return ::testing::AssertionFailure() << "the question stays after \"Stop\"";
        return ::testing::AssertionSuccess();
    }

    /** Saves the session through File > Save session file as... under `name` (typed, then Return)
        and waits for the window's title to name it. */
    bool saveAs (const std::string& window, const std::string& name, const std::string& title)
    {
        return ! fromFileMenu (window, { "Down", "Down", "Down", "Down", "Return" }, "^Save settings$").empty()
               && typeThenPress (name, "Return") && ! program.waitForWindow ("^" + title + " - Bench QEL$").empty();
    }

    /** The gain of the first microphone input to "10x", from its menu by keyboard, until the
        title of the session `title` shows the change. */
    bool changeFirstGain (const std::string& window, const std::string& title)
    {
        return zelk::test::waitUntil ([&] {
            return program.chooseFromMenu (window, 615, 109, { "Down", "Return" })
                   && ! program.waitForWindow ("^" + title + "\\* - Bench QEL$", std::chrono::seconds (3)).empty();
        });
    }

    /** An outside change of the unit's gains, by the command line; true once the program has read
        the unit again (the rebuild, whose module read then takes about 2 s). */
    bool changeFromOutside (const std::string& gain)
    {
        const auto changed = qelsim ({ "journal", "clear" }).status == 0
                             && zelk::test::runCommand ({ binary ("zelkqel"), "mic", "--slot=1", "--input=1", "--gain=" + gain }).status == 0;
        return changed && waitForJournal ("AudioControlRequestGet [^\\n]*selector=0x82 channel=0 length=1 data=" + std::string (gain == "10" ? "0a" : "01"));
    }

    /** Waits for a driver call of the program since the journal was cleared that matches `pattern`. */
    bool waitForJournal (const std::string& pattern) const
    {
        return zelk::test::waitUntil ([&] { return std::regex_search (journal(), std::regex (pattern)); });
    }

    static size_t countOf (const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (auto at = text.find (part); at != std::string::npos; at = text.find (part, at + part.size()))
            ++count;
        return count;
    }

    /** The diagnostic log's text, from every file in `folder`. */
    static std::string logText (const std::filesystem::path& folder)
    {
        std::string text;
        for (const auto& entry : std::filesystem::directory_iterator (folder))
            text += zelk::test::readFile (entry.path());
        return text;
    }
};
} // namespace

// Save as: "kb1" typed over the suggested name and Return save "kb1.qelsession", not the
// suggestion; Open: a file's name typed and Return open that file, not the one suggested; Save
// as "kb1" once more asks before it writes over "kb1.qelsession"; Escape cancels.
TEST_F (FileChoosersDesktopGuiTest, ANameTypedAndReturnSaveAndOpenThatSessionFile)
{
    const auto window = start();
    ASSERT_FALSE (window.empty());
    const auto documents = home() / "Documents";

    // File > Save session file as... (the fourth item).
    ASSERT_FALSE (fromFileMenu (window, { "Down", "Down", "Down", "Down", "Return" }, "^Save settings$").empty());
    ASSERT_TRUE (typeThenPress ("kb1", "Return"));
    EXPECT_FALSE (program.waitForWindow ("^kb1 - Bench QEL$").empty());
    EXPECT_TRUE (std::filesystem::is_regular_file (documents / "kb1.qelsession"));
    EXPECT_FALSE (std::filesystem::exists (documents / "unnamed.qelsession")) << "the suggested name was not used";

    // File > Open a session file: it suggests kb1, the name typed is the one opened.
    std::filesystem::copy_file (documents / "kb1.qelsession", documents / "unnamed.qelsession");
    ASSERT_FALSE (fromFileMenu (window, { "Down", "Down", "Return" }, "^Load settings$").empty());
    ASSERT_TRUE (typeThenPress ("unnamed.qelsession", "Return"));
    EXPECT_FALSE (program.waitForWindow ("^unnamed - Bench QEL$").empty());

    // Save as "kb1" again: the file with the extension exists, the question about overwriting
    // it comes, and Return ("Overwrite") saves the session there.
    ASSERT_FALSE (fromFileMenu (window, { "Down", "Down", "Down", "Down", "Down", "Return" }, "^Save settings$").empty());
    ASSERT_TRUE (typeThenPress ("kb1", "Return"));
    EXPECT_TRUE (closeMessagesUntil (window, [&] { return GuiProgram::windowTitle (window) == "kb1 - Bench QEL"; }));
    EXPECT_FALSE (std::filesystem::exists (documents / "kb1"));

    // Escape, typed into the file-name box, still cancels a chooser.
    const auto chooser = fromFileMenu (window, { "Down", "Down", "Return" }, "^Load settings$");
    ASSERT_FALSE (chooser.empty());
    ASSERT_TRUE (typeThenPress ("unnamed.qelsession", "Escape"));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ! program.shows (chooser); }));
    EXPECT_EQ (GuiProgram::windowTitle (window), "kb1 - Bench QEL");
}

// Every question and notice shows the ring on the button that Return presses when it opens, and
// the ring follows Tab and Shift+Tab round its buttons; Return presses the button with the ring,
// Escape the safe answer. The question about overwriting a file (in the main window): "Overwrite"
// (as the framework's question had it), then "Cancel" and back; Return on "Cancel" writes
// nothing, nor does Escape. The save question (a window of its own): "Save", "Discard changes",
// "Cancel", round to "Save" and back; Escape keeps the changes. "No such folder": its "OK".
TEST_F (FileChoosersDesktopGuiTest, TheButtonThatReturnPressesShowsTheRingWhichFollowsTab)
{
    const auto window = start ("MainWindowState=\"100 100 960 620\"");
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (saveAs (window, "ring", "ring"));
    const auto file = home() / "Documents" / "ring.qelsession";
    const auto written = std::filesystem::last_write_time (file);
    ASSERT_FALSE (zelk::test::waitUntil ([&] { return std::filesystem::last_write_time (file) != written; }, std::chrono::seconds (1)))
        << "the save went on writing";

    // Which of a row of `count` buttons, side by side across the area of `question` (a window)
    // that `area` gives, shows the ring: 0 for the leftmost, -1 when none does. The area is
    // measured at each look: a busy program may still be giving a window its final size when it
    // first shows, and an area measured once then lay outside the picture.
    using Area = std::function<std::string (int width, int height)>;
    const auto ringOn = [&] (const std::string& question, const Area& area, int count) {
        const auto size = zelk::test::windowGeometry (question);
        if (! size.has_value())
            return -1;
        const auto region = area (size->width, size->height);
        int x = 0, width = 0;
        std::sscanf (region.c_str(), "%dx%*d+%d", &width, &x);
        const auto ring = colourArea (question, "#6eecfc", region);
        return ring && width > 0 ? (ring->x + ring->width / 2 - x) * count / width : -1;
    };
    const auto ringMoves = [&] (const std::string& question, const Area& area, int count,
                                const std::vector<std::pair<std::string, int>>& keysAndButtons) {
        for (const auto& [keys, button] : keysAndButtons)
            if ((! keys.empty() && ! typeThenPress ({}, keys))
                || ! zelk::test::waitUntil ([&] { return ringOn (question, area, count) == button; }, std::chrono::seconds (5)))
                return ::testing::AssertionFailure() << "after \"" << keys << "\" the ring is on button " << ringOn (question, area, count)
                                                     << ", not " << button;
        return ::testing::AssertionSuccess();
    };

    // The overwrite question shows in the middle of the window, its two buttons in a row below
    // its text.
    const Area overwriteButtons = [] (int width, int height) {
        return "300x70+" + std::to_string (width / 2 - 150) + "+" + std::to_string (height / 2 + 40);
    };
    // The save question is a window of its own, its three buttons in a row across its lower half.
    const Area questionButtons = [] (int width, int height) {
        return std::to_string (width) + "x" + std::to_string (height / 2) + "+0+" + std::to_string (height / 2);
    };
    for (const auto& answer : { "Tab Return", "Escape" })
    {
        SCOPED_TRACE (answer);
        ASSERT_FALSE (fromFileMenu (window, { "Down", "Down", "Down", "Down", "Down", "Return" }, "^Save settings$").empty());
        ASSERT_TRUE (typeThenPress ("ring", "Return"));
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }));
        if (std::string (answer) == "Escape")
            EXPECT_TRUE (ringMoves (window, overwriteButtons, 2, { { "", 0 } }));
        else
            EXPECT_TRUE (ringMoves (window, overwriteButtons, 2, { { "", 0 }, { "Tab", 1 }, { "shift+Tab", 0 }, { "Tab", 1 } }));
        picture (std::string ("overwrite-question-") + (answer[0] == 'E' ? "escape" : "tab") + ".png");
        ASSERT_TRUE (typeThenPress ({}, std::string (answer).substr (std::string (answer).rfind (' ') + 1)));
        EXPECT_TRUE (zelk::test::waitUntil ([&] { return ! questionShowsIn (window); }));
        EXPECT_EQ (std::filesystem::last_write_time (file), written) << "the file was written over";
    }

    // The save question of New session, for the changed gain.
    ASSERT_TRUE (changeFirstGain (window, "ring"));
    ASSERT_TRUE (zelk::test::waitUntil ([&] {
        return GuiProgram::key (window, "ctrl+n") && ! program.waitForWindow ("^Closing document...$", std::chrono::seconds (3)).empty();
    }));
    const auto question = waitForKeyboardIn ("^Closing document...$");
    ASSERT_FALSE (question.empty());
    EXPECT_TRUE (ringMoves (question, questionButtons, 3, { { "", 0 }, { "Tab", 1 }, { "Tab", 2 }, { "Tab", 0 }, { "shift+Tab", 2 } }));
    picture ("save-question-ring.png");
    ASSERT_TRUE (typeThenPress ({}, "Escape"));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ! program.shows (question); }));
    EXPECT_EQ (GuiProgram::windowTitle (window), "ring* - Bench QEL") << "the changes are kept";

    // A name through a folder that is not there.
    const auto chooser = fromFileMenu (window, { "Down", "Down", "Down", "Down", "Down", "Return" }, "^Save settings$");
    ASSERT_FALSE (chooser.empty());
    ASSERT_TRUE (typeThenPress ("nosuch/x", "Return"));
    const auto notice = waitForKeyboardIn ("^No such folder$");
    ASSERT_FALSE (notice.empty());
    // Its button row, along its bottom edge.
    const Area noticeButton = [] (int width, int height) { return std::to_string (width) + "x70+0+" + std::to_string (height - 70); };
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ringOn (notice, noticeButton, 1) == 0; }, std::chrono::seconds (5)));
    picture ("no-such-folder-ring.png");
    ASSERT_TRUE (typeThenPress ({}, "Return"));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ! program.shows (notice); }));
}

// A titled session with a change, the icon in the tray host: while the save question of the close
// button shows, two more clicks on it ask nothing more. "Discard changes" closes the window to the
// tray and leaves no question on the screen; the file stays as it was saved, also after Exit's
// own question was answered "Discard changes".
TEST_F (FileChoosersDesktopGuiTest, OneSaveQuestionAtATimeAndNothingLeftOfItOnceAnswered)
{
    const auto window = start ("ShowTrayIcon=\"1\"");
    ASSERT_FALSE (window.empty());
    ASSERT_FALSE (program.waitForTrayIcon().empty());
    ASSERT_TRUE (saveAs (window, "s1", "s1"));
    const auto file = home() / "Documents" / "s1.qelsession";
    const auto saved = zelk::test::readFile (file);
    ASSERT_FALSE (saved.empty());
    ASSERT_TRUE (changeFirstGain (window, "s1"));

    const auto questions = [&] { return program.findWindows ("^Closing document...$").size(); };
    ASSERT_TRUE (zelk::test::waitUntil ([&] {
        return GuiProgram::clickCloseButton (window) && ! program.waitForWindow ("^Closing document...$", std::chrono::seconds (3)).empty();
    }));
    ASSERT_TRUE (GuiProgram::clickCloseButton (window));
    ASSERT_TRUE (GuiProgram::clickCloseButton (window));
    EXPECT_FALSE (zelk::test::waitUntil ([&] { return questions() > 1; }, std::chrono::seconds (2))) << "a second question";
    ASSERT_FALSE (waitForKeyboardIn ("^Closing document...$").empty());
    ASSERT_TRUE (typeThenPress ({}, "d")); // "Discard changes"

    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ! program.shows (window); }));
    EXPECT_FALSE (zelk::test::waitUntil ([&] { return questions() > 0; }, std::chrono::seconds (2))) << "a question left on the screen";
    EXPECT_TRUE (program.isRunning());
    EXPECT_EQ (zelk::test::readFile (file), saved);

    // The end-of-session request is Exit: its question, "Discard changes", and nothing saved.
    program.signal (SIGTERM);
    ASSERT_FALSE (waitForKeyboardIn ("^Closing document...$").empty());
    ASSERT_TRUE (typeThenPress ({}, "d"));
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (15)), 0);
    EXPECT_EQ (zelk::test::readFile (file), saved);
}

// A save that waits for the module read after an outside change, then a quit before it was
// written. A second start with "exit" lets the save finish (the read comes once the fault is
// cleared), then the program quits and the file becomes the last session file. The end-of-session
// request (SIGTERM) does not wait for the read: the program ends within seconds, the settings
// written, and the file either written whole from what had been read or not at all; a save that
// cannot be written (its folder removed while it waits) does not keep the program either.
TEST_F (FileChoosersDesktopGuiTest, AQuitLetsAWaitingSaveFinishFirstAndTheEndOfTheSessionDoesNotWait)
{
    const auto logs = program.folder().path() / "logs";
    std::filesystem::create_directories (logs);
    struct Case
    {
        std::filesystem::path file;
        bool folderKept;
        bool bySecondStart;
    };
    for (const auto& each : { Case { home() / "x1.qelsession", true, false }, Case { home() / "nodir" / "x2.qelsession", false, false },
                              Case { home() / "x3.qelsession", true, true } })
    {
        SCOPED_TRACE (each.file);
        ASSERT_EQ (qelsim ({ "fault", "clear" }).status, 0);
        std::filesystem::remove_all (logs);
        std::filesystem::create_directories (logs);
        std::filesystem::create_directories (each.file.parent_path());
        const auto window = start ("DiagnosticLoggingEnabled=\"1\" DiagnosticLoggingDirectory=\"" + logs.string() + "\"");
        ASSERT_FALSE (window.empty());
        ASSERT_FALSE (fromFileMenu (window, { "Down", "Down", "Down", "Down", "Return" }, "^Save settings$").empty());
        ASSERT_TRUE (typeThenPress (each.file.string(), {}));

        // The outside change, and as soon as the log shows the unit read again, Return and
        // the quit. The module read that follows takes some 7 s, as over a slow bus (each
        // register that the status poll does not read answers 0.8 s late; the program waits for
        // every answer, so a longer one would hold the keys too), so that the quit still finds
        // the save waiting however late a busy program takes the keys and the signal.
        const auto rebuilds = [&] { return countOf (logText (logs), "Get channel 0 mic gain"); };
        const auto before = rebuilds();
        for (const auto* channel : { "channel=1", "channel=2", "channel=4", "channel=6", "channel=8", "channel=9" })
            ASSERT_EQ (qelsim ({ "fault", "slow", "unitId=0xa4", "selector=0x83", channel, "ms=800" }).status, 0);
        ASSERT_EQ (zelk::test::runCommand ({ binary ("zelkqel"), "mic", "--slot=1", "--input=1", "--gain=10" }).status, 0);
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return rebuilds() > before; }, std::chrono::seconds (30)));
        ASSERT_TRUE (typeThenPress ({}, "Return"));
        const auto waits = "Save of " + each.file.string() + " waits for the module reads";
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return logText (logs).find (waits) != std::string::npos; }, std::chrono::seconds (30)))
            << logText (logs);
        // The chooser takes only a folder that is there; it goes while the save waits.
        if (! each.folderKept)
            std::filesystem::remove_all (each.file.parent_path());

        bool written = false;
        if (each.bySecondStart)
        {
            EXPECT_EQ (zelk::test::runCommand ({ binary ("Zelk QEL Control Panel"), "exit" }).status, 0);
            EXPECT_TRUE (zelk::test::waitUntil ([&] { return logText (logs).find ("waits for the save of the session file") != std::string::npos; },
                                                std::chrono::seconds (30)));
            ASSERT_EQ (qelsim ({ "fault", "clear" }).status, 0);
            EXPECT_EQ (program.waitForExit (std::chrono::seconds (15)), 0);
            written = true;
            const auto saved = zelk::test::readFile (each.file);
            EXPECT_NE (saved.find ("<ComboModule"), std::string::npos) << "the module read that the save waited for: " << saved;
        }
        else
        {
            // Well before the module read could end, with the fault still there.
            program.signal (SIGTERM);
            EXPECT_EQ (program.waitForExit (std::chrono::seconds (6)), 0) << logText (logs);
            ASSERT_EQ (qelsim ({ "fault", "clear" }).status, 0);
            written = std::filesystem::exists (each.file);
            if (written)
            {
                EXPECT_NE (zelk::test::readFile (each.file).find ("</ZelkQELSession>"), std::string::npos) << "a whole file";
            }
            EXPECT_TRUE (each.folderKept || ! written);
        }
        const auto log = logText (logs);
        EXPECT_NE (log.find (each.bySecondStart ? "waits for the save of the session file" : "ends the waiting save of the session file at once"),
                   std::string::npos)
            << log;
        const auto settings = zelk::test::readFile (settingsFile());
        EXPECT_NE (settings.find ("MainWindowState"), std::string::npos) << "the settings were written";
        EXPECT_EQ (settings.find (each.file.string()) != std::string::npos, written) << settings;
    }
}

// A save that the unit holds (every module register answered a minute late, the QEL-C's status
// read for the save among them) holds neither the window nor the end of the program: Save session
// file is refused with its notice once the save's limit has passed, the session still changed;
// Exit's "Save" then waits again, and the end-of-session request ends the program within
// seconds, the settings written, the file as it was saved, and the log telling of the request
// that the end gave up on.
TEST_F (FileChoosersDesktopGuiTest, ASaveTheUnitHoldsHoldsNeitherTheWindowNorTheEnd)
{
    const auto logs = program.folder().path() / "logs";
    std::filesystem::create_directories (logs);
    program.setVariable ("ZELKQEL_SAVE_WAIT_LIMIT_MS", "4000");
    const auto window = start ("DiagnosticLoggingEnabled=\"1\" DiagnosticLoggingDirectory=\"" + logs.string() + "\"");
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (saveAs (window, "s1", "s1"));
    const auto file = home() / "Documents" / "s1.qelsession";
    const auto saved = zelk::test::readFile (file);
    ASSERT_FALSE (saved.empty());
    ASSERT_TRUE (changeFirstGain (window, "s1"));
    ASSERT_EQ (qelsim ({ "fault", "slow", "unitId=0xa4", "ms=60000" }).status, 0);

    // Every save waits for the QEL-C's status, which the log tells.
    const auto waits = "Save of " + file.string() + " waits for the module reads";
    const auto savesBefore = countOf (logText (logs), waits);
    ASSERT_TRUE (GuiProgram::key (window, "ctrl+s"));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return countOf (logText (logs), waits) == savesBefore + 1; })) << logText (logs);
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }, std::chrono::seconds (20))) << "the save's notice";
    picture ("save-held-refused.png");
    EXPECT_NE (logText (logs).find ("Failed to save " + file.string()), std::string::npos);
    EXPECT_EQ (GuiProgram::windowTitle (window), "s1* - Bench QEL");
    EXPECT_EQ (zelk::test::readFile (file), saved);
    ASSERT_TRUE (closeMessagesUntil (window, [&] { return ! questionShowsIn (window); }));

    ASSERT_FALSE (fromFileMenu (window, { "Up", "Return" }, "^Closing document...$").empty());
    ASSERT_TRUE (typeThenPress ({}, "Return")); // "Save"
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return countOf (logText (logs), waits) == savesBefore + 2; })) << logText (logs);
    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (6)), 0) << logText (logs);
    ASSERT_EQ (qelsim ({ "fault", "clear" }).status, 0);
    EXPECT_EQ (zelk::test::readFile (file), saved);
    EXPECT_NE (zelk::test::readFile (settingsFile()).find ("MainWindowState"), std::string::npos) << "the settings were written";
    EXPECT_NE (logText (logs).find ("A request of the unit has not come back; the program ends without it"), std::string::npos)
        << logText (logs);
}

// File > Open, and while its chooser shows, an outside change rebuilds the session: the file
// chosen is still opened, into the session shown.
TEST_F (FileChoosersDesktopGuiTest, AnOpenAcrossARebuildLoadsTheFile)
{
    const auto window = start();
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (saveAs (window, "o1", "o1"));
    ASSERT_TRUE (changeFirstGain (window, "o1"));

    ASSERT_FALSE (fromFileMenu (window, { "Down", "Down", "Return" }, "^Load settings$").empty());
    ASSERT_TRUE (changeFromOutside ("10"));
    ASSERT_FALSE (program.waitForWindow ("^Bench QEL$").empty()) << "the rebuilt session is untitled";
    ASSERT_FALSE (waitForKeyboardIn ("^Load settings$").empty());
    ASSERT_TRUE (typeThenPress ("o1.qelsession", "Return"));
    EXPECT_FALSE (program.waitForWindow ("^o1 - Bench QEL$").empty());
    EXPECT_TRUE (waitForJournal ("AudioControlRequestSet [^\\n]*selector=0x82 channel=0 length=1 data=01")) << "the file's gain";
}

// Options: the log folder's chooser takes a folder's path and Return, which choose that folder
// (the log then goes there); the firmware file's chooser, starting in the home folder, takes a
// file's name and Return, which choose that file (the question that follows shows, and the
// folder is remembered).
TEST_F (FileChoosersDesktopGuiTest, ANameTypedAndReturnChooseTheLogFolderAndTheFirmwareFile)
{
    const auto first = home() / "logs one", second = home() / "logs two";
    std::filesystem::create_directories (first);
    std::filesystem::create_directories (second);
    std::ofstream (home() / "interface.bin") << "image";
    const auto window = start ("SelectedTab=\"Options\" DiagnosticLoggingEnabled=\"1\" DiagnosticLoggingDirectory=\"" + first.string() + "\"");
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return ! std::filesystem::is_empty (first); })) << "the log starts in the first folder";

    // "…" of "Log directory".
    const auto chooser = fromButton (window, 262, 248, "^Choose a folder...$");
    ASSERT_FALSE (chooser.empty());
    ASSERT_TRUE (typeThenPress (second.string(), "Return"));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ! std::filesystem::is_empty (second); }, std::chrono::seconds (15)))
        << "the log goes to the folder typed";
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ! program.shows (chooser); }));

    EXPECT_TRUE (chooseFirmwareFile (window, { "interface.bin" }));

    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
    const auto settings = zelk::test::readFile (settingsFile());
    EXPECT_NE (settings.find ("LastFolder=\"" + home().string() + "\""), std::string::npos) << settings;
    EXPECT_NE (settings.find ("DiagnosticLoggingDirectory=\"" + second.string() + "\""), std::string::npos);
}

// Options: in the log folder's chooser Tab goes from the name box to the folder path box, where
// the first Escape closes the chooser, as it does in the name box; the folder typed there before
// Escape is not chosen, and the log stays where it was.
TEST_F (FileChoosersDesktopGuiTest, EscapeInTheFolderPathBoxClosesTheChooser)
{
    const auto logs = home() / "logs", other = home() / "other";
    std::filesystem::create_directories (logs);
    std::filesystem::create_directories (other);
    const auto window = start ("SelectedTab=\"Options\" DiagnosticLoggingEnabled=\"1\" DiagnosticLoggingDirectory=\"" + logs.string() + "\"");
    ASSERT_FALSE (window.empty());

    for (const auto& typed : { std::string(), other.string() })
    {
        SCOPED_TRACE (typed.empty() ? "nothing typed" : "a path typed");
        const auto chooser = fromButton (window, 262, 248, "^Choose a folder...$");
        ASSERT_FALSE (chooser.empty());
        ASSERT_TRUE (typeThenPress ({}, "Tab"));
        ASSERT_TRUE (typeThenPress (typed, {}));
        picture ("path-box-before-escape.png");
        ASSERT_TRUE (typeThenPress ({}, "Escape"));
        EXPECT_TRUE (zelk::test::waitUntil ([&] { return ! program.shows (chooser); }, std::chrono::seconds (5)))
            << "the chooser stays after one Escape";
        picture ("after-escape-in-path-box.png");
        if (program.shows (chooser))
            typeThenPress ({}, "Escape");
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return ! program.shows (chooser); }));
    }

    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
    EXPECT_TRUE (std::filesystem::is_empty (other)) << "the log went to the folder typed before Escape";
    const auto settings = zelk::test::readFile (settingsFile());
    EXPECT_NE (settings.find ("DiagnosticLoggingDirectory=\"" + logs.string() + "\""), std::string::npos) << settings;
}

// A titled session with a change whose file can no longer be written (its folder was replaced
// by a regular file, which stops root too). "Save" in the question of Exit, New session and
// Close main window shows one message, the document's, inside the main window, and the program
// stays as it was: running, its window open, the changed session kept.
TEST_F (FileChoosersDesktopGuiTest, AFailedSaveFromTheSaveQuestionShowsOneMessageAndKeepsEverything)
{
    const auto window = start();
    ASSERT_FALSE (window.empty());
    const auto folder = home() / "bench";
    std::filesystem::create_directories (folder);
    ASSERT_TRUE (saveAs (window, (folder / "run").string(), "run"));

    ASSERT_TRUE (changeFirstGain (window, "run"));
    std::filesystem::remove_all (folder);
    std::ofstream (folder) << "a file where the folder was";
    // On the options page, whose middle a message covers with a colour of its own.
    ASSERT_TRUE (zelk::test::waitUntil ([&] {
        GuiProgram::click (window, 160, 38);
        return zelk::test::waitUntil ([&] { return ! questionShowsIn (window); }, std::chrono::seconds (2));
    }));

    struct Command
    {
        const char* name;
        std::function<bool()> start;
    };
    const Command commands[] = {
        { "Exit", [&] { return program.chooseFromMenu (window, 22, 10, { "Up", "Return" }); } },
        { "New session", [&] { return GuiProgram::key (window, "ctrl+n"); } },
        { "Close main window", [&] { return GuiProgram::key (window, "ctrl+w"); } },
    };
    for (const auto& command : commands)
    {
        SCOPED_TRACE (command.name);
        const auto before = program.findWindows ("");
        ASSERT_TRUE (zelk::test::waitUntil ([&] {
            return command.start() && ! program.waitForWindow ("^Closing document...$", std::chrono::seconds (3)).empty();
        }));
        ASSERT_FALSE (waitForKeyboardIn ("^Closing document...$").empty());
        ASSERT_TRUE (typeThenPress ({}, "Return")); // "Save"
        const auto frameworkAlert = [&] { return ! program.findWindows ("^Error writing to file").empty(); };
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window) || frameworkAlert(); }));
        EXPECT_FALSE (frameworkAlert()) << "the framework's alert, which names the file twice";
        ASSERT_TRUE (questionShowsIn (window)) << "the message shows in the main window";
        EXPECT_TRUE (program.windowsNotIn (before).empty()) << "no window besides the one message";

        EXPECT_TRUE (closeMessagesUntil (window, [&] { return ! questionShowsIn (window); }));
        EXPECT_TRUE (program.isRunning());
        EXPECT_TRUE (program.shows (window));
        EXPECT_EQ (GuiProgram::windowTitle (window), "run* - Bench QEL") << "the changed session is kept";
    }
}

// A folder's name typed into a file chooser and Return enter that folder and leave the file-name
// box empty, so the next name typed and Return choose a file in it: a sub-folder and ".." in the
// Save as chooser (the session saved there, with its ending also after a name with another
// one), in the Open chooser and in the firmware file's chooser.
TEST_F (FileChoosersDesktopGuiTest, AFolderTypedAndReturnEnterItAndTheNextNameIsAFileInIt)
{
    const auto documents = home() / "Documents", firmware = home() / "firmware";
    std::filesystem::create_directories (documents / "fw");
    std::filesystem::create_directories (firmware);
    std::ofstream (firmware / "interface.bin") << "image";
    std::ofstream (home() / "top.bin") << "image";
    const auto window = start ("SelectedTab=\"Options\"");
    ASSERT_FALSE (window.empty());

    struct Save
    {
        std::vector<std::string> typed;
        std::filesystem::path saved;
        const char* title;
    };
    const Save saves[] = {
        { { "fw", "bench2" }, documents / "fw" / "bench2.qelsession", "^bench2 - Bench QEL$" },
        { { "..", "sess" }, documents / "sess.qelsession", "^sess - Bench QEL$" },
        { { "run.v2" }, documents / "run.v2.qelsession", "^run.v2 - Bench QEL$" },
    };
    for (const auto& save : saves)
    {
        SCOPED_TRACE (save.saved);
        // File > Save session file as... (above "Exit", the last item).
        ASSERT_FALSE (fromFileMenu (window, { "Up", "Up", "Return" }, "^Save settings$").empty());
        ASSERT_TRUE (typeEachThenReturn (save.typed));
        EXPECT_FALSE (program.waitForWindow (save.title).empty());
        EXPECT_TRUE (std::filesystem::is_regular_file (save.saved));
    }
    EXPECT_FALSE (std::filesystem::exists (documents / "fw" / "fwbench2.qelsession"));
    EXPECT_FALSE (std::filesystem::exists (documents / "..sess"));
    EXPECT_FALSE (std::filesystem::exists (documents / "run.v2"));

    // File > Open a session file, starting beside the last file saved.
    ASSERT_FALSE (fromFileMenu (window, { "Down", "Down", "Return" }, "^Load settings$").empty());
    ASSERT_TRUE (typeEachThenReturn ({ "fw", "bench2.qelsession" }));
    EXPECT_FALSE (program.waitForWindow ("^bench2 - Bench QEL$").empty());

    // "Update" of "Firmware" ("Download firmware"), starting in the home folder, then in the
    // folder of the file chosen before.
    EXPECT_TRUE (chooseFirmwareFile (window, { "firmware", "interface.bin" }));
    EXPECT_TRUE (chooseFirmwareFile (window, { "..", "top.bin" }));

    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
    EXPECT_NE (zelk::test::readFile (settingsFile()).find ("LastFolder=\"" + home().string() + "\""), std::string::npos)
        << "the folder of top.bin, chosen last";
}

// A firmware file refused before any request reaches the unit (its name holds no version) leaves
// the session as it was: the title keeps the file's name and the changed mark, and Ctrl+S then
// writes that file without asking for a name.
TEST_F (FileChoosersDesktopGuiTest, ARefusedFirmwareFileLeavesTheSessionItsFileAndItsChange)
{
    const auto logs = home() / "logs";
    std::filesystem::create_directories (logs);
    std::ofstream (home() / "noversion.bin") << "image";
    const auto window = start ("DiagnosticLoggingEnabled=\"1\" DiagnosticLoggingDirectory=\"" + logs.string() + "\"");
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (saveAs (window, "sub3", "sub3"));
    ASSERT_TRUE (changeFirstGain (window, "sub3"));
    const auto file = home() / "Documents" / "sub3.qelsession";
    ASSERT_TRUE (std::filesystem::exists (file));
    const auto saved = zelk::test::readFile (file);

    // "Options", then "Update" of "Firmware": the file, and "Continue" in the question after it.
    ASSERT_TRUE (zelk::test::waitUntil ([&] {
        GuiProgram::click (window, 160, 38);
        return zelk::test::waitUntil ([&] { return ! questionShowsIn (window); }, std::chrono::seconds (2));
    }));
    ASSERT_FALSE (fromButton (window, 446, 98, "^Please select the firmware image file$").empty());
    ASSERT_TRUE (typeThenPress ("noversion.bin", "Return"));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }, std::chrono::seconds (15)));
    ASSERT_TRUE (GuiProgram::key (window, "Return"));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return logText (logs).find ("Cannot determine DFU image version") != std::string::npos; },
                                        std::chrono::seconds (15)))
        << "the refusal";
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }));
    picture ("refused-firmware-file.png");
    EXPECT_EQ (GuiProgram::windowTitle (window), "sub3* - Bench QEL");

    EXPECT_TRUE (closeMessagesUntil (window, [&] { return ! questionShowsIn (window); }));
    EXPECT_EQ (GuiProgram::windowTitle (window), "sub3* - Bench QEL") << "the session keeps its file and its change";
    ASSERT_TRUE (GuiProgram::key (window, "ctrl+s"));
    EXPECT_FALSE (program.waitForWindow ("^sub3 - Bench QEL$").empty()) << "Ctrl+S saves into the file";
    EXPECT_TRUE (program.findWindows ("^Save settings$").empty()) << "no name asked";
    EXPECT_NE (zelk::test::readFile (file), saved) << "the change is in the file";
    EXPECT_EQ (journal().find ("StartDfuDownload"), std::string::npos);
}

// A name ending in "/" (or a backslash) is a folder's: Return enters a folder that is there and
// leaves the box for a file's name in it. A folder that is not there, as a name, as a full path
// or on the way to a file, shows "No such folder", chooses nothing and writes nothing, in the
// Save as, Open and firmware file choosers, by Return and by the dialog's button alike.
TEST_F (FileChoosersDesktopGuiTest, ATypedFolderStaysAFolderAndAMissingOneIsRefused)
{
    const auto documents = home() / "Documents";
    std::filesystem::create_directories (documents / "existing");
    std::filesystem::create_directories (documents / "other");
    std::ofstream (home() / "interface.bin") << "image";
    const auto window = start ("SelectedTab=\"Options\"");
    ASSERT_FALSE (window.empty());

    const auto saveAsChooser = [&] { return fromFileMenu (window, { "Up", "Up", "Return" }, "^Save settings$"); };
    /** The message about the missing folder shows and has the keyboard; Return closes it and
        the chooser, still there, has the keyboard again. */
    const auto refused = [&] (const std::string& chooser) {
        if (waitForKeyboardIn ("^No such folder$").empty())
            return ::testing::AssertionFailure() << "no \"No such folder\" with the keyboard";
        picture ("no-such-folder.png");
        if (! typeThenPress ({}, "Return") || ! zelk::test::waitUntil ([&] { return program.findWindows ("^No such folder$").empty(); }))
            return ::testing::AssertionFailure() << "the message stays";
        if (! program.shows (chooser) || waitForKeyboardIn ("^" + GuiProgram::windowTitle (chooser) + "$").empty())
            return ::testing::AssertionFailure() << "the chooser has gone or lost the keyboard";
        return ::testing::AssertionSuccess();
    };

    struct Missing
    {
        std::string typed;
        bool byButton; // the dialog's "Save" clicked, in place of Return
    };
    const Missing missing[] = {
        { "sub3/", false },
        { (documents / "nosuch").string() + "/", false },
        { "nosuch\\", false },
        { "nosuch/deeper/name", false },
        { "sub3/", true },
    };
    for (const auto& each : missing)
    {
        SCOPED_TRACE (each.typed + (each.byButton ? " and Save" : " and Return"));
        const auto chooser = saveAsChooser();
        ASSERT_FALSE (chooser.empty());
        ASSERT_TRUE (typeThenPress (each.typed, each.byButton ? "" : "Return"));
        if (each.byButton)
        {
            // "Save", at the dialog's bottom right.
            const auto size = zelk::test::windowGeometry (chooser);
            ASSERT_TRUE (size && GuiProgram::click (chooser, size->width - 55, size->height - 23));
        }
        EXPECT_TRUE (refused (chooser));
        ASSERT_TRUE (typeThenPress ({}, "Escape"));
        EXPECT_TRUE (zelk::test::waitUntil ([&] { return ! program.shows (chooser); }));
    }
    EXPECT_EQ (GuiProgram::windowTitle (window), "Bench QEL") << "nothing saved";
    for (const auto& entry : std::filesystem::recursive_directory_iterator (documents))
        EXPECT_FALSE (entry.is_regular_file()) << entry.path();

    // A folder that is there, with "/" and with a backslash: entered, the next name a file in it.
    const struct
    {
        std::vector<std::string> typed;
        std::filesystem::path saved;
        const char* title;
    } saves[] = {
        { { "existing/", "inside" }, documents / "existing" / "inside.qelsession", "^inside - Bench QEL$" },
        { { (documents / "other").string() + "\\", "there" }, documents / "other" / "there.qelsession", "^there - Bench QEL$" },
    };
    for (const auto& save : saves)
    {
        SCOPED_TRACE (save.saved);
        ASSERT_FALSE (saveAsChooser().empty());
        ASSERT_TRUE (typeEachThenReturn (save.typed));
        EXPECT_FALSE (program.waitForWindow (save.title).empty());
        EXPECT_TRUE (std::filesystem::is_regular_file (save.saved));
    }
    EXPECT_FALSE (std::filesystem::exists (documents / "existing.qelsession"));

    // Open: a path through a missing folder is refused where the chooser is.
    const auto open = fromFileMenu (window, { "Down", "Down", "Return" }, "^Load settings$");
    ASSERT_FALSE (open.empty());
    ASSERT_TRUE (typeThenPress ("nosuch/x", "Return"));
    EXPECT_TRUE (refused (open));
    ASSERT_TRUE (typeEachThenReturn ({ "../existing/inside.qelsession" })) << "the chooser stays where it was";
    EXPECT_FALSE (program.waitForWindow ("^inside - Bench QEL$").empty());
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ! program.shows (open); }));

    // "Download firmware": the same, and no question follows.
    const auto firmware = fromButton (window, 446, 98, "^Please select the firmware image file$");
    ASSERT_FALSE (firmware.empty());
    ASSERT_TRUE (typeThenPress ("nosuch/interface.bin", "Return"));
    EXPECT_TRUE (refused (firmware));
    ASSERT_TRUE (typeThenPress ({}, "Escape"));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return ! program.shows (firmware); }));
    EXPECT_TRUE (noQuestionStaysIn (window));
}

// The name typed is completed before anything is asked, and one question names the file that
// will be written: "run.v2" with "run.v2" and "run.v2.qelsession" there asks once, about the
// second, which "Overwrite" then replaces ("run.v2" untouched); "trail." the same; blanks at the
// end are dropped as dots are.
TEST_F (FileChoosersDesktopGuiTest, OneOverwriteQuestionAboutTheFileWritten)
{
    const auto documents = home() / "Documents";
    std::filesystem::create_directories (documents);
    for (const auto* name : { "run.v2", "run.v2.qelsession", "trail.qelsession" })
        std::ofstream (documents / name) << "old";
    const auto window = start ("SelectedTab=\"Options\"");
    ASSERT_FALSE (window.empty());

    const struct
    {
        const char* typed;
        std::filesystem::path written;
        bool asked;
    } saves[] = {
        { "run.v2", documents / "run.v2.qelsession", true },
        { "trail.", documents / "trail.qelsession", true },
        { "sp   ", documents / "sp.qelsession", false },
    };
    for (const auto& save : saves)
    {
        SCOPED_TRACE (save.typed);
        const auto chooser = fromFileMenu (window, { "Up", "Up", "Return" }, "^Save settings$");
        ASSERT_FALSE (chooser.empty());
        ASSERT_TRUE (typeThenPress (save.typed, "Return"));
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return ! program.shows (chooser); }));
        const auto title = "^" + save.written.stem().string() + " - Bench QEL$";
        if (save.asked)
        {
            // The question waits for the module reads that the start brought.
            ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }, std::chrono::seconds (30))) << "the question";
            picture (save.written.stem().string() + "-overwrite-question.png");
            EXPECT_TRUE (program.findWindows ("^File already exists$").empty()) << "the chooser's own question besides";
            EXPECT_EQ (zelk::test::readFile (save.written), "old") << "written before the answer";
            // "Overwrite" (Return, again until taken: a loaded program may show the question
            // before it takes keys).
            EXPECT_TRUE (closeMessagesUntil (window, [&] { return GuiProgram::windowTitle (window) == title.substr (1, title.size() - 2); }));
        }
        EXPECT_FALSE (program.waitForWindow (title).empty());
        EXPECT_NE (zelk::test::readFile (save.written).find ("ZelkQELSession"), std::string::npos);
        EXPECT_TRUE (noQuestionStaysIn (window)) << "a second question";
    }
    EXPECT_EQ (zelk::test::readFile (documents / "run.v2"), "old");
    EXPECT_FALSE (std::filesystem::exists (documents / "sp   .qelsession"));
}

// The close button asks the save question, of Exit without a tray icon and of Close main window
// with one; further clicks on the close button, and Ctrl+W, bring the main window forward only
// for the question to come back over it with the keyboard, also when a control of the window
// held the keyboard before.
TEST_F (FileChoosersDesktopGuiTest, TheSaveQuestionStaysInFrontOfTheMainWindow)
{
    // The client windows from the bottom of the stack to the top, as the window manager has them.
    const auto stacking = [] {
        const auto line = zelk::test::runCommand ({ "xprop", "-root", "_NET_CLIENT_LIST_STACKING" }).output;
        std::vector<std::string> ids;
        const std::regex id ("0x[0-9a-f]+");
        for (auto it = std::sregex_iterator (line.begin(), line.end(), id); it != std::sregex_iterator(); ++it)
            ids.push_back (zelk::test::decimalWindowId (it->str()));
        return ids;
    };

    for (const bool trayIcon : { false, true })
    {
        SCOPED_TRACE (trayIcon ? "with a tray icon" : "without a tray icon");
        const auto window = start (trayIcon ? "ShowTrayIcon=\"1\"" : "ShowTrayIcon=\"0\"");
        ASSERT_FALSE (window.empty());
        if (trayIcon)
        {
            ASSERT_FALSE (program.waitForTrayIcon().empty());
        }
        const std::string name = trayIcon ? "front1" : "front0";
        ASSERT_TRUE (saveAs (window, name, name));
        ASSERT_TRUE (changeFirstGain (window, name));
        // The keyboard goes to another program while the gain box holds it: the window takes it
        // back into the box when it is focused again.
        GuiProgram other;
        ASSERT_TRUE (other.start ("/usr/bin/xmessage", { "-title", "elsewhere", "another program" }));
        std::string elsewhere; // found by its title: the program does not give its process id
        ASSERT_TRUE (zelk::test::waitUntil ([&] {
            const auto found = zelk::test::windowIds (zelk::test::runCommand ({ "xdotool", "search", "--onlyvisible", "--name", "^elsewhere$" }).output);
            elsewhere = found.empty() ? std::string() : found.front();
            return ! elsewhere.empty();
        }));
        ASSERT_EQ (zelk::test::runCommand ({ "xdotool", "windowactivate", elsewhere }).status, 0);
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return zelk::test::runCommand ({ "xdotool", "getwindowfocus" }).output == elsewhere + "\n"; }));
        ASSERT_TRUE (zelk::test::waitUntil ([&] {
            return GuiProgram::clickCloseButton (window) && ! program.waitForWindow ("^Closing document...$", std::chrono::seconds (3)).empty();
        }));
        const auto question = waitForKeyboardIn ("^Closing document...$");
        ASSERT_FALSE (question.empty());

        const auto questionInFront = [&] {
            const auto ids = stacking();
            const auto at = [&] (const std::string& w) { return std::find (ids.begin(), ids.end(), w) - ids.begin(); };
            return at (question) < (long) ids.size() && at (window) < at (question)
                   && zelk::test::runCommand ({ "xdotool", "getwindowfocus" }).output == question + "\n";
        };
        // In front with the keyboard, and still so at several looks in a row.
        const auto staysInFront = [&] {
            int looks = 0;
            return zelk::test::waitUntil ([&] { return (looks = questionInFront() ? looks + 1 : 0) >= 5; }, std::chrono::seconds (10),
                                          [] { std::this_thread::sleep_for (std::chrono::milliseconds (100)); });
        };

        for (int click = 0; click < 2; ++click)
        {
            SCOPED_TRACE ("close button " + std::to_string (click + 1));
            ASSERT_TRUE (GuiProgram::clickCloseButton (window));
            EXPECT_TRUE (staysInFront());
        }
        // The main window activated, as a click on its task-bar entry does, and Ctrl+W.
        ASSERT_EQ (zelk::test::runCommand ({ "xdotool", "windowactivate", window }).status, 0);
        ASSERT_TRUE (typeThenPress ({}, "ctrl+w"));
        EXPECT_TRUE (staysInFront()) << "after Ctrl+W";
        picture (name + "-save-question-in-front.png");
        EXPECT_EQ (program.findWindows ("^Closing document...$").size(), 1u);

        // "Discard changes": the command goes on, Exit ends the program, Close main window
        // closes the window to the tray.
        ASSERT_TRUE (typeThenPress ({}, "d"));
        if (trayIcon)
            EXPECT_TRUE (zelk::test::waitUntil ([&] { return ! program.shows (window); }));
        else
            EXPECT_EQ (program.waitForExit (std::chrono::seconds (15)), 0);
    }
}
