#include "WindowManager.h"

#include <X11/Xlib.h>
#include <X11/Xutil.h>

#include <string>

bool WindowManager::isRunning()
{
    auto* display = XOpenDisplay (nullptr);
    if (display == nullptr)
        return false;
    const auto selection = "WM_S" + std::to_string (DefaultScreen (display));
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
    if (XGetWMNormalHints (display, window, &hints, &supplied) == 0)
        hints.flags = 0;
    hints.flags |= PMinSize;
    hints.min_width = width;
    hints.min_height = height;
    XSetWMNormalHints (display, window, &hints);
    XCloseDisplay (display);
}
