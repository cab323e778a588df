// The settings page in the real control panel, driven as a person would: the program opens on
// its remembered "Options" tab, and clicks, keys and the mouse wheel on the page reach the simulated
// unit (seen in the driver's journal).

#include "ControlPanelProgramTest.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>

namespace
{
class SettingsProgramTest : public zelk::test::ControlPanelProgramTest
{
protected:
    void SetUp() override
    {
        ControlPanelProgramTest::SetUp();
        // The unit panel opens on the settings page.
        writeSettings ("SelectedTab=\"Options\"");
    }

    /** Repeats an action that a busy program may miss until the journal shows `expected`; an
        action that was only slow is not repeated once its request is in the journal. */
    bool actUntilJournalShows (const std::function<bool()>& act, const std::string& expected)
    {
        const std::regex pattern (expected);
        auto shown = [&] { return std::regex_search (journal(), pattern); };
        auto pause = [] { std::this_thread::sleep_for (std::chrono::milliseconds (200)); };
        return zelk::test::waitUntil ([&] { return shown() || (act() && zelk::test::waitUntil (shown, std::chrono::seconds (3), pause)); },
                                      std::chrono::seconds (20), pause);
    }

    /** Presses the keys one after the other (xdotool's key names). */
    static bool keys (std::initializer_list<std::string> names)
    {
        std::vector<std::string> command { "xdotool", "sleep", "0.5", "key", "--delay", "100" };
        command.insert (command.end(), names);
        return zelk::test::runCommand (command).status == 0;
    }

    /** Changes one row of each kind on the page, each seen in the journal: "Source" one down to
        "USB" in its box's menu; the "Windows system audio (WASAPI)" toggle off, which writes the
        "no device" profiles (the input's "rec_no_dev" in UTF-16 after its format id 1); and
        "Custom name": a new name typed, "Write", then Return on the question ("Write") and on the
        notice ("Close"), the calibration block written holding the name ("Lab 7" from byte 4).
        Row places inside the main window (960 wide): the menu bar and the tab bar above the page,
        the panel from x 10 of the page, rows 25 high under section headers, the content column
        from x 275 of the panel. */
    void changeSourceWASAPIAndCustomName (const std::string& window)
    {
        EXPECT_TRUE (actUntilJournalShows ([&] { return program.chooseFromMenu (window, 420, 295, { "Down", "Return" }); },
                                           "AudioControlRequestSet [^\\n]*unitId=0xa1 selector=0x8b channel=0 length=1 data=02"));
        EXPECT_TRUE (actUntilJournalShows ([&] { return zelk::test::GuiProgram::click (window, 297, 539); },
                                           "SetSoundDeviceProfile [^\\n]*data=010000007200650063005f006e006f005f0064006500760000"));
        EXPECT_TRUE (actUntilJournalShows (
            [&] {
                return zelk::test::GuiProgram::click (window, 350, 197) && keys ({ "ctrl+a" })
                       && zelk::test::runCommand ({ "xdotool", "type", "--delay", "50", "Lab 7" }).status == 0
                       && zelk::test::GuiProgram::click (window, 460, 197) && keys ({ "Return" });
            },
            "AudioControlRequestSet [^\\n]*unitId=0xa1 selector=0x89 channel=127 length=32 data=[0-9a-f]{8}4c61622037"));
        EXPECT_TRUE (keys ({ "Return" }));
    }

    /** A picture of the window in the test's folder, also kept in ZELK_KEEP_SCREENSHOTS when set. */
    void picture (const std::string& window, const std::string& name)
    {
        const auto file = program.folder() / name;
        EXPECT_EQ (zelk::test::runCommand ({ "import", "-window", window, file.string() }).status, 0);
        if (const char* keep = std::getenv ("ZELK_KEEP_SCREENSHOTS"))
            std::filesystem::copy_file (file, std::filesystem::path (keep) / file.filename(), std::filesystem::copy_options::overwrite_existing);
    }
};
} // namespace

// The clock source, the WASAPI toggle (clicked once: one profile written) and a written custom
// name reach the unit.
TEST_F (SettingsProgramTest, ClockSourceWASAPIAndCustomNameReachTheUnit)
{
    ASSERT_EQ (qelsim ({ "reset" }).status, 0);
    ASSERT_TRUE (program.start (binary ("Zelk QEL Control Panel")));
    const auto window = program.waitForWindow ("^Bench QEL$");
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (zelk::test::GuiProgram::focus (window));
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);

    changeSourceWASAPIAndCustomName (window);
    const auto all = journal();
    const std::regex profileSet ("SetSoundDeviceProfile");
    EXPECT_EQ (std::distance (std::sregex_iterator (all.begin(), all.end(), profileSet), std::sregex_iterator()), 1) << "the toggle was clicked once";

    picture (window, "settings-page.png");
}

// As a new user would: no settings file, two units, the start-up firmware question answered
// "Don't update" (Escape), a third unit plugged (the session and the page are rebuilt), then the
// Options tab: each change reaches the unit as one request, from the program's one handle.
TEST_F (SettingsProgramTest, EachChangeOnTheOptionsTabIsOneRequestAfterTheStartUpQuestionAndAPlug)
{
    std::filesystem::remove (settingsFile());
    ASSERT_EQ (qelsim ({ "reset" }).status, 0);
    ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
    ASSERT_EQ (qelsim ({ "plug", "two-units" }).status, 0);
    ASSERT_TRUE (program.start (binary ("Zelk QEL Control Panel")));
    const auto window = program.waitForWindow ("^Zelk QEL-AC$");
    ASSERT_FALSE (window.empty());
    // The question comes once the unit's modules are read; "Don't update" (Escape, again if a
    // busy program missed it) until it has gone, then the "Options" tab, whose clock status row
    // then polls the clock source.
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return questionShowsIn (window); }, std::chrono::seconds (30)));
    const auto dontUpdate = [&] {
        zelk::test::GuiProgram::key (window, "Escape");
        std::this_thread::sleep_for (std::chrono::milliseconds (200));
    };
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return ! questionShowsIn (window); }, std::chrono::seconds (20), dontUpdate));
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    ASSERT_TRUE (actUntilJournalShows ([&] { return zelk::test::GuiProgram::click (window, 159, 37); },
                                       "AudioControlRequestGet [^\\n]*selector=0x8b "));

    const auto plugged = qelsim ({ "plug", "qel-ah" });
    ASSERT_EQ (plugged.status, 0);
    const auto key = plugged.output.substr (plugged.output.rfind (' ') + 1, 9);
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return journal().find ("OpenDeviceByIndex handle=") != std::string::npos
                                                     && journal().find ("unit=" + key) != std::string::npos; }));
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);

    // The rows as on the default unit's page.
    changeSourceWASAPIAndCustomName (window);

    // Late requests of a change made twice would come within a moment.
    std::this_thread::sleep_for (std::chrono::seconds (2));
    const auto all = journal();
    const auto count = [&] (const std::string& pattern) {
        const std::regex request (pattern);
        return std::distance (std::sregex_iterator (all.begin(), all.end(), request), std::sregex_iterator());
    };
    EXPECT_EQ (count ("AudioControlRequestSet [^\\n]*selector=0x8b channel=0 length=1 data=02"), 1) << all;
    EXPECT_EQ (count ("SetSoundDeviceProfile [^\\n]*data=010000007200650063005f006e006f005f0064006500760000"), 1) << all;
    EXPECT_EQ (count ("AudioControlRequestSet [^\\n]*selector=0x89 channel=127 length=32 data=[0-9a-f]{8}4c61622037"), 1) << all;
    EXPECT_EQ (count ("StartDfu"), 0) << all;

    picture (window, "settings-page-after-plug.png");
}

// At the smallest window the page scrolls down as well as sideways: the wheel over the page
// brings the last row into view, and its toggle then reaches the unit. (Below the rows, the wheel
// once scrolled the page sideways only, and the rows were a squeezed list of their own.)
TEST_F (SettingsProgramTest, AtTheSmallestWindowTheWheelBringsTheLastSettingIntoView)
{
    ASSERT_EQ (qelsim ({ "reset" }).status, 0);
    ASSERT_TRUE (program.start (controlPanel()));
    const auto window = program.waitForWindow ("^Bench QEL$");
    ASSERT_FALSE (window.empty());
    ASSERT_EQ (zelk::test::runCommand ({ "xdotool", "windowsize", window, "400", "150" }).status, 0);
    ASSERT_TRUE (zelk::test::waitUntil ([&] {
        const auto geometry = zelk::test::windowGeometry (window);
        return geometry && geometry->width == 400 && geometry->height == 150;
    }));
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);

    // Below the rows, far more notches than the page needs; the view stops at the page's end.
    ASSERT_EQ (zelk::test::runCommand ({ "xdotool", "mousemove", "--window", window, "200", "111", "click", "--repeat", "40", "--delay", "10", "5" }).status, 0);

    // "Windows system audio (WASAPI)", the last row (25 high), ends at the page's bottom margin
    // (10) above the horizontal scroll bar, which sits on the status bar: its toggle at (297, 93).
    EXPECT_TRUE (actUntilJournalShows ([&] { return zelk::test::GuiProgram::click (window, 297, 93); },
                                       "SetSoundDeviceProfile [^\\n]*data=010000007200650063005f006e006f005f0064006500760000"));

    picture (window, "settings-page-smallest.png");
}
