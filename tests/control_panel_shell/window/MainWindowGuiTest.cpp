// The main window with a whole Controller on the simulated unit, on a bare X server (no window
// manager): a change made to the window from outside, by another client of the server, sticks.

#include "ControllerGuiTest.h"
#include "Identifiers.h"
#include "MainWindow.h"
#include "MessageLoopSupport.h"

#include <X11/Xlib.h>

namespace
{
/** Another client of the X server, as a person's tool (xdotool, a panel) is. */
struct OtherClient
{
    OtherClient() : display (XOpenDisplay (nullptr)) {}
    ~OtherClient()
    {
        if (display != nullptr)
            XCloseDisplay (display);
    }

    /** The window's size on the server, as "0 0 width height". */
    juce::String size (unsigned long window) const
    {
        ::Window root;
        int x = 0, y = 0;
        unsigned int width = 0, height = 0, border = 0, depth = 0;
        if (XGetGeometry (display, (::Window) window, &root, &x, &y, &width, &height, &border, &depth) == 0)
            return {};
        return juce::Rectangle<int> ((int) width, (int) height).toString();
    }

    void resize (unsigned long window, int width, int height) const
    {
        XResizeWindow (display, (::Window) window, (unsigned int) width, (unsigned int) height);
        XSync (display, False);
    }

    Display* display;
};

class MainWindowTest : public zelk::test::ControllerGuiTest
{
protected:
    void SetUp() override
    {
        ControllerGuiTest::SetUp();
        if (isReady())
            plug ("default");
    }

    void releaseWindows() override { window.reset(); }

    void startController (const juce::String& windowState)
    {
        Controller::Options options;
        options.settingsFile = stateFolder.getChildFile ("settings.xml");
        options.devices = listOptions();
        controller = std::make_unique<Controller> (owner, options);
        controller->getSettingsTree().setProperty (Identifiers::get().MainWindowState, windowState, nullptr);
        ASSERT_TRUE (zelk::test::refreshSessionAndReadUnit (controller->getSession()));
    }

    unsigned long handleOf (juce::Component& component) const
    {
        return (unsigned long) (juce::pointer_sized_uint) component.getWindowHandle();
    }

    std::unique_ptr<MainWindow> window;
};
} // namespace

// A resize from outside that reaches the server before the program has handled anything since
// it showed the window (as on a busy machine): painting what waits, and then reading the
// server's news, keeps the new size. The framework, when it made the window's first image only
// then, put the window back to the size it knew.
TEST_F (MainWindowTest, AResizeFromOutsideRightAfterTheWindowShowsSticks)
{
    startController ("100 100 200 128 frame 20 1 5 1");
    window = std::make_unique<MainWindow> (*controller);
    const auto handle = handleOf (*window);
    OtherClient other;
    ASSERT_NE (other.display, nullptr);
    ASSERT_EQ (other.size (handle), "0 0 400 150");

    other.resize (handle, 500, 300);
    ASSERT_EQ (other.size (handle), "0 0 500 300");
    window->getPeer()->performAnyPendingRepaintsNow();
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return window->getWidth() == 500 && window->getHeight() == 300; }))
        << window->getBounds().toString();
    zelk::test::deliverPendingMessages();
    EXPECT_EQ (other.size (handle), "0 0 500 300");
    EXPECT_EQ (window->getBounds().toString(), "100 100 500 300");
}

// A window whose unit goes away (unplugged, or gone into its firmware update) no longer names
// it: it shows the title of a new window.
TEST_F (MainWindowTest, AWindowWhoseUnitIsAwayDropsItsTitle)
{
    Controller::Options options;
    options.settingsFile = stateFolder.getChildFile ("settings.xml");
    options.devices = listOptions (true);
    controller = std::make_unique<Controller> (owner, options);
    ASSERT_TRUE (zelk::test::refreshSessionAndReadUnit (controller->getSession()));
    window = std::make_unique<MainWindow> (*controller);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return window->getName() == "Bench QEL"; })) << window->getName(); // the unit's custom name

    ASSERT_TRUE (control->unplug ("0").ok());
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return window->getName() == juce::String (MainWindow::untitledName); })) << window->getName();
}
