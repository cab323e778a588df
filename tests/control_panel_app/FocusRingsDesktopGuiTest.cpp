// The ring of the real control panel's controls that hold the keyboard, on a desktop: whole round
// a drop-down box, and clear of its neighbours round an AUX switch.
#include "ControlPanelProgramTest.h"

#include <gtest/gtest.h>

#include <regex>

namespace
{
using zelk::test::GuiProgram;
using zelk::test::WindowGeometry;

class FocusRingsDesktopGuiTest : public zelk::test::ControlPanelDesktopProgramTest
{
protected:
    // Places in a 960 x 620 window (inside): the tab buttons, MIC1's gain box (50 x 20), the
    // clock's "Source" box on the options page, and the QEL-C's switch of AUX output 1, whose knob
    // reaches down to y = 233; the switch of AUX input 1 below it starts at y = 250 with its digit.
    static constexpr int tabY = 38, comboTabX = 100, optionsTabX = 160;
    static constexpr int gainX = 615, gainY = 109;
    static constexpr int sourceX = 420, sourceY = 295;
    static constexpr int auxOutX = 843, auxOutY = 208, auxOutTop = 184, auxOutKnobBottom = 233, auxInTop = 250;
    static constexpr const char* ringColour = "#6eecfc"; // the skin's "on" colour

    /** The ring's extent within `across` pixels left and right of (x, y) and 80 above and
        below, once there is one. */
    std::optional<WindowGeometry> ringNear (const std::string& window, int x, int y, int across = 80)
    {
        std::optional<WindowGeometry> ring;
        const auto crop = std::to_string (2 * across) + "x160+" + std::to_string (x - across) + "+" + std::to_string (y - 80);
        zelk::test::waitUntil ([&] { return (ring = colourArea (window, ringColour, crop)).has_value(); });
        return ring;
    }

    /** Whether the ring reaches at least `across` pixels left and right of (x, y) and `down`
        pixels above and below it. */
    static bool surrounds (const std::optional<WindowGeometry>& ring, int x, int y, int across, int down)
    {
        return ring && ring->x <= x - across && ring->x + ring->width >= x + across && ring->y <= y - down
               && ring->y + ring->height >= y + down;
    }

    bool journalShows (const std::string& pattern) const { return std::regex_search (journal(), std::regex (pattern)); }
};
} // namespace

// MIC1's gain box, "10x" chosen in its list with the pointer, and the clock's "Source" box, its
// list closed with Escape: each shows its ring all round it (the "Source" box, which fills its
// row, showed only the ring's left edge). The switch of AUX output 1, clicked: its ring goes
// round its digit, track and knob and ends above the AUX input's switch and digit below it.
TEST_F (FocusRingsDesktopGuiTest, ABoxShowsItsRingAllRoundAndAnAUXSwitchsRingHidesNothingBelowIt)
{
    writeSettings ("ShowTrayIcon=\"0\" SelectedTab=\"Channels\" MainWindowState=\"100 100 960 620\"");
    ASSERT_TRUE (program.start (controlPanel()));
    const auto window = program.waitForWindow ("^Bench QEL$");
    ASSERT_FALSE (window.empty());

    // "10x", the list's second row, chosen with the pointer.
    const auto list = program.openMenu (window, gainX, gainY);
    ASSERT_FALSE (list.empty());
    ASSERT_TRUE (program.clickInMenu (list, 40, 35));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return journalShows ("AudioControlRequestSet [^\\n]*selector=0x82 channel=0 length=1 data=0a"); }));
    const auto gainRing = ringNear (window, gainX, gainY);
    picture ("gain-box-ring.png");
    EXPECT_TRUE (surrounds (gainRing, gainX, gainY, 25, 10)) << (gainRing ? *gainRing : WindowGeometry {});

    ASSERT_TRUE (GuiProgram::click (window, optionsTabX, tabY));
    ASSERT_TRUE (zelk::test::waitUntil ([&] {
        return program.chooseFromMenu (window, sourceX, sourceY, { "Escape" }) && ringNear (window, sourceX, sourceY, 200).has_value();
    }));
    const auto sourceRing = ringNear (window, sourceX, sourceY, 200);
    picture ("source-box-ring.png");
    EXPECT_TRUE (surrounds (sourceRing, sourceX, sourceY, 60, 10)) << (sourceRing ? *sourceRing : WindowGeometry {});

    // The switch takes the click once the QEL-C's read has ended (greyed, it takes none).
    ASSERT_TRUE (GuiProgram::click (window, comboTabX, tabY));
    ASSERT_TRUE (zelk::test::waitUntil (
        [&] {
            GuiProgram::click (window, auxOutX, auxOutY);
            return zelk::test::waitUntil ([&] { return journalShows ("AudioControlRequestSet [^\\n]*selector=0x83 channel=3 "); },
                                          std::chrono::seconds (3));
        },
        std::chrono::seconds (60)));
    const auto auxRing = ringNear (window, auxOutX, auxOutY);
    picture ("aux-switch-ring.png");
    ASSERT_TRUE (auxRing.has_value());
    EXPECT_LE (auxRing->y, auxOutTop) << *auxRing;
    EXPECT_GE (auxRing->y + auxRing->height, auxOutKnobBottom) << *auxRing;
    EXPECT_LE (auxRing->y + auxRing->height, auxInTop) << *auxRing << ": over the AUX input's digit";

    program.signal (SIGTERM);
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
}
