// The real control panel's TDM tab driven as a person would use it, on an X server of the test's
// own with a simulated QEL-T: a setting changed and "Update" clicked reach the module's registers.
#include "ControlPanelProgramTest.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <regex>

namespace
{
// Places in the main window (960 x 620, the menu bar and the unit panel's tab bar above the
// TDM panel), found on its screenshots.
constexpr int tdmTab[] { 100, 38 };
constexpr int invertSclkToggle[] { 204, 159 };
constexpr int updateButton[] { 731, 108 };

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
};
} // namespace

TEST_F (TDMPanelGuiTest, AnInvertedClockReachesTheModuleWithUpdate)
{
    ASSERT_EQ (qelsim ({ "reset" }).status, 0);
    ASSERT_EQ (qelsim ({ "unplug", "0" }).status, 0);
    ASSERT_EQ (qelsim ({ "plug", "qel-tb" }).status, 0);
    ASSERT_TRUE (program.start (binary ("Zelk QEL Control Panel")));
    const auto window = program.waitForWindow ("QEL-TB");
    ASSERT_FALSE (window.empty()) << program.output();

    // "Update" is active once the module's registers are read (the module is ready 1.5 s after the plug).
    const std::regex fsyncRead ("AudioControlRequestGet [^\\n]*unitId=0xa4 selector=0x03 channel=2 length=2");
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return journalHas (fsyncRead); }, std::chrono::seconds (15)));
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
