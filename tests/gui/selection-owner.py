#!/usr/bin/env python3
"""Prints the window that owns each named X selection (0 when none owns it), one a line:
    tests/gui/selection-owner.py WM_S0 _NET_SYSTEM_TRAY_S0
Exits 1 when the display cannot be opened. A window manager owns WM_S<screen>, a system tray
host _NET_SYSTEM_TRAY_S<screen>; the owner is there once the selection is taken."""
import ctypes
import ctypes.util
import sys

xlib = ctypes.cdll.LoadLibrary(ctypes.util.find_library("X11") or "libX11.so.6")
xlib.XOpenDisplay.restype = ctypes.c_void_p
xlib.XOpenDisplay.argtypes = [ctypes.c_char_p]
xlib.XInternAtom.restype = ctypes.c_ulong
xlib.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
xlib.XGetSelectionOwner.restype = ctypes.c_ulong
xlib.XGetSelectionOwner.argtypes = [ctypes.c_void_p, ctypes.c_ulong]
xlib.XCloseDisplay.argtypes = [ctypes.c_void_p]

display = xlib.XOpenDisplay(None)
if not display:
    sys.exit(1)
for name in sys.argv[1:]:
    print(xlib.XGetSelectionOwner(display, xlib.XInternAtom(display, name.encode(), 0)))
xlib.XCloseDisplay(display)
