#include "TrayIcon.h"

#include "Commander.h"
#include "Controller.h"
#include "ShellResources.h"

#if JUCE_LINUX
#include "SystemTrayDock.h"
#endif

TrayIcon::TrayIcon (Controller& c) : controller (c)
{
    double scale = 1.0;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        scale = display->scale;
    const int pixels = physicalIconSize (scale);
    image = createIconImage (pixels);
#if JUCE_LINUX
    // The framework's X11 icon maps its window itself as soon as it has asked the tray host to
    // take it; with a window manager running, the manager then frames it before the tray host
    // can reparent it, and it never shows in the tray. The icon window (made, not shown, by the
    // base class) goes to the tray host here and is shown only once the host holds it.
    setSize (logicalIconSize, logicalIconSize);
    dock = std::make_unique<SystemTrayDock> ((unsigned long) (juce::pointer_sized_uint) getWindowHandle(), pixels, pixels,
                                             [this] (bool docked) {
                                                 setVisible (docked);
                                                 if (! docked)
                                                     showMainWindowIfNothingShows();
                                             });
    if (const auto started = dock->start(); started.failed())
        juce::Logger::writeToLog ("The tray icon cannot be shown: " + started.getErrorMessage());
#else
    setIconImage (image, image);
#endif
    setIconTooltip ("Zelk QEL Control Panel");
}

TrayIcon::~TrayIcon() = default;

void TrayIcon::showMainWindowIfNothingShows()
{
    // The tray host went away (a panel that ended or restarts): with the main window closed the
    // program would go on with nothing on screen, so its main window comes back. Posted, as the
    // dock reports from inside its event handling.
    juce::Component::SafePointer<TrayIcon> self (this);
    juce::MessageManager::callAsync ([self] {
        if (self == nullptr || self->isDocked())
            return;
        auto& application = self->controller.getApplication();
        if (! application.hasMainWindow())
            application.showMainWindow();
    });
}

bool TrayIcon::isDocked() const
{
    return dock == nullptr || dock->isDocked();
}

void TrayIcon::paint (juce::Graphics& g)
{
    g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
    g.drawImage (image, getLocalBounds().toFloat(), juce::RectanglePlacement::centred);
}

int TrayIcon::physicalIconSize (double displayScale)
{
    return juce::roundToInt (logicalIconSize * displayScale);
}

juce::Image TrayIcon::createIconImage (int pixels)
{
    juce::Image image (juce::Image::ARGB, pixels, pixels, true);
    const auto picture = juce::ImageFileFormat::loadFrom (ShellResources::tray_icon_png, (size_t) ShellResources::tray_icon_pngSize);
    if (picture.isValid())
    {
        juce::Graphics g (image);
        g.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
        g.drawImage (picture, image.getBounds().toFloat());
    }
    return image;
}

void TrayIcon::mouseDown (const juce::MouseEvent& event)
{
    if (event.mods.isRightButtonDown())
        showMenu();
    else
        controller.getCommander().getCommandManager().invokeDirectly (Commander::showMainWindow, false);
}

juce::PopupMenu TrayIcon::createMenu()
{
    juce::PopupMenu menu;
    auto& interfaces = controller.getInterfaces();
    const int count = interfaces.getNumInterfaces();
    if (count == 0)
        menu.addItem ("QEL not found", false, false, [] {});
    for (int i = 0; i < count; ++i)
    {
        auto unit = interfaces.getInterface (i);
        if (unit == nullptr)
            continue;
        // The item names its unit by its device instance id, not by its place in the list, which
        // another unit's plug or unplug changes while the menu shows: clicked after the unit went,
        // it selects nothing.
        juce::WeakReference<Commander> commander (&controller.getCommander());
        auto* devices = &interfaces;
        menu.addItem (unit->getDisplayName(), [commander, devices, id = unit->getDeviceInstanceId()] {
            if (auto* c = commander.get(); c != nullptr && devices->select (id))
                c->getCommandManager().invokeDirectly (Commander::showMainWindow, false);
        });
    }
    menu.addSeparator();
    menu.addCommandItem (&controller.getCommander().getCommandManager(), Commander::exitCommand);
    return menu;
}

void TrayIcon::showMenu()
{
    createMenu().showMenuAsync (juce::PopupMenu::Options().withMousePosition());
}
