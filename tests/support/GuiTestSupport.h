#pragma once

// Support for tests that show windows or drive a real program under X (run them through
// tests/gui/run-with-xvfb.sh, which zelk_add_gui_test does): a skip without a display, X errors
// that do not end the test program, and a launcher that starts a program with a private home,
// settings, runtime folder, simulated units and broadcast folder, finds its window by title with
// a deadline, clicks and types with xdotool and takes screenshots with ImageMagick's import.

#include "TestSupport.h"

#include <juce_events/juce_events.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <csignal>
#include <dlfcn.h>
#include <cstdlib>
#include <fcntl.h>
#include <fstream>
#include <iostream>
#include <iterator>
#include <map>
#include <optional>
#include <ostream>
#include <sstream>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <thread>
#include <vector>

extern char** environ;

namespace zelk::test
{
inline bool hasDisplay()
{
    const char* display = std::getenv ("DISPLAY");
    return display != nullptr && *display != 0;
}

/** Whether the display runs a window manager and a system tray host (run-with-xvfb.sh --desktop
    says so in ZELK_TEST_DESKTOP once both are up). */
inline bool hasDesktop()
{
    const char* desktop = std::getenv ("ZELK_TEST_DESKTOP");
    return hasDisplay() && desktop != nullptr && *desktop != 0;
}

/** Makes the framework treat this test program as a standalone application, so that it installs
    its own X error handlers (which log and carry on) instead of leaving Xlib's default handler,
    which ends the process on the first error of a bare X server. Call before the first window. */
inline void treatAsStandaloneApplication()
{
    if (juce::JUCEApplicationBase::createInstance == nullptr)
        juce::JUCEApplicationBase::createInstance = []() -> juce::JUCEApplicationBase* { return nullptr; };

    // The framework loads the X libraries at run time and unloads them at shut-down; kept
    // loaded, their own caches that are never freed show up by name in the leak report
    // (and are suppressed below) instead of as unknown modules.
    for (const char* library : { "libX11.so.6", "libXext.so.6", "libXrandr.so.2", "libXinerama.so.1", "libXcursor.so.1",
                                 "libXrender.so.1" })
        ::dlopen (library, RTLD_NOW | RTLD_NODELETE);
}

/** The output and exit status of a finished command. */
struct CommandResult
{
    int status = -1; // the exit status, or -1 when it did not start or ended by a signal
    std::string output;
};

/** A window's place and size on the screen, as the X server has them. */
struct WindowGeometry
{
    int x = 0, y = 0, width = 0, height = 0;
    bool operator== (const WindowGeometry& other) const
    {
        return x == other.x && y == other.y && width == other.width && height == other.height;
    }
    friend std::ostream& operator<< (std::ostream& out, const WindowGeometry& g)
    {
        return out << g.width << " x " << g.height << " at " << g.x << ", " << g.y;
    }
};

/** Runs a command (no shell) with the current environment and returns its standard output. A
    command still running after `limit` (none of those the tests run takes more than seconds) is
    ended and named on the error output, so that the test fails there and goes on rather than
    waiting silently for the test runner's time-out. */
inline CommandResult runCommand (const std::vector<std::string>& arguments, std::chrono::milliseconds limit = std::chrono::minutes (2))
{
    CommandResult result;
    int pipeEnds[2];
    if (arguments.empty() || ::pipe2 (pipeEnds, O_CLOEXEC) != 0)
        return result;

    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init (&actions);
    posix_spawn_file_actions_adddup2 (&actions, pipeEnds[1], STDOUT_FILENO);
    std::vector<char*> argv;
    for (const auto& a : arguments)
        argv.push_back (const_cast<char*> (a.c_str()));
    argv.push_back (nullptr);

    pid_t pid = -1;
    const int spawned = ::posix_spawnp (&pid, argv[0], &actions, nullptr, argv.data(), environ);
    posix_spawn_file_actions_destroy (&actions);
    ::close (pipeEnds[1]);
    if (spawned == 0)
    {
        const auto deadline = std::chrono::steady_clock::now() + limit;
        bool overdue = false;
        char buffer[4096];
        for (;;)
        {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now());
            pollfd readable { pipeEnds[0], POLLIN, 0 };
            if (left.count() <= 0 || ::poll (&readable, 1, (int) std::min<long long> (left.count(), 1000)) < 0)
            {
                overdue = left.count() <= 0;
                if (overdue || errno != EINTR)
                    break;
                continue;
            }
            if (readable.revents == 0)
                continue;
            const auto n = ::read (pipeEnds[0], buffer, sizeof buffer);
            if (n <= 0)
                break;
            result.output.append (buffer, (size_t) n);
        }
        if (overdue)
        {
            std::string command;
            for (const auto& a : arguments)
                command += (command.empty() ? "" : " ") + a;
            std::cerr << "runCommand: \"" << command << "\" still ran after " << limit.count() << " ms and was ended\n";
            ::kill (pid, SIGKILL);
        }
        int status = 0;
        if (::waitpid (pid, &status, 0) == pid && WIFEXITED (status) && ! overdue)
            result.status = WEXITSTATUS (status);
    }
    ::close (pipeEnds[0]);
    return result;
}

/** The ids (decimal, as xdotool prints them) that a command prints one a line. */
inline std::vector<std::string> windowIds (const std::string& output)
{
    std::vector<std::string> ids;
    std::istringstream lines (output);
    for (std::string line; std::getline (lines, line);)
        if (! line.empty())
            ids.push_back (line);
    return ids;
}

/** A window's id as xdotool prints it, from an id in any base xwininfo prints ("0x400001"). */
inline std::string decimalWindowId (const std::string& id)
{
    return std::to_string (std::stoul (id, nullptr, 0));
}

/** The place and size of a window on the screen (xwininfo's; xdotool counts the offset of a
    window manager's frame twice). */
inline std::optional<WindowGeometry> windowGeometry (const std::string& window)
{
    const auto info = runCommand ({ "xwininfo", "-id", window });
    if (info.status != 0)
        return std::nullopt;
    const auto value = [&] (const std::string& label) {
        const auto at = info.output.find (label);
        return at == std::string::npos ? 0 : std::atoi (info.output.c_str() + at + label.size());
    };
    return WindowGeometry { value ("Absolute upper-left X:"), value ("Absolute upper-left Y:"), value ("Width:"), value ("Height:") };
}

/** The window's ancestors from its parent up to the root window (xwininfo -children). */
inline std::vector<std::string> windowAncestors (const std::string& window)
{
    std::vector<std::string> ancestors;
    for (auto current = window; ancestors.size() < 32;)
    {
        const auto info = runCommand ({ "xwininfo", "-children", "-id", current });
        const auto at = info.output.find ("Parent window id: ");
        if (info.status != 0 || at == std::string::npos)
            break;
        const auto parent = decimalWindowId (info.output.substr (at + 18, info.output.find_first_of (" \n", at + 18) - at - 18));
        if (parent == "0")
            break;
        ancestors.push_back (parent);
        current = parent;
    }
    return ancestors;
}

/** The top-level windows of the system tray host (trayer) of a desktop display. */
inline std::vector<std::string> trayHostWindows()
{
    return windowIds (runCommand ({ "xdotool", "search", "--class", "^trayer$" }).output);
}

/** The window manager's frame around a top-level window: its ancestor just below the root
    (the window itself on a bare server). */
inline std::string frameWindow (const std::string& window)
{
    const auto ancestors = windowAncestors (window);
    return ancestors.size() < 2 ? window : ancestors[ancestors.size() - 2];
}

/** A program started for a test with a private environment under a temporary folder:
    HOME, XDG_CONFIG_HOME, XDG_RUNTIME_DIR (mode 0700), ZELKQEL_SIM_HOME and
    ZELKQEL_BROADCAST_DIR, plus any variables the test adds. Stopped (SIGTERM, then SIGKILL
    after a deadline) when the object goes, if it still runs. */
class GuiProgram
{
public:
    GuiProgram() : root ("zelk-gui")
    {
        const std::pair<const char*, const char*> folders[] = {
            { "HOME", "home" },
            { "XDG_CONFIG_HOME", "home/.config" },
            { "XDG_RUNTIME_DIR", "runtime" },
            { "ZELKQEL_SIM_HOME", "sim" },
            { "ZELKQEL_BROADCAST_DIR", "runtime/zelkqel" },
        };
        for (const auto& [name, folder] : folders)
        {
            const auto path = root / folder;
            std::filesystem::create_directories (path);
            std::filesystem::permissions (path, std::filesystem::perms::owner_all, std::filesystem::perm_options::replace);
            variables[name] = path.string();
        }
    }

    ~GuiProgram()
    {
        if (isRunning())
            stop (std::chrono::seconds (5));
    }

    GuiProgram (const GuiProgram&) = delete;
    GuiProgram& operator= (const GuiProgram&) = delete;

    /** The private folder behind the variables; a test may put files there before start. */
    const TemporaryFolder& folder() const { return root; }
    std::string variable (const std::string& name) const { return variables.at (name); }
    void setVariable (const std::string& name, const std::string& value) { variables[name] = value; }

    /** Starts `program` with `arguments`; output goes to a log file in the private folder. */
    bool start (const std::string& program, const std::vector<std::string>& arguments = {})
    {
        std::map<std::string, std::string> environment;
        for (char** e = environ; *e != nullptr; ++e)
        {
            const std::string entry (*e);
            const auto equals = entry.find ('=');
            if (equals != std::string::npos)
                environment[entry.substr (0, equals)] = entry.substr (equals + 1);
        }
        for (const auto& [name, value] : variables)
            environment[name] = value;

        std::vector<std::string> entries;
        for (const auto& [name, value] : environment)
            entries.push_back (name + "=" + value);
        std::vector<char*> envp;
        for (auto& e : entries)
            envp.push_back (e.data());
        envp.push_back (nullptr);

        std::vector<std::string> all { program };
        all.insert (all.end(), arguments.begin(), arguments.end());
        std::vector<char*> argv;
        for (auto& a : all)
            argv.push_back (a.data());
        argv.push_back (nullptr);

        posix_spawn_file_actions_t actions;
        posix_spawn_file_actions_init (&actions);
        const auto log = (root / "program.log").string();
        posix_spawn_file_actions_addopen (&actions, STDOUT_FILENO, log.c_str(), O_WRONLY | O_CREAT | O_APPEND, 0600);
        posix_spawn_file_actions_adddup2 (&actions, STDOUT_FILENO, STDERR_FILENO);
        const int spawned = ::posix_spawn (&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
        posix_spawn_file_actions_destroy (&actions);
        if (spawned != 0)
            pid = -1;
        exitStatus.reset();
        return pid > 0;
    }

    pid_t processId() const { return pid; }

    bool isRunning()
    {
        if (pid <= 0 || exitStatus.has_value())
            return false;
        int status = 0;
        if (::waitpid (pid, &status, WNOHANG) == pid)
        {
            exitStatus = WIFEXITED (status) ? WEXITSTATUS (status) : 128 + WTERMSIG (status);
            return false;
        }
        return true;
    }

    /** Waits until the program has ended; its exit status (128 + signal when killed), or none. */
    std::optional<int> waitForExit (std::chrono::milliseconds limit)
    {
        waitUntil ([this] { return ! isRunning(); }, limit);
        return exitStatus;
    }

    /** Sends a signal to this program only. */
    void signal (int number)
    {
        if (isRunning())
            ::kill (pid, number);
    }

    /** SIGTERM, then SIGKILL when it has not ended within `limit`. */
    std::optional<int> stop (std::chrono::milliseconds limit)
    {
        signal (SIGTERM);
        if (! waitForExit (limit).has_value())
        {
            signal (SIGKILL);
            waitForExit (std::chrono::seconds (5));
        }
        return exitStatus;
    }

    /** What the program wrote to standard output and error so far. */
    std::string output() const
    {
        std::ifstream in (root / "program.log", std::ios::binary);
        return std::string (std::istreambuf_iterator<char> (in), {});
    }

    /** The ids of this program's visible windows whose title matches `titlePattern` (a regular
        expression, as xdotool takes it). */
    std::vector<std::string> findWindows (const std::string& titlePattern) const
    {
        return windowIds (runCommand ({ "xdotool", "search", "--all", "--onlyvisible", "--pid", std::to_string (pid), "--name", titlePattern }).output);
    }

    /** The ids of all the program's windows, shown or hidden. */
    std::vector<std::string> allWindows() const
    {
        return windowIds (runCommand ({ "xdotool", "search", "--all", "--pid", std::to_string (pid), "--name", "" }).output);
    }

    /** Whether the window is among the program's visible windows. */
    bool shows (const std::string& window) const
    {
        const auto windows = findWindows ("");
        return std::find (windows.begin(), windows.end(), window) != windows.end();
    }

    /** The program's visible windows that are not among `before`. */
    std::vector<std::string> windowsNotIn (const std::vector<std::string>& before) const
    {
        std::vector<std::string> added;
        for (const auto& window : findWindows (""))
            if (std::find (before.begin(), before.end(), window) == before.end())
                added.push_back (window);
        return added;
    }

    /** The program's window that the tray host holds (its tray icon, docked), or "" when none. */
    std::string trayIconWindow() const
    {
        const auto hosts = trayHostWindows();
        for (const auto& window : allWindows())
            for (const auto& ancestor : windowAncestors (window))
                if (std::find (hosts.begin(), hosts.end(), ancestor) != hosts.end())
                    return window;
        return {};
    }

    /** Waits until the program shows its tray icon docked in the tray host; its window, or "".
        That the host holds the window is not enough: a slow program may not have seen it yet,
        and ends when its main window closes meanwhile. It has the host show (map) the icon
        once it has. */
    std::string waitForTrayIcon (std::chrono::milliseconds limit = std::chrono::seconds (20))
    {
        std::string icon;
        waitUntil (
            [&] {
                const auto held = trayIconWindow();
                if (! held.empty() && shows (held))
                    icon = held;
                return ! icon.empty() || ! isRunning();
            },
            limit, [] { std::this_thread::sleep_for (std::chrono::milliseconds (100)); });
        return icon;
    }

    /** The first visible window of the program whose title matches, waited for until `limit`. */
    std::string waitForWindow (const std::string& titlePattern, std::chrono::milliseconds limit = std::chrono::seconds (20))
    {
        std::string id;
        waitUntil (
            [&] {
                const auto ids = findWindows (titlePattern);
                if (! ids.empty())
                    id = ids.front();
                return ! id.empty() || ! isRunning();
            },
            limit, [] { std::this_thread::sleep_for (std::chrono::milliseconds (50)); });
        return id;
    }

    /** Opens a pop-up menu (a menu bar item, a list box, a tray icon's menu) with a click at
        (x, y) inside the window and returns it: the visible window of the program that was not
        there before the click. A click that a busy program missed and that opened nothing is
        made again, as a person would; "" when no menu opened. */
    std::string openMenu (const std::string& window, int x, int y, int button = 1)
    {
        const auto before = findWindows ("");
        std::string menu;
        const auto opened = [&] {
            for (const auto& shown : windowsNotIn (before))
                if (shown != window && windowGeometry (shown).has_value())
                    menu = shown;
            return ! menu.empty();
        };
        for (int attempt = 0; attempt < 5 && menu.empty(); ++attempt)
            if (click (window, x, y, button))
                waitUntil (opened, std::chrono::seconds (4));
        return menu;
    }

    /** Clicks at (x, y) in an open pop-up menu until the menu closes. A menu ignores a click
        that comes within a moment of its opening (it takes it for the end of the click that
        opened it), so a click made too soon is made again, as a person would. */
    bool clickInMenu (const std::string& menu, int x, int y) const
    {
        const auto closed = [&] { return ! shows (menu); };
        click (menu, x, y);
        return waitUntil (closed, std::chrono::seconds (10), [&] {
            std::this_thread::sleep_for (std::chrono::milliseconds (300));
            if (! closed())
                click (menu, x, y);
        });
    }

    /** Opens a pop-up menu as openMenu does, then chooses in it with the keys (xdotool's key
        names, e.g. "Down", "Return"), which go to the menu once it shows. */
    bool chooseFromMenu (const std::string& window, int x, int y, const std::vector<std::string>& keys)
    {
        if (openMenu (window, x, y).empty())
            return false;
        std::vector<std::string> command { "xdotool", "key", "--delay", "60" };
        command.insert (command.end(), keys.begin(), keys.end());
        return runCommand (command).status == 0;
    }

    /** Chooses in a pop-up menu as chooseFromMenu does until `condition` holds, waiting up to
        `each` for it after every choice; whether it held. A busy program can miss a choice (the
        menu closed as it opened, or the keys came before it took them): then, as a person would,
        any menu left open is closed with Escape, and once it has gone the choice is made again. */
    template <typename Condition>
    bool chooseFromMenuUntil (const std::string& window, int x, int y, const std::vector<std::string>& keys, Condition&& condition,
                              std::chrono::milliseconds each = std::chrono::seconds (10))
    {
        const auto before = findWindows ("");
        const auto pause = [] { std::this_thread::sleep_for (std::chrono::milliseconds (50)); };
        // The first choice is always made: what the condition looks for may still be on its way
        // out from an earlier choice.
        for (int attempt = 0; attempt < 4 && (attempt == 0 || ! condition()); ++attempt)
        {
            if (! windowsNotIn (before).empty())
            {
                runCommand ({ "xdotool", "key", "Escape" });
                waitUntil ([&] { return windowsNotIn (before).empty() || ! isRunning(); }, std::chrono::seconds (5), pause);
            }
            chooseFromMenu (window, x, y, keys);
            waitUntil (condition, each, pause);
        }
        return condition();
    }

    /** Chooses in a pop-up menu as chooseFromMenuUntil does until a window whose title matches
        shows, and returns it ("" when none did). */
    std::string chooseFromMenuUntilWindow (const std::string& window, int x, int y, const std::vector<std::string>& keys,
                                           const std::string& titlePattern)
    {
        std::string shown;
        chooseFromMenuUntil (window, x, y, keys, [&] {
            const auto ids = findWindows (titlePattern);
            if (! ids.empty())
                shown = ids.front();
            return ! shown.empty() || ! isRunning();
        });
        return shown;
    }

    static std::string windowTitle (const std::string& window) { return trimmed (runCommand ({ "xdotool", "getwindowname", window }).output); }

    /** Clicks at (x, y) inside the window, as a person would: move, then press and release. The
        server takes the move before the press, as both come from one connection. (xdotool's
        --sync would wait some 15 s for a move to where the pointer already is.) */
    static bool click (const std::string& window, int x, int y, int button = 1)
    {
        return runCommand ({ "xdotool", "mousemove", "--window", window, std::to_string (x), std::to_string (y),
                             "click", std::to_string (button) })
                   .status
               == 0;
    }

    /** Gives the window the keyboard focus, then types the text or presses the keys
        (xdotool's key names, e.g. "ctrl+s", "Return"). */
    static bool type (const std::string& window, const std::string& text)
    {
        return focus (window) && runCommand ({ "xdotool", "type", "--delay", "20", text }).status == 0;
    }

    static bool key (const std::string& window, const std::string& keys)
    {
        return focus (window) && runCommand ({ "xdotool", "key", "--delay", "20", keys }).status == 0;
    }

    /** Clicks the close button that the window manager puts at the right end of the window's
        title bar (openbox's layout: the title bar is the frame's top edge, the close button its
        last square); false on a server without a window manager. */
    static bool clickCloseButton (const std::string& window)
    {
        const auto frame = frameWindow (window);
        const auto outside = windowGeometry (frame);
        const auto inside = windowGeometry (window);
        if (frame == window || ! outside || ! inside)
            return false;
        const int titleBar = inside->y - outside->y;
        const int rightEdge = outside->x + outside->width - (inside->x + inside->width);
        return click (frame, outside->width - rightEdge - titleBar / 2, titleBar / 2);
    }

    /** Clicks the window's close button until the window is gone: a click that the window
        manager or a busy program missed is made again, as a person would. False when the
        window stays, or on a server without a window manager. */
    bool closeWithCloseButton (const std::string& window, std::chrono::milliseconds limit = std::chrono::seconds (20))
    {
        const auto gone = [&] { return ! shows (window); };
        const auto pause = [] { std::this_thread::sleep_for (std::chrono::milliseconds (100)); };
        return waitUntil ([&] { return gone() || (clickCloseButton (window) && waitUntil (gone, std::chrono::seconds (3), pause)); },
                          limit, pause);
    }

    static bool focus (const std::string& window)
    {
        return runCommand ({ "xdotool", "windowfocus", "--sync", window }).status == 0;
    }

    /** A PNG of the whole screen (ImageMagick's import). */
    static bool screenshot (const std::string& file)
    {
        return runCommand ({ "import", "-window", "root", file }).status == 0;
    }

private:
    static std::string trimmed (std::string text)
    {
        while (! text.empty() && (text.back() == '\n' || text.back() == '\r'))
            text.pop_back();
        return text;
    }

    TemporaryFolder root;
    std::map<std::string, std::string> variables;
    pid_t pid = -1;
    std::optional<int> exitStatus;
};
} // namespace zelk::test

/** LeakSanitizer's suppressions for test programs that open windows: the X libraries keep
    caches for the whole process (resource database, locale, atoms) that they never free. */
extern "C" __attribute__ ((weak, visibility ("default"))) const char* __lsan_default_suppressions()
{
    return "leak:libX11.so\nleak:libXext.so\nleak:libXrandr.so\nleak:libXinerama.so\nleak:libXcursor.so\nleak:libXrender.so\n";
}

/** Skips a test that needs an X display when there is none. */
#define ZELK_SKIP_WITHOUT_DISPLAY() \
    if (! zelk::test::hasDisplay()) \
    GTEST_SKIP() << "no DISPLAY: run it through tests/gui/run-with-xvfb.sh"

/** Skips a test that needs a window manager and a tray host when the display has none. */
#define ZELK_SKIP_WITHOUT_DESKTOP() \
    if (! zelk::test::hasDesktop()) \
    GTEST_SKIP() << "no window manager and tray host: run it through tests/gui/run-with-xvfb.sh --desktop"
