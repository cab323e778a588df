#pragma once

#include <optional>

/** The X11 window manager as a program's windows meet it, on the display that DISPLAY names.
    Each call opens a connection of its own to the X server and closes it again; stateless. */
class WindowManager
{
public:
    /** Whether a window manager runs: one holds the selection "WM_S<screen>" of the default
        screen, as window managers announce themselves. False when the display cannot be opened. */
    static bool isRunning();

    /** Sets the minimum size (physical pixels) in the size hints that `window` gives the window
        manager, keeping the rest of its hints. Does nothing when the display cannot be opened. */
    static void setMinimumSizeHint (unsigned long window, int width, int height);

    /** A rectangle on the screen in physical pixels. */
    struct Area
    {
        int x = 0, y = 0, width = 0, height = 0;
    };

    /** The work area of the current desktop that the window manager announces (the screen less
        the panels and docks that reserve an edge), in physical pixels; none without a window
        manager that announces one, or when the display cannot be opened. */
    static std::optional<Area> workArea();
};
