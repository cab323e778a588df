// A click on the control panel takes effect by itself, on a desktop with a window manager: the
// mouse moves onto a tab button and clicks once, and the tab changes with nothing else happening
// on the screen. An event the program read from the X connection while it waited for a reply to
// some other call must not wait in its queue until the mouse moves again.
#include "ControlPanelProgramTest.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <functional>
#include <string>
#include <vector>

// After the framework's headers: Xlib's macros would clash with its names.
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
using zelk::test::GuiProgram;

// The unit panel's tab buttons for the default unit ("Channels", "QEL-C", "Options"), below the
// menu bar: their middles, in the window.
constexpr int tabRowY = 38;
constexpr std::array<int, 3> tabX { 35, 100, 160 };
constexpr size_t channels = 0, qelC = 1, options = 2;
constexpr int tabRowWidth = 190;

/** One row of a window's pixels, read straight from the X server over a connection of the
    test's own: quick enough to watch every click (an ImageMagick screenshot takes a tenth of a
    second). */
class WindowPixels
{
public:
    WindowPixels() : display (XOpenDisplay (nullptr))
    {
        // A window that goes while it is read is an error to ignore, not the end of the test.
        XSetErrorHandler ([] (Display*, XErrorEvent*) { return 0; });
    }

    ~WindowPixels()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    WindowPixels (const WindowPixels&) = delete;
    WindowPixels& operator= (const WindowPixels&) = delete;

    std::vector<unsigned long> row (const std::string& window, int x, int y, int width)
    {
        std::vector<unsigned long> pixels;
        if (display == nullptr)
            return pixels;
        auto* image = XGetImage (display, (Window) std::stoul (window), x, y, (unsigned) width, 1, AllPlanes, ZPixmap);
        if (image == nullptr)
            return pixels;
        for (int i = 0; i < width; ++i)
            pixels.push_back (XGetPixel (image, i, 0));
        XDestroyImage (image);
        return pixels;
    }

private:
    Display* display;
};

class ClickResponseDesktopGuiTest : public zelk::test::ControlPanelDesktopProgramTest
{
protected:
    std::vector<unsigned long> tabRow() { return pixels.row (window, 0, tabRowY, tabRowWidth); }

    /** Whether the tab row shows `expected` before `limit`, with nothing done meanwhile. */
    bool tabRowBecomes (const std::vector<unsigned long>& expected, std::chrono::milliseconds limit)
    {
        return zelk::test::waitUntil ([&] { return tabRow() == expected; }, limit,
                                      [] { std::this_thread::sleep_for (std::chrono::milliseconds (2)); });
    }

    /** The tab row once it has not changed for a second and a half (a busy program can leave a
        part of the row undrawn for a while). */
    std::vector<unsigned long> settledTabRow()
    {
        auto last = tabRow();
        for (int same = 0; same < 30;)
        {
            std::this_thread::sleep_for (std::chrono::milliseconds (50));
            const auto now = tabRow();
            same = now == last ? same + 1 : 0;
            last = now;
        }
        return last;
    }

    /** Moves the mouse onto the tab's button and clicks once (without the pause that xdotool
        makes after a click by default, which would take most of the test's time). */
    static bool clickTab (const std::string& window, size_t tab)
    {
        return zelk::test::runCommand ({ "xdotool", "mousemove", "--window", window, std::to_string (tabX[tab]), std::to_string (tabRowY),
                                         "click", "--delay", "0", "1" })
                   .status
               == 0;
    }

    /** With the QEL-C page in front: the tab row with the Options page in front, learnt by
        showing it (clicked again until it shows, as a person would), after which the QEL-C page
        is in front again. Empty when a page did not show. */
    std::vector<unsigned long> learnOptionsRow()
    {
        const auto showTab = [&] (size_t tab) {
            const auto before = settledTabRow();
            const auto changed = [&] { return tabRow() != before; };
            return zelk::test::waitUntil ([&] { return clickTab (window, tab) && zelk::test::waitUntil (changed, std::chrono::seconds (3)); },
                                          std::chrono::seconds (30))
                       ? settledTabRow()
                       : std::vector<unsigned long> {};
        };
        const auto qelCRow = settledTabRow();
        const auto optionsRow = showTab (options);
        return ! optionsRow.empty() && showTab (qelC) == qelCRow ? optionsRow : std::vector<unsigned long> {};
    }

    /** Makes every QEL-C register answer `milliseconds` late, then waits until a poll of the
        QEL-C page has asked for one. */
    bool slowQELCPollWaits (int milliseconds)
    {
        return qelsim ({ "fault", "slow", "unitId=0xa4", "selector=0x83", "ms=" + std::to_string (milliseconds) }).status == 0
               && qelsim ({ "journal", "clear" }).status == 0
               && zelk::test::waitUntil ([&] { return journal().find ("unitId=0xa4 selector=0x83") != std::string::npos; }, std::chrono::seconds (30));
    }

    /** A move of the mouse by a pixel and back, within the button it is on. */
    static void nudgeMouse()
    {
        zelk::test::runCommand ({ "xdotool", "mousemove_relative", "--", "1", "0", "mousemove_relative", "--", "-1", "0" });
    }

    WindowPixels pixels;
    std::string window;
};
} // namespace

// Several hundred single clicks, each on another tab than the one in front. A click whose tab
// does not show within 2 s is late when a move of the mouse then brings it, and lost when not.
// (The tab shows within a second even on a loaded machine; a click held in the program's queue
// came out by itself only with some later event, often 3 s later or more.)
TEST_F (ClickResponseDesktopGuiTest, EveryClickOnATabTakesEffectWithoutAMouseMove)
{
    writeSettings ("SelectedTab=\"Channels\" ShowTrayIcon=\"1\" AutoFirmwareUpdate=\"0\"");
    ASSERT_TRUE (program.start (controlPanel()));
    window = program.waitForWindow ("^Bench QEL$");
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return zelk::test::frameWindow (window) != window; }));

    // What the row of tab buttons looks like with each tab in front and the mouse on its button,
    // learnt by going round the tabs until two rounds see the same rows (a busy program can
    // pause in the middle of drawing the row, which looks settled for a moment). These first
    // clicks, from the second tab on (the first is in front), are made again until the tab
    // shows, as a person would.
    using Rows = std::array<std::vector<unsigned long>, tabX.size()>;
    Rows shown, previous;
    const auto learnRound = [&] {
        for (size_t i = 1; i <= tabX.size(); ++i)
        {
            const auto tab = i % tabX.size();
            const auto before = settledTabRow();
            const auto changed = [&] { return tabRow() != before; };
            if (! zelk::test::waitUntil ([&] { return clickTab (window, tab) && zelk::test::waitUntil (changed, std::chrono::seconds (3)); },
                                         std::chrono::seconds (20)))
                return false;
            shown[tab] = settledTabRow();
        }
        return true;
    };
    ASSERT_TRUE (zelk::test::waitUntil (
        [&] {
            previous = shown;
            return learnRound() && shown == previous;
        },
        std::chrono::seconds (90), [] {}));
    for (const auto& row : shown)
        ASSERT_EQ (row.size(), (size_t) tabRowWidth);
    ASSERT_NE (shown[0], shown[1]);
    ASSERT_NE (shown[1], shown[2]);
    ASSERT_NE (shown[2], shown[0]);

    constexpr int clicks = 400;
    std::vector<int> late, lost;
    size_t front = 0;
    // Once a few clicks were lost the result is clear: the rest are not made.
    constexpr size_t enoughLost = 10;
    for (int step = 0; step < clicks && program.isRunning() && lost.size() < enoughLost; ++step)
    {
        const auto tab = (front + 1 + (size_t) step % 2) % tabX.size();
        ASSERT_TRUE (clickTab (window, tab));
        if (! tabRowBecomes (shown[tab], std::chrono::seconds (2)))
        {
            nudgeMouse();
            if (tabRowBecomes (shown[tab], std::chrono::seconds (2)))
                late.push_back (step);
            else
            {
                lost.push_back (step);
                // Back in step with the program for the next click.
                zelk::test::waitUntil ([&] { return clickTab (window, tab) && tabRowBecomes (shown[tab], std::chrono::seconds (1)); },
                                       std::chrono::seconds (10));
            }
        }
        front = tab;
    }

    const auto list = [] (const std::vector<int>& steps) {
        std::string text;
        for (const auto step : steps)
            text += " " + std::to_string (step);
        return text;
    };
    EXPECT_TRUE (program.isRunning());
    EXPECT_TRUE (late.empty()) << late.size() << " of " << clicks << " clicks took effect only after a mouse move, at steps" << list (late);
    EXPECT_TRUE (lost.empty()) << lost.size() << " of " << clicks << " clicks took no effect, at steps" << list (lost);
    GuiProgram::screenshot ((program.folder() / "last-click.png").string());
}

// A unit whose every QEL-C answer comes seconds late: its status is polled while its page is in
// front, and a click on another tab still takes effect at once, as the polls wait for the unit
// away from the window's thread. (The polls once held the window for six answers in a row.)
TEST_F (ClickResponseDesktopGuiTest, AClickTakesEffectWhileTheQELCAnswersLate)
{
    writeSettings ("SelectedTab=\"QEL-C\" ShowTrayIcon=\"1\" AutoFirmwareUpdate=\"0\"");
    ASSERT_TRUE (program.start (controlPanel()));
    window = program.waitForWindow ("^Bench QEL$");
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return zelk::test::frameWindow (window) != window; }));

    // The tab row with the Options page in front, learnt while the unit answers at once.
    const auto optionsRow = learnOptionsRow();
    ASSERT_FALSE (optionsRow.empty());

    // Every QEL-C answer 4 s late; the click comes once a poll waits for one.
    ASSERT_TRUE (slowQELCPollWaits (4000)) << "the QEL-C page polled nothing";

    ASSERT_TRUE (clickTab (window, options));
    EXPECT_TRUE (tabRowBecomes (optionsRow, std::chrono::seconds (3))) << "the window waited for the unit";
    GuiProgram::screenshot ((program.folder() / "options-while-slow.png").string());
    EXPECT_EQ (qelsim ({ "fault", "clear" }).status, 0);
    EXPECT_TRUE (program.isRunning());
}

// A unit whose QEL-C answers come 10 s late while its page is in front: the window comes at once
// at the start, and after another program changed the unit (its broadcast makes the window read
// the unit again) a click on another tab still takes effect at once. The reads that the window
// makes of the unit then wait for it away from the window's thread.
TEST_F (ClickResponseDesktopGuiTest, TheWindowAnswersAtOnceWhileAReadOfTheUnitIsLate)
{
    writeSettings ("SelectedTab=\"QEL-C\" ShowTrayIcon=\"1\" AutoFirmwareUpdate=\"0\"");
    // The QEL-C's registers and the unit's own clock source answer 10 s late.
    ASSERT_EQ (qelsim ({ "fault", "slow", "unitId=0xa4", "selector=0x83", "ms=10000" }).status, 0);
    ASSERT_EQ (qelsim ({ "fault", "slow", "unitId=0xa1", "selector=0x8b", "ms=10000" }).status, 0);
    const auto started = std::chrono::steady_clock::now();
    ASSERT_TRUE (program.start (controlPanel()));
    // Named by its product until its custom name has been read.
    window = program.waitForWindow ("^(Bench QEL|Zelk QEL-AC)$");
    ASSERT_FALSE (window.empty());
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return zelk::test::frameWindow (window) != window; }));
    // Its tabs are drawn while the QEL-C's first answer is still held.
    const auto drawn = [&] {
        const auto row = tabRow();
        return std::adjacent_find (row.begin(), row.end(), std::not_equal_to<>()) != row.end();
    };
    EXPECT_TRUE (zelk::test::waitUntil (drawn, std::chrono::seconds (3)));
    EXPECT_LT (std::chrono::steady_clock::now() - started, std::chrono::seconds (8)) << "the window waited for the QEL-C's answer";
    picture ("start-while-slow.png");
    const auto startRow = tabRow();
    ASSERT_TRUE (clickTab (window, channels));
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return tabRow() != startRow; }, std::chrono::seconds (3))) << "the window waited for the unit";
    picture ("channels-while-slow.png");

    // The QEL-C page in front once its reads came in, and the Options page's row learnt.
    ASSERT_EQ (qelsim ({ "fault", "clear" }).status, 0);
    ASSERT_TRUE (clickTab (window, qelC));
    const auto optionsRow = learnOptionsRow();
    ASSERT_FALSE (optionsRow.empty());

    // The QEL-C's answers 10 s late again; another program changes a gain once a poll waits.
    ASSERT_TRUE (slowQELCPollWaits (10000)) << "the QEL-C page polled nothing";
    ASSERT_EQ (zelk::test::runCommand ({ binary ("zelkqel"), "mic", "--slot=1", "--input=1", "--gain=10" }).status, 0);

    ASSERT_TRUE (clickTab (window, options));
    EXPECT_TRUE (tabRowBecomes (optionsRow, std::chrono::seconds (3))) << "the window waited for the unit";
    picture ("options-after-outside-change.png");
    EXPECT_EQ (qelsim ({ "fault", "clear" }).status, 0);
    EXPECT_TRUE (program.isRunning());
}
