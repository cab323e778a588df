// The desktop that run-with-xvfb.sh --desktop gives a test: a window manager that frames a
// program's window and closes it with its close button, and a system tray host.
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

TEST (GuiDesktop, FramesWindowsAndClosesThemWithTheCloseButton)
{
    ZELK_SKIP_WITHOUT_DESKTOP();
    EXPECT_FALSE (zelk::test::trayHostWindows().empty());

    zelk::test::GuiProgram program;
    ASSERT_TRUE (program.start (zelk::test::builtFile ("GuiHarnessDemo")));
    const auto window = program.waitForWindow ("^Zelk harness demo$");
    ASSERT_FALSE (window.empty()) << program.output();

    // The frame holds the window's inside with a title bar above it.
    const auto frame = zelk::test::frameWindow (window);
    ASSERT_NE (frame, window);
    const auto outside = zelk::test::windowGeometry (frame), inside = zelk::test::windowGeometry (window);
    ASSERT_TRUE (outside && inside);
    EXPECT_GT (inside->y, outside->y);
    EXPECT_GT (outside->width, inside->width - 1);
    EXPECT_EQ (program.trayIconWindow(), ""); // the demo has no tray icon

    ASSERT_TRUE (program.closeWithCloseButton (window));
    EXPECT_EQ (program.waitForExit (std::chrono::seconds (10)), 0);
}
