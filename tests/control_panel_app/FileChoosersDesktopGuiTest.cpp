// The file choosers and the save question of the real control panel on a desktop, used from the
// keyboard: the window manager gives each new dialog the keyboard, and the test types into
// whichever window has it, as a person does, without a click.
#include "ControlPanelProgramTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <functional>
#include <regex>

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

// A save that waits for the module read after an outside change, then Exit before it was written:
// the save finishes, then the program quits, and the file becomes the last session file. A save
// that fails keeps the program running, with its message, and the failed file is not remembered.
// Exit comes as the end-of-session request, which runs the Exit command as File > Exit does, once
// the log says the save waits: it reaches the program at once, where a slow build
// (ThreadSanitizer) would open the menu only after the read.
TEST_F (FileChoosersDesktopGuiTest, AQuitLetsAWaitingSaveFinishFirst)
{
    const auto logs = program.folder().path() / "logs";
    std::filesystem::create_directories (logs);
    struct Case
    {
        std::filesystem::path file;
        bool written;
    };
    for (const auto& each : { Case { home() / "x1.qelsession", true }, Case { home() / "nodir" / "x2.qelsession", false } })
    {
        SCOPED_TRACE (each.file);
        std::filesystem::remove_all (logs);
        std::filesystem::create_directories (logs);
        const auto window = start ("DiagnosticLoggingEnabled=\"1\" DiagnosticLoggingDirectory=\"" + logs.string() + "\"");
        ASSERT_FALSE (window.empty());
        ASSERT_FALSE (fromFileMenu (window, { "Down", "Down", "Down", "Down", "Return" }, "^Save settings$").empty());
        ASSERT_TRUE (typeThenPress (each.file.string(), {}));

        // The outside change, and as soon as the log shows the unit read again (the module
        // read follows, for about 2 s), Return and Exit.
        const auto rebuilds = [&] { return countOf (logText (logs), "Get channel 0 mic gain"); };
        const auto before = rebuilds();
        ASSERT_EQ (zelk::test::runCommand ({ binary ("zelkqel"), "mic", "--slot=1", "--input=1", "--gain=10" }).status, 0);
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return rebuilds() > before; }));
        ASSERT_TRUE (typeThenPress ({}, "Return"));
        const auto waits = "Save of " + each.file.string() + " waits for the module reads";
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return logText (logs).find (waits) != std::string::npos; })) << logText (logs);
        program.signal (SIGTERM);

        if (each.written)
        {
            EXPECT_EQ (program.waitForExit (std::chrono::seconds (15)), 0);
            EXPECT_TRUE (std::filesystem::is_regular_file (each.file));
        }
        else
        {
            // The failure is logged first, then its message shows: only that message is closed
            // (a key sent while the save still waits would reach the main window, and an Exit
            // chosen then would join the pending one and end nothing).
            const auto failed = "Failed to save " + each.file.string();
            ASSERT_TRUE (zelk::test::waitUntil ([&] { return logText (logs).find (failed) != std::string::npos; }, std::chrono::seconds (30)));
            EXPECT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); })) << "the save's message";
            EXPECT_TRUE (program.isRunning());
            EXPECT_FALSE (std::filesystem::exists (each.file));
            // The message closed, File > Exit quits (nothing waits any more; a slow program that
            // missed the menu's choice has its menu closed and is asked again).
            EXPECT_TRUE (closeMessagesUntil (window, [&] { return ! questionShowsIn (window); }));
            const auto ended = [&] { return ! program.isRunning(); };
            const bool exited = program.chooseFromMenuUntil (window, 22, 10, { "Up", "Return" }, ended, std::chrono::seconds (15));
            if (! exited)
                picture ("exit-not-taken.png");
            EXPECT_TRUE (exited) << logText (logs);
            EXPECT_EQ (program.waitForExit (std::chrono::seconds (15)), 0);
        }
        const auto log = logText (logs);
        EXPECT_NE (log.find ("waits for the save of the session file"), std::string::npos) << log;
        const auto settings = zelk::test::readFile (settingsFile());
        EXPECT_EQ (settings.find (each.file.string()) != std::string::npos, each.written) << settings;
    }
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
