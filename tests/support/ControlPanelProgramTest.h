#pragma once

// The base of the tests that drive the real control panel on an X server of their own: the
// program with its private home, settings, runtime and broadcast folders and simulated units,
// which the test's own helper programs (qelsim, zelkqel, a second start) share.
#include "GuiTestSupport.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

namespace zelk::test
{
class ControlPanelProgramTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZELK_SKIP_WITHOUT_DISPLAY();
        for (const char* name : { "HOME", "XDG_CONFIG_HOME", "XDG_RUNTIME_DIR", "ZELKQEL_SIM_HOME", "ZELKQEL_BROADCAST_DIR" })
            ::setenv (name, program.variable (name).c_str(), 1);
    }

    void TearDown() override
    {
        if (HasFailure())
            std::cerr << "--- program output ---\n"
                      << program.output() << "\n--- journal ---\n"
                      << journal() << "\n";
    }

    static std::string binary (const std::string& name) { return zelk::test::builtFile (name); }
    static std::string controlPanel() { return binary ("Zelk QEL Control Panel"); }

    static CommandResult qelsim (std::vector<std::string> arguments)
    {
        arguments.insert (arguments.begin(), binary ("qelsim"));
        return runCommand (arguments);
    }

    std::filesystem::path settingsFile() const
    {
        return std::filesystem::path (program.variable ("XDG_CONFIG_HOME")) / "Zelk" / "ZelkQELControlPanel.xml";
    }

    /** Writes a settings file with these properties of the settings tree. */
    void writeSettings (const std::string& attributes) const
    {
        std::filesystem::create_directories (settingsFile().parent_path());
        std::ofstream (settingsFile()) << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n  <VALUE name=\"Settings\">\n"
                                       << "    <Settings " << attributes << "/>\n  </VALUE>\n</PROPERTIES>\n";
    }

    /** Starts the program a second time, which hands its start to the running one and ends,
        and waits for the running one's new main window: the only window titled `title`, in
        place of `previous`. Empty when the second start failed or no new window came. */
    std::string startAgain (const std::string& previous, const std::string& title = "^Bench QEL$")
    {
        if (runCommand ({ controlPanel() }).status != 0)
            return {};
        std::string next;
        waitUntil ([&] {
            const auto windows = program.findWindows (title);
            next = windows.size() == 1 && windows.front() != previous ? windows.front() : std::string();
            return ! next.empty();
        });
        return next;
    }

    /** Firmware operations of the program at test speed: its pauses between steps, the
        simulated driver's download time and the QEL-T configuration's pauses. */
    void shortenFirmwarePauses()
    {
        program.setVariable ("ZELKQEL_FIRMWARE_PAUSE_MS", "2");
        program.setVariable ("ZELKQEL_SIM_DFU_MS", "2000");
        program.setVariable ("ZELKQEL_TDM_PAUSE_MS", "20");
    }

    /** The driver calls a process made since the journal was cleared. */
    static std::string journalOf (pid_t pid)
    {
        std::string lines;
        std::istringstream all (qelsim ({ "journal" }).output);
        const auto prefix = std::to_string (pid) + " ";
        for (std::string line; std::getline (all, line);)
            if (line.rfind (prefix, 0) == 0)
                lines += line + "\n";
        return lines;
    }

    /** The driver calls of the program since the journal was cleared. */
    std::string journal() const { return journalOf (program.processId()); }

    /** A picture of the screen in the test's folder, or in ZELK_PICTURE_DIR when that is set
        (to look at it after the run). */
    void picture (const std::string& name) const
    {
        const char* kept = std::getenv ("ZELK_PICTURE_DIR");
        const auto folder = kept != nullptr && *kept != 0 ? std::filesystem::path (kept) : program.folder().path();
        EXPECT_TRUE (GuiProgram::screenshot ((folder / name).string()));
    }

    /** Closes messages in the main window with Return, as a user would, until the condition
        holds (the key is sent again while it does not: a message may come at any time, e.g. for
        each failed read of a pulled unit). After each key the condition is given a while to
        hold, so that no key meant for a message that has closed reaches the main window. */
    template <typename Condition>
    bool closeMessagesUntil (const std::string& window, Condition&& condition)
    {
        return waitUntil (condition, std::chrono::seconds (15), [&] {
            GuiProgram::key (window, "Return");
            waitUntil (condition, std::chrono::seconds (2), [] { std::this_thread::sleep_for (std::chrono::milliseconds (100)); });
        });
    }

    /** The share (0 to 1) of the pixels of a picture, or of its `crop` region (ImageMagick's
        geometry, e.g. "160x60+10+20"), that have exactly `colour` ("#rrggbb"); 0 when the
        picture cannot be measured. */
    static double colourShare (const std::string& picture, const std::string& colour, const std::string& crop = {})
    {
        std::vector<std::string> command { "convert", picture };
        if (! crop.empty())
            command.insert (command.end(), { "-crop", crop, "+repage" });
        command.insert (command.end(), { "-fill", "#ff0000", "-opaque", colour, "-fill", "#000000", "+opaque", "#ff0000", "-fill",
                                         "#ffffff", "-opaque", "#ff0000", "-format", "%[fx:mean]", "info:" });
        const auto share = runCommand (command);
        return share.status == 0 ? std::atof (share.output.c_str()) : 0.0;
    }

    /** The smallest rectangle round the pixels of exactly `colour` ("#rrggbb") in `crop`
        (ImageMagick's geometry "WxH+X+Y") of a picture, in the picture's coordinates; nothing
        when there are none or the picture cannot be measured. */
    static std::optional<WindowGeometry> colourBox (const std::string& picture, const std::string& colour, const std::string& crop)
    {
        int cropX = 0, cropY = 0;
        if (std::sscanf (crop.c_str(), "%*dx%*d+%d+%d", &cropX, &cropY) != 2)
            return std::nullopt;
        const auto area = runCommand ({ "convert", picture, "-crop", crop, "+repage", "-fill", "#000000", "+opaque", colour, "-fill",
                                        "#ffffff", "-opaque", colour, "-format", "%@", "info:" });
        WindowGeometry found;
        if (area.status != 0 || std::sscanf (area.output.c_str(), "%dx%d+%d+%d", &found.width, &found.height, &found.x, &found.y) != 4
            || found.width == 0 || found.height == 0)
            return std::nullopt;
        found.x += cropX;
        found.y += cropY;
        return found;
    }

    /** The smallest rectangle round every pixel of the window's picture in `crop` that has
        exactly `colour`, in the window's coordinates (see colourBox); nothing when no pixel there
        has it or the window cannot be pictured. */
    std::optional<WindowGeometry> colourArea (const std::string& window, const std::string& colour, const std::string& crop) const
    {
        const auto shot = (program.folder() / "colour-area.png").string();
        if (runCommand ({ "import", "-window", window, shot }).status != 0)
            return std::nullopt;
        return colourBox (shot, colour, crop);
    }

    /** The share of the window's pixels, or of its `crop` region, that have `colour` (see
        colourShare); 0 when the window cannot be pictured. */
    double colourShareOfWindow (const std::string& window, const std::string& colour, const std::string& crop = {}) const
    {
        const auto shot = (program.folder() / "colour-check.png").string();
        return runCommand ({ "import", "-window", window, shot }).status == 0 ? colourShare (shot, colour, crop) : 0.0;
    }

    /** No question shows in the main window, nor comes within a second. A chooser that has
        just closed can leave its picture there until the window has drawn itself again, which
        looks like a question: that goes, a question stays. */
    bool noQuestionStaysIn (const std::string& window) const
    {
        return zelk::test::waitUntil ([&] { return ! questionShowsIn (window); })
               && ! zelk::test::waitUntil ([&] { return questionShowsIn (window); }, std::chrono::seconds (1));
    }

    /** Whether a question or message shows in the middle of the main window: most of the area
        there is then the alert window's background colour, and the alert's light outline
        crosses the window's middle above and below that area. (A page can be mostly that
        colour there too, as the channels page of a unit whose groups are short, but it has no
        such lines.) */
    bool questionShowsIn (const std::string& window) const
    {
        const auto geometry = windowGeometry (window);
        if (! geometry)
            return false;
        const auto shot = (program.folder() / "question-check.png").string();
        if (runCommand ({ "import", "-window", window, shot }).status != 0)
            return false;

        const int middleX = geometry->width / 2, middleY = geometry->height / 2;
        const auto crop = "160x60+" + std::to_string (middleX - 80) + "+" + std::to_string (middleY - 30);
        if (colourShare (shot, "#111111", crop) <= 0.5)
            return false;

        // The rows whose 200 middle pixels are all light grey or white, one row each in the
        // output (not the focus ring's light blue round a page that holds the keys).
        const int band = std::min (200, geometry->width);
        const auto column = std::to_string (band) + "x" + std::to_string (geometry->height) + "+" + std::to_string (middleX - band / 2) + "+0";
        const auto rows = runCommand ({ "convert", shot, "-crop", column, "+repage", "-fuzz", "10%", "-fill", "#ffffff", "-opaque", "#eeeeee",
                                        "-fill", "#000000", "+opaque", "#ffffff", "-scale", "1x" + std::to_string (geometry->height) + "!",
                                        "txt:-" });
        bool lineAbove = false, lineBelow = false;
        std::istringstream lines (rows.output);
        for (std::string line; std::getline (lines, line);)
        {
            const auto comma = line.find (',');
            if (comma == std::string::npos || line.find ("#FFFFFF") == std::string::npos)
                continue;
            const int y = std::atoi (line.c_str() + comma + 1);
            lineAbove = lineAbove || y < middleY - 30;
            lineBelow = lineBelow || y > middleY + 30;
        }
        return rows.status == 0 && lineAbove && lineBelow;
    }

    GuiProgram program;
};

/** The same on a desktop server (window manager and tray host), with a fresh simulator. */
class ControlPanelDesktopProgramTest : public ControlPanelProgramTest
{
protected:
    void SetUp() override
    {
        ControlPanelProgramTest::SetUp();
        ZELK_SKIP_WITHOUT_DESKTOP();
        ASSERT_EQ (qelsim ({ "reset" }).status, 0);
    }

    /** Resizes the window from outside, as a person would, until the size holds: a busy program
        that has not read a size set from outside yet can put its window back to the size it
        knew (the framework does so when it makes a new image of the window), and a person then
        resizes it again. Held means no look finds another size for 2 s. */
    static bool resizeUntilItHolds (const std::string& window, int width, int height)
    {
        const auto sized = [&] {
            const auto inside = windowGeometry (window);
            return inside && inside->width == width && inside->height == height;
        };
        return waitUntil (
            [&] {
                return runCommand ({ "xdotool", "windowsize", window, std::to_string (width), std::to_string (height) }).status == 0
                       && waitUntil (sized, std::chrono::seconds (5)) && ! waitUntil ([&] { return ! sized(); }, std::chrono::seconds (2));
            },
            std::chrono::seconds (60));
    }
};
} // namespace zelk::test
