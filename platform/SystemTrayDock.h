#pragma once

#include <juce_core/juce_core.h>

#include <functional>
#include <memory>

/** Keeps an icon window docked in the desktop's system tray on X11, as the freedesktop.org
    system tray protocol has it: the window is offered to the tray host that owns the selection
    "_NET_SYSTEM_TRAY_S<screen>", which takes it into its panel (XEmbed) and shows it. A tray host
    that starts later, or again after it ended, is offered the window anew.

    The window must be made but not shown: its program must not map it while it lies on the
    root window, or a running window manager takes it into a frame of its own before the tray
    host can reparent it, and the tray host drops it. Show it (map it) once `dockedChanged`
    says it is docked, and hide it again when that says it is not. The window's "_XEMBED_INFO"
    tells the tray host the same, so that the icon shows only once this program knows it is
    docked (a host shows a window whose info says mapped, as the framework writes it, or that
    has none, as soon as it holds it).

    Watches a connection of its own to the X server through the message loop (no timer).
    Message thread only. */
class SystemTrayDock
{
public:
    /** `window`: the icon's X window; `width` x `height`: the icon's size in physical pixels,
        which the tray host is asked to give it; `dockedChanged` is called with true when a tray
        host has taken the window in and with false when it lost it. */
    SystemTrayDock (unsigned long window, int width, int height, std::function<void (bool docked)> dockedChanged);
    ~SystemTrayDock();

    /** Connects to the X server of DISPLAY and offers the window to the tray host, if one runs. */
    juce::Result start();

    bool isDocked() const noexcept;

private:
    struct Connection;
    std::unique_ptr<Connection> connection;

    JUCE_DECLARE_NON_COPYABLE (SystemTrayDock)
};
