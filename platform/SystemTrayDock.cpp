#include "SystemTrayDock.h"

#include <juce_events/juce_events.h>

#include <X11/Xatom.h>
#include <X11/Xlib.h>
#include <X11/Xutil.h>

namespace
{
constexpr long systemTrayRequestDock = 0;
constexpr long xembedMapped = 1;
} // namespace

struct SystemTrayDock::Connection
{
    Connection (::Window w, int width, int height, std::function<void (bool)> changed)
        : icon (w), iconWidth (width), iconHeight (height), dockedChanged (std::move (changed))
    {
    }

    ~Connection()
    {
        if (display == nullptr)
            return;
        juce::LinuxEventLoop::unregisterFdCallback (XConnectionNumber (display));
        XCloseDisplay (display);
    }

    juce::Result open()
    {
        display = XOpenDisplay (nullptr);
        if (display == nullptr)
            return juce::Result::fail ("The X display cannot be opened");

        const int screen = DefaultScreen (display);
        root = RootWindow (display, screen);
        trayAtom = XInternAtom (display, ("_NET_SYSTEM_TRAY_S" + juce::String (screen)).toRawUTF8(), False);
        opcodeAtom = XInternAtom (display, "_NET_SYSTEM_TRAY_OPCODE", False);
        managerAtom = XInternAtom (display, "MANAGER", False);
        xembedInfoAtom = XInternAtom (display, "_XEMBED_INFO", False);

        // A tray host that takes the selection announces itself to the root window; the icon's
        // reparenting tells when a host has taken it in or let it go.
        XSelectInput (display, root, StructureNotifyMask);
        XSelectInput (display, icon, StructureNotifyMask | PropertyChangeMask);
        keepSizeHints();
        keepEmbedInfo();

        offerToTrayHost();
        juce::LinuxEventLoop::registerFdCallback (XConnectionNumber (display), [this] (int) { handleEvents(); });
        // Replies read meanwhile may have brought events along; they wait in Xlib's queue.
        handleEvents();
        return juce::Result::ok();
    }

    /** The tray host gives the icon the minimum size of its size hints (1 x 1 without one). The
        framework writes the hints afresh whenever it places the window (at its first painting,
        too), without a minimum; the icon's minimum goes back in each time. */
    void keepSizeHints()
    {
        XSizeHints hints {};
        long supplied = 0;
        if (XGetWMNormalHints (display, icon, &hints, &supplied) == 0)
            hints.flags = 0;
        if ((hints.flags & PMinSize) != 0 && hints.min_width == iconWidth && hints.min_height == iconHeight)
            return;
        hints.flags |= PMinSize | PBaseSize;
        hints.min_width = hints.base_width = iconWidth;
        hints.min_height = hints.base_height = iconHeight;
        XSetWMNormalHints (display, icon, &hints);
        XFlush (display);
    }

    /** Keeps the icon's "_XEMBED_INFO" saying mapped only while this program knows it docked:
        a tray host shows a window whose info says so as soon as it holds it. The framework
        writes mapped into every window it makes, maybe after this started, so it is put back. */
    void keepEmbedInfo()
    {
        const long flags = docked ? xembedMapped : 0;
        Atom type = None;
        int format = 0;
        unsigned long count = 0, remaining = 0;
        unsigned char* data = nullptr;
        const bool read = XGetWindowProperty (display, icon, xembedInfoAtom, 0, 2, False, xembedInfoAtom, &type, &format, &count,
                                              &remaining, &data)
                          == Success;
        const bool same = read && format == 32 && count == 2 && (reinterpret_cast<const long*> (data)[1] & xembedMapped) == flags;
        if (data != nullptr)
            XFree (data);
        if (same)
            return;
        const long info[2] = { 0, flags };
        XChangeProperty (display, icon, xembedInfoAtom, xembedInfoAtom, 32, PropModeReplace, (const unsigned char*) info, 2);
        XFlush (display);
    }

    /** Asks the current owner of the tray selection, if any, to dock the icon. */
    void offerToTrayHost()
    {
        // Grabbed, so that the host cannot go between the look-up and the request.
        XGrabServer (display);
        const auto owner = XGetSelectionOwner (display, trayAtom);
        if (owner != None && owner != host)
        {
            XSelectInput (display, owner, StructureNotifyMask);
            XEvent request {};
            request.xclient.type = ClientMessage;
            request.xclient.window = owner;
            request.xclient.message_type = opcodeAtom;
            request.xclient.format = 32;
            request.xclient.data.l[0] = CurrentTime;
            request.xclient.data.l[1] = systemTrayRequestDock;
            request.xclient.data.l[2] = (long) icon;
            XSendEvent (display, owner, False, NoEventMask, &request);
        }
        host = owner;
        XUngrabServer (display);
        XFlush (display);
    }

    void handleEvents()
    {
        while (display != nullptr && XPending (display) > 0)
        {
            XEvent event;
            XNextEvent (display, &event);
            switch (event.type)
            {
                case ClientMessage:
                    if (event.xclient.window == root && event.xclient.message_type == managerAtom
                        && (Atom) event.xclient.data.l[1] == trayAtom)
                        offerToTrayHost();
                    break;
                case ReparentNotify:
                    if (event.xreparent.window == icon)
                    {
                        parent = event.xreparent.parent;
                        update();
                    }
                    break;
                case PropertyNotify:
                    if (event.xproperty.window == icon && event.xproperty.atom == XA_WM_NORMAL_HINTS)
                        keepSizeHints();
                    else if (event.xproperty.window == icon && event.xproperty.atom == xembedInfoAtom)
                        keepEmbedInfo();
                    break;
                case DestroyNotify:
                    if (event.xdestroywindow.window == host && host != None)
                    {
                        host = None;
                        update();
                    }
                    break;
                default:
                    break;
            }
        }
    }

    /** Docked while a tray host runs and holds the icon. (A host that ends hands its icons back
        to the root window, where a window manager may frame them before the host's end is
        seen: such a parent does not count once the host is gone.) */
    void update()
    {
        const bool nowDocked = host != None && parent != None && parent != root;
        if (nowDocked == docked)
            return;
        docked = nowDocked;
        keepEmbedInfo();
        if (dockedChanged != nullptr)
            dockedChanged (docked);
    }

    ::Window icon;
    int iconWidth, iconHeight;
    std::function<void (bool)> dockedChanged;
    Display* display = nullptr;
    ::Window root = None, host = None, parent = None;
    Atom trayAtom = None, opcodeAtom = None, managerAtom = None, xembedInfoAtom = None;
    bool docked = false;
};

SystemTrayDock::SystemTrayDock (unsigned long window, int width, int height, std::function<void (bool)> dockedChanged)
    : connection (std::make_unique<Connection> ((::Window) window, width, height, std::move (dockedChanged)))
{
}

SystemTrayDock::~SystemTrayDock() = default;

juce::Result SystemTrayDock::start()
{
    if (connection->display != nullptr)
        return juce::Result::ok();
    return connection->open();
}

bool SystemTrayDock::isDocked() const noexcept
{
    return connection->docked;
}
