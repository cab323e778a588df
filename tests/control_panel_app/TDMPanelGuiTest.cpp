// The real control panel's TDM tab driven as a person would use it, on an X server of the test's
// own with a simulated QEL-T: a setting changed and "Update" clicked reach the module's registers.
#include "ControlPanelProgramTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <utility>
#include <vector>

namespace
{
// Places in the main window (960 x 620, the menu bar and the unit panel's tab bar above the
// TDM panel), found on its screenshots.
constexpr int tdmTab[] { 100, 38 };
constexpr int invertSclkToggle[] { 204, 159 };
constexpr int updateButton[] { 731, 108 };
// The FSYNC sliders (250 x 22 at x = 960 x 0.33 - 125, their text boxes 80 wide): the knob's
// centre runs from x = 283 to 431 for the range; position 0 to 255, width 1 to 128.
constexpr int fsyncTrackLeft = 283, fsyncTrackLength = 148, positionSliderY = 274, widthSliderY = 299;

class TDMPanelGuiTest : public zelk::test::ControlPanelProgramTest
{
protected:
    void SetUp() override
    {
        ControlPanelProgramTest::SetUp();
        program.setVariable ("ZELKQEL_TDM_PAUSE_MS", "20");
        // The scenario's QEL-T runs an old image: no firmware question over the panel.
        writeSettings ("AutoFirmwareUpdate=\"0\"");
    }

    bool journalHas (const std::regex& pattern) { return std::regex_search (journal(), pattern); }

    /** Starts the program on a QEL-TB alone and waits until the module's registers are read (it
        is ready 1.5 s after the plug): the main window, or empty when it did not come to that. */
    std::string startOnAReadQELT()
    {
        if (qelsim ({ "reset" }).status != 0 || qelsim ({ "unplug", "0" }).status != 0 || qelsim ({ "plug", "qel-tb" }).status != 0
            || ! program.start (binary ("Zelk QEL Control Panel")))
            return {};
        const auto window = program.waitForWindow ("QEL-TB");
        const std::regex fsyncRead ("AudioControlRequestGet [^\\n]*unitId=0xa4 selector=0x03 channel=2 length=2");
        if (window.empty() || ! zelk::test::waitUntil ([&] { return journalHas (fsyncRead); }, std::chrono::seconds (15)))
            return {};
        return window;
    }
};
} // namespace

TEST_F (TDMPanelGuiTest, AnInvertedClockReachesTheModuleWithUpdate)
{
    // "Update" is active once the module's registers are read.
    const auto window = startOnAReadQELT();
    ASSERT_FALSE (window.empty()) << program.output();
    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);

    ASSERT_TRUE (zelk::test::GuiProgram::click (window, tdmTab[0], tdmTab[1]));
    ASSERT_TRUE (zelk::test::GuiProgram::click (window, invertSclkToggle[0], invertSclkToggle[1]));

    // The default control register 0x020F with the clock inverted (bit 5), then the FSYNC register.
    const std::regex controlWrite ("AudioControlRequestSet [^\\n]*unitId=0xa4 selector=0x03 channel=1 length=2 data=2f02");
    const std::regex fsyncWrite ("AudioControlRequestSet [^\\n]*unitId=0xa4 selector=0x03 channel=2 length=2 data=0020");
    bool written = false;
    // A click that a busy program missed is repeated; a second write of the same values does no harm.
    for (int attempt = 0; attempt < 3 && ! written; ++attempt)
        written = zelk::test::GuiProgram::click (window, updateButton[0], updateButton[1])
                  && zelk::test::waitUntil ([&] { return journalHas (fsyncWrite); }, std::chrono::seconds (5));
    ASSERT_TRUE (written);
    EXPECT_TRUE (journalHas (controlWrite));

    zelk::test::GuiProgram::screenshot ((program.folder() / "tdm-tab.png").string());
    EXPECT_TRUE (program.stop (std::chrono::seconds (10)).has_value());
}

// The FSYNC sliders at position 0 and width 32 bits: a click on either knob and a click 11 px
// beside it on the track change nothing; a drag of 10 px from the position's knob moves it by
// 10 px of the track, 10 x 255 / 148 = 17 bits. "Update" then writes position 17 and width 32.
TEST_F (TDMPanelGuiTest, OnlyADragMovesAnFsyncSlider)
{
    const auto window = startOnAReadQELT();
    ASSERT_FALSE (window.empty()) << program.output();
    ASSERT_TRUE (zelk::test::GuiProgram::click (window, tdmTab[0], tdmTab[1]));

    const int widthKnob = fsyncTrackLeft + (int) (31.0 / 127.0 * fsyncTrackLength + 0.5);
    for (const auto& [x, y] : { std::pair (fsyncTrackLeft, positionSliderY), std::pair (fsyncTrackLeft + 11, positionSliderY),
                                std::pair (widthKnob, widthSliderY), std::pair (widthKnob + 11, widthSliderY) })
        ASSERT_TRUE (zelk::test::GuiProgram::click (window, x, y));
    std::vector<std::string> drag { "xdotool", "mousemove", "--window", window, std::to_string (fsyncTrackLeft),
                                    std::to_string (positionSliderY), "mousedown", "1" };
    for (int step = 0; step < 10; ++step)
        drag.insert (drag.end(), { "sleep", "0.05", "mousemove_relative", "1", "0" });
    drag.insert (drag.end(), { "sleep", "0.1", "mouseup", "1" });
    ASSERT_EQ (zelk::test::runCommand (drag).status, 0);
    zelk::test::GuiProgram::screenshot ((program.folder() / "tdm-tab-after-clicks-and-a-drag.png").string());

    ASSERT_EQ (qelsim ({ "journal", "clear" }).status, 0);
    const std::regex anyFsyncWrite ("AudioControlRequestSet [^\\n]*unitId=0xa4 selector=0x03 channel=2 length=2 data=([0-9a-f]{4})");
    std::string written;
    const auto fsyncWritten = [&] {
        const auto all = journal();
        std::smatch data;
        if (std::regex_search (all, data, anyFsyncWrite))
            written = data[1];
        return ! written.empty();
    };
    // A click that a busy program missed is repeated; a second write of the same values does no harm.
    for (int attempt = 0; attempt < 3 && written.empty(); ++attempt)
        zelk::test::GuiProgram::click (window, updateButton[0], updateButton[1])
            && zelk::test::waitUntil (fsyncWritten, std::chrono::seconds (5));
    EXPECT_EQ (written, "1120") << "position 17, width 32: " << journal();
    EXPECT_TRUE (program.stop (std::chrono::seconds (10)).has_value());
}
