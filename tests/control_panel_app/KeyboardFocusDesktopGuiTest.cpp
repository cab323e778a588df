// The keyboard on the pages of the real control panel: a control that holds it shows a ring, and
// keys meant for the page scroll it without changing any value.
#include "ControlPanelProgramTest.h"

#include <gtest/gtest.h>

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
    std::string pixelsOf (const std::string& window) const
    {
        const auto shot = (program.folder().path() / "page-now.rgb").string();
        if (zelk::test::runCommand ({ "import", "-window", window, "-crop", "560x200+10+60", "+repage", "rgb:" + shot }).status != 0)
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
// goes, Down twice scrolls the page and writes nothing. QEL-C: a click on the "DC output voltage"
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

    // QEL-C: the click on the slider's track writes its value (once the tab shows and its read
    // has ended); the keys after it write nothing.
    ASSERT_TRUE (zelk::test::waitUntil (
        [&] {
            GuiProgram::click (window, comboTabX, tabY);
            GuiProgram::click (window, sliderX, sliderY);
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
