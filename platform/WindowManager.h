#pragma once

/** Whether a window manager runs on the X display that DISPLAY names: one holds the selection
    "WM_S<screen>" of the default screen, as window managers announce themselves. False when the
    display cannot be opened. */
bool isWindowManagerRunning();

/** Sets the minimum size (physical pixels) in the size hints that `window` gives the window
    manager, keeping the rest of its hints. Does nothing when the display cannot be opened. */
void setMinimumSizeHint (unsigned long window, int width, int height);
