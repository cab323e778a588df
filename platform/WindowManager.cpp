/*
 * Answers three questions about the X11 window manager for the display that DISPLAY names. Each
 * function opens its own connection, makes its Xlib calls and closes it before returning, so no
 * connection or other state outlives a call. rootCardinals is the shared reader for integer-array
 * properties of the root window. workArea combines two such properties to pick the rectangle of
 * the current desktop.
 */
#include "WindowManager.h"

#include <X11/Xlib.h>
#include <X11/Xatom.h>
#include <X11/Xutil.h>

#include <string>
#include <vector>

bool WindowManager::isRunning()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    // The selection name depends on the default screen; on screen 0 it is "WM_S0".
    const auto selection = "WM_S" + std::to_string (DefaultScreen (display));
    // Passing False makes XInternAtom create the atom when it is missing, so the lookup never
    // fails for lack of the atom; an owner of None means no window manager has claimed the screen.
    const bool running = XGetSelectionOwner (display, XInternAtom (display, selection.c_str(), False)) != None;
    XCloseDisplay (display);
    return running;
}

void WindowManager::setMinimumSizeHint (unsigned long window, int width, int height)
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return;
    XSizeHints hints {};
    long supplied = 0;
    // XGetWMNormalHints returns zero when the window has no hints or they cannot be read; clearing
    // the flags then keeps only PMinSize marked as valid.
    if (XGetWMNormalHints (display, window, &hints, &supplied) == 0)
        hints.flags = 0;
    hints.flags |= PMinSize;
    hints.min_width = width;
    hints.min_height = height;
    XSetWMNormalHints (display, window, &hints);
    // XCloseDisplay flushes the pending requests, so the new hints reach the server before the
    // function returns.
    XCloseDisplay (display);
}

namespace
{
/** The CARDINAL values of a property of the root window; empty when it is missing. */
std::vector<long> rootCardinals (Display* display, const char* name)
{
    Atom type = None;
    int format = 0;
    unsigned long count = 0, remaining = 0;
    unsigned char* data = nullptr;
    std::vector<long> values;
    // Reads at most 1024 32-bit items from offset 0 without deleting the property; any other type
    // or format yields an empty result.
    if (XGetWindowProperty (display, DefaultRootWindow (display), XInternAtom (display, name, False), 0, 1024, False, XA_CARDINAL, &type,
                            &format, &count, &remaining, &data)
            == Success
        && type == XA_CARDINAL && format == 32 && data != nullptr)
    {
        // Xlib hands back format-32 data as an array of long, which is 64 bits wide on LP64
        // systems, so it must not be read as 32-bit values.
        const auto* longs = reinterpret_cast<const long*> (data); // format 32 comes as long
        values.assign (longs, longs + count);
    }
    // Freed even when the type check failed, because Xlib may have returned data for a property of
    // some other type.
    if (data != nullptr)
        XFree (data);
    return values;
}
} // namespace

std::optional<WindowManager::Area> WindowManager::workArea()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return std::nullopt;
    // One x, y, width, height per desktop.
    const auto areas = rootCardinals (display, "_NET_WORKAREA");
    const auto current = rootCardinals (display, "_NET_CURRENT_DESKTOP");
    XCloseDisplay (display);
    // Eight values give 2 desktops; a trailing incomplete group of fewer than four values is
    // ignored.
    const auto desktops = areas.size() / 4;
    if (desktops == 0)
        return std::nullopt;
    // A missing, negative or out-of-range current desktop falls back to desktop 0.
    const auto desktop = ! current.empty() && current[0] >= 0 && static_cast<std::size_t> (current[0]) < desktops
                             ? static_cast<std::size_t> (current[0])
                             : std::size_t { 0 };
    const Area area { static_cast<int> (areas[4 * desktop]), static_cast<int> (areas[4 * desktop + 1]),
                      static_cast<int> (areas[4 * desktop + 2]), static_cast<int> (areas[4 * desktop + 3]) };
    // A rectangle with zero or negative size counts as no work area.
    if (area.width <= 0 || area.height <= 0)
        return std::nullopt;
    return area;
}
