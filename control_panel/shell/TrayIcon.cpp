#include "TrayIcon.h"

#include "Commander.h"
#include "Controller.h"
#include "ShellResources.h"

TrayIcon::TrayIcon (Controller& c) : controller (c)
{
    double scale = 1.0;
    if (auto* display = juce::Desktop::getInstance().getDisplays().getPrimaryDisplay())
        scale = display->scale;
    const auto image = createIconImage (physicalIconSize (scale));
    setIconImage (image, image);
    setIconTooltip ("Zelk QEL Control Panel");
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
        juce::WeakReference<Commander> commander (&controller.getCommander());
        auto* devices = &interfaces;
        menu.addItem (unit->getDisplayName(), [commander, devices, i] {
            if (auto* c = commander.get())
            {
                devices->select (i);
                c->getCommandManager().invokeDirectly (Commander::showMainWindow, false);
            }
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
