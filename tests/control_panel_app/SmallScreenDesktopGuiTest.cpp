// The real control panel on a small screen (1024 x 600) under a window manager, with the tray
// host's panel along the top of the screen, which the window manager keeps free of windows.
#include "ControlPanelProgramTest.h"

#include <gtest/gtest.h>

#include <sstream>

namespace
{
using zelk::test::WindowGeometry;

class SmallScreenDesktopGuiTest : public zelk::test::ControlPanelDesktopProgramTest
{
protected:
    /** The work area that the window manager announces: the screen less the panel. */
    static std::optional<WindowGeometry> workArea()
    {
        const auto property = zelk::test::runCommand ({ "xprop", "-root", "_NET_WORKAREA" }).output;
        const auto at = property.find ('=');
        if (at == std::string::npos)
            return std::nullopt;
        std::istringstream values (property.substr (at + 1));
        WindowGeometry area;
        char comma = 0;
        if (! (values >> area.x >> comma >> area.y >> comma >> area.width >> comma >> area.height))
            return std::nullopt;
        return area;
    }

    static bool contains (const WindowGeometry& area, const WindowGeometry& window)
    {
        return window.x >= area.x && window.y >= area.y && window.x + window.width <= area.x + area.width
               && window.y + window.height <= area.y + area.height;
    }

    /** The window manager's frame around the window once it stays where it is. */
    static std::optional<WindowGeometry> settledFrame (const std::string& window)
    {
        const auto before = zelk::test::windowGeometry (zelk::test::frameWindow (window));
        std::this_thread::sleep_for (std::chrono::milliseconds (300));
        const auto frame = zelk::test::frameWindow (window);
        const auto after = zelk::test::windowGeometry (frame);
        return frame != window && after == before ? after : std::nullopt;
    }
};
} // namespace

// The first start (no place kept) and a start with the place kept on a larger screen: the whole
// window, title bar and status bar included, opens in the work area, made smaller to fit. The
// place it is left at is the fitted one.
TEST_F (SmallScreenDesktopGuiTest, TheMainWindowOpensWholeOnTheScreen)
{
    // Once the window manager keeps the panel's edge free: the tray host's panel may come late
    // on a loaded machine, so this waits as long as the desktop's start waits for the tray host.
    std::optional<WindowGeometry> area;
    ASSERT_TRUE (zelk::test::waitUntil (
        [&] {
            area = workArea();
            return area.has_value() && area->height < 600;
        },
        std::chrono::seconds (30)));
    ASSERT_EQ (area->width, 1024);

    struct Case
    {
        const char* what;
        const char* kept;
        int insideWidth; // 0: as wide as the work area, frame included
    };
    for (const auto& c : { Case { "the first start", "", 960 }, Case { "a place kept on a larger screen", "150 120 1200 800 frame 20 1 5 1", 0 } })
    {
        SCOPED_TRACE (c.what);
        writeSettings (std::string ("ShowTrayIcon=\"0\"") + (*c.kept != 0 ? std::string (" MainWindowState=\"") + c.kept + "\"" : ""));
        ASSERT_TRUE (program.start (controlPanel()));
        const auto window = program.waitForWindow ("^Bench QEL$");
        ASSERT_FALSE (window.empty());

        std::optional<WindowGeometry> frame;
        EXPECT_TRUE (zelk::test::waitUntil ([&] {
            frame = settledFrame (window);
            return frame.has_value() && contains (*area, *frame);
        })) << (frame ? *frame : WindowGeometry {})
            << " in " << *area;
        picture (std::string (c.what) + ".png");
        const auto inside = zelk::test::windowGeometry (window);
        ASSERT_TRUE (inside.has_value() && frame.has_value());
        EXPECT_EQ (inside->width, c.insideWidth != 0 ? c.insideWidth : area->width - (frame->width - inside->width));
        EXPECT_EQ (frame->height, area->height) << "as high as the work area";

        program.signal (SIGTERM);
        ASSERT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
        const std::string left = std::to_string (inside->x) + " " + std::to_string (inside->y) + " " + std::to_string (inside->width) + " "
                                 + std::to_string (inside->height) + " frame ";
        const auto settings = zelk::test::readFile (settingsFile());
        EXPECT_NE (settings.find ("MainWindowState=\"" + left), std::string::npos) << settings;
    }
}
