#pragma once

// Questions of the real control panel put to the user while it runs, on the bare server and on a
// desktop: the unit "outdated" (interface, QEL-C and QEL-T firmware behind the carried versions)
// makes the program ask at start-up and again after each firmware operation.
#include "ControlPanelProgramTest.h"

#include <gtest/gtest.h>

#include <sstream>

namespace zelk::test
{
class QuestionProgramTest : public ControlPanelProgramTest
{
protected:
    void SetUp() override
    {
        ControlPanelProgramTest::SetUp();
        shortenFirmwarePauses();
    }

    /** Starts the program against the outdated unit with these settings, with or without its
        tray icon; its main window. */
    std::string startOutdated (const std::string& settings, bool trayIcon = false)
    {
        EXPECT_EQ (qelsim ({ "reset" }).status, 0);
        EXPECT_EQ (qelsim ({ "unplug", "0" }).status, 0);
        EXPECT_EQ (qelsim ({ "plug", "outdated" }).status, 0);
        writeSettings (std::string ("AutoFirmwareUpdate=\"1\" ShowTrayIcon=\"") + (trayIcon ? "1" : "0") + "\" " + settings);
        EXPECT_TRUE (program.start (controlPanel()));
        return program.waitForWindow ("QEL-CT");
    }

    bool journalShows (const std::string& text) const { return journal().find (text) != std::string::npos; }

    /** Keys to whichever window has the keyboard focus, as a person types (no focus of our own). */
    static bool typeKeys (const std::string& keys) { return runCommand ({ "xdotool", "key", "--delay", "20", keys }).status == 0; }

    /** The main window at its smallest size (400 x 150, the window manager's frame included on a
        desktop): the start-up question, much larger, shows whole as a window of its own in front
        of it, centred on it, and a click on its "Update" answers it. The main window keeps its
        size. */
    void aQuestionShowsWholeAtTheSmallestSize (const std::string& pictureName)
    {
        const auto window = startOutdated ("MainWindowState=\"100 100 400 150\"");
        ASSERT_FALSE (window.empty());
        const auto question = program.waitForWindow ("^Zelk QEL Control Panel$", std::chrono::seconds (60));
        ASSERT_FALSE (question.empty()) << "the question has a window of its own";

        // Read once it has settled (a window manager places a new window a moment later).
        std::optional<WindowGeometry> asked, main;
        ASSERT_TRUE (waitUntil ([&] {
            const auto before = windowGeometry (question);
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            asked = windowGeometry (question);
            main = windowGeometry (window);
            return asked && main && asked == before;
        }));
        picture (pictureName);
        int screenWidth = 0, screenHeight = 0;
        std::istringstream (runCommand ({ "xdotool", "getdisplaygeometry" }).output) >> screenWidth >> screenHeight;
        EXPECT_GT (asked->width, main->width) << *asked << " over " << *main;
        EXPECT_GT (asked->height, main->height) << *asked << " over " << *main;
        EXPECT_GE (asked->x, 0);
        EXPECT_GE (asked->y, 0);
        EXPECT_LE (asked->x + asked->width, screenWidth);
        EXPECT_LE (asked->y + asked->height, screenHeight);
        // Centred on the main window (its inside; a frame moves it by a few pixels).
        EXPECT_NEAR (asked->x + asked->width / 2, main->x + main->width / 2, 16) << *asked << " over " << *main;
        EXPECT_NEAR (asked->y + asked->height / 2, main->y + main->height / 2, 16) << *asked << " over " << *main;
        EXPECT_LE (main->width, 400);
        EXPECT_LE (main->height, 150);

        // "Update", left of the buttons' middle near the bottom; a click that a busy program
        // missed is made again while the question shows.
        EXPECT_TRUE (waitUntil (
            [&] {
                if (program.shows (question))
                    GuiProgram::click (question, asked->width / 2 - 73, asked->height / 2 + 62);
                return waitUntil ([&] { return journalShows ("LoadFirmwareImageFromBuffer"); }, std::chrono::seconds (3));
            },
            std::chrono::seconds (40)))
            << "the click on \"Update\" answered the question";
    }
};
} // namespace zelk::test
