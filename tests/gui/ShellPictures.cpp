// Renders the shell's pictures and widgets into PNG files, to look at after a change:
// ShellPictures <folder>. Needs no display.

#include "AboutDialog.h"
#include "CustomLookAndFeel.h"
#include "Identifiers.h"
#include "SVGButton.h"
#include "StatusBar.h"
#include "ShellResources.h"

#include <iostream>

namespace
{
// Writes the image as PNG to the file, reports each file on standard output, and returns false if
// the file could not be opened or written.
bool save (const juce::Image& image, const juce::File& file)
{
    // A FileOutputStream opened on an existing file appends at its end, so the old picture is
    // removed first to avoid leaving its bytes in front of the new one.
    file.deleteFile();
    juce::FileOutputStream stream (file);
    juce::PNGImageFormat png;
    // The short-circuit means no PNG writing is attempted when the stream failed to open.
    const bool ok = stream.openedOk() && png.writeImageToStream (image, stream);
    std::cout << (ok ? "wrote " : "could not write ") << file.getFullPathName() << "\n";
    return ok;
}

juce::Image snapshot (juce::Component& component, float scale = 2.0f)
{
    // Includes the component's children and renders at the given scale, so a 400-pixel-wide dialog
    // becomes an 800-pixel-wide picture at the default 2.
    return component.createComponentSnapshot (component.getLocalBounds(), true, scale);
}

// The copy button in its four looks, side by side on the TEDS viewer's black.
juce::Image copyButtons()
{
    // Brings the button's paintButton into public reach, so each look can be painted straight into
    // the shared image without a window or mouse events.
    struct Probe : SVGButton
    {
        using SVGButton::SVGButton;
        using SVGButton::paintButton;
    };
    // The image is 4 × (32 + 12) + 12 = 188 by 32 + 2 × 12 = 56 pixels: four buttons with a
    // 12-pixel gap before each and after the last.
    const int size = 32, gap = 12;
    juce::Image image (juce::Image::ARGB, 4 * (size + gap) + gap, size + 2 * gap, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colours::black);
    Probe button ("Copy", SVGIcon::getCopyIcon());
    button.setSize (size, size);
    // Each entry is one look: normal, hovered, pressed, and disabled; the disabled one ignores
    // highlight and press.
    const struct
    {
        bool enabled, highlighted, down;
    } looks[] = { { true, false, false }, { true, true, false }, { true, true, true }, { false, false, false } };
    int x = gap;
    for (const auto& look : looks)
    {
        button.setEnabled (look.enabled);
        // setOrigin moves relative to the current origin, so without restoring the state after
        // each button the offsets would add up and the buttons would drift right and down.
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (x, gap);
        button.paintButton (g, look.highlighted, look.down);
        x += size + gap;
    }
    // Low resampling quality is nearest-neighbour, so the threefold enlargement (to 564 by 168)
    // keeps single pixels visible as sharp blocks.
    return image.rescaled (image.getWidth() * 3, image.getHeight() * 3, juce::Graphics::lowResamplingQuality);
}

// The tray picture as the tray shows it: 16, 24 and 32 pixels, on a dark and a light panel.
juce::Image trayIcons()
{
    // The picture is decoded from the embedded PNG once and scaled down for each size below.
    const auto picture = juce::ImageFileFormat::loadFrom (ShellResources::tray_icon_png, (size_t) ShellResources::tray_icon_pngSize);
    juce::Image image (juce::Image::ARGB, 2 * (16 + 24 + 32 + 40), 48, true);
    juce::Graphics g (image);
    int x = 0;
    for (const auto background : { juce::Colour (0xff2b2b2b), juce::Colour (0xffe8e8e8) })
    {
        g.setColour (background);
        g.fillRect (x, 0, 16 + 24 + 32 + 40, 48);
        x += 8;
        for (const int size : { 16, 24, 32 })
        {
            // Each size is drawn first into its own image with high-quality resampling, as a
            // downscaled icon would look, and only then copied unscaled onto the panel.
            juce::Image icon (juce::Image::ARGB, size, size, true);
            {
                juce::Graphics ig (icon);
                ig.setImageResamplingQuality (juce::Graphics::highResamplingQuality);
                ig.drawImage (picture, icon.getBounds().toFloat(), juce::RectanglePlacement::stretchToFit);
            }
            g.drawImageAt (icon, x, 8);
            x += size + 8;
        }
        x += 8 - 8;
    }
    // Enlarged fourfold with nearest-neighbour sampling so the 16-pixel icon's pixels can be
    // inspected.
    return image.rescaled (image.getWidth() * 4, image.getHeight() * 4, juce::Graphics::lowResamplingQuality);
}

// The framework's widgets in the application's look.
juce::Image widgets (CustomLookAndFeel& lookAndFeel)
{
    // A plain parent component lays the widgets out; it is never put on screen, only painted.
    juce::Component panel;
    panel.setSize (420, 200);
    juce::TextButton off ("Download"), on ("Selected");
    on.setToggleState (true, juce::dontSendNotification);
    on.setClickingTogglesState (true);
    juce::ComboBox combo;
    // Item IDs start at 1, so ID 2 selects "10x".
    combo.addItemList ({ "1x", "10x", "100x" }, 1);
    combo.setSelectedId (2);
    juce::ToggleButton toggle ("Show tray icon");
    toggle.setToggleState (true, juce::dontSendNotification);
    juce::TextEditor editor;
    editor.setText ("My QEL");
    juce::Label label ({}, "Custom name");
    juce::HyperlinkButton link ("www.zelk.example", juce::URL ("https://www.zelk.example/"));
    // Adding them to the panel makes them pick up the default look and feel set in main.
    for (auto* c : std::initializer_list<juce::Component*> { &off, &on, &combo, &toggle, &editor, &label, &link })
        panel.addAndMakeVisible (c);
    off.setBounds (10, 10, 120, 28);
    on.setBounds (140, 10, 120, 28);
    combo.setBounds (270, 10, 140, 28);
    label.setBounds (10, 50, 120, 24);
    editor.setBounds (140, 50, 270, 24);
    toggle.setBounds (10, 85, 200, 24);
    link.setBounds (220, 85, 190, 24);

    // The panel's 420 × 200 area is painted under a 2× transform into an 840 × 400 image.
    juce::Image image (juce::Image::ARGB, 840, 400, true);
    juce::Graphics g (image);
    g.addTransform (juce::AffineTransform::scale (2.0f));
    g.fillAll (lookAndFeel.findColour (juce::ResizableWindow::backgroundColourId));
    panel.paintEntireComponent (g, true);

    // A menu with a separator, and tree triangles, drawn straight through the look and feel.
    g.setColour (lookAndFeel.findColour (juce::PopupMenu::backgroundColourId));
    g.fillRect (10, 120, 200, 70);
    // The flags after the area are separator, active, highlighted, ticked and has-submenu: a plain
    // item with a shortcut text.
    lookAndFeel.drawPopupMenuItem (g, { 10, 122, 200, 22 }, false, true, false, false, false, "Save session file", "Ctrl+S", nullptr, nullptr);
    // The same call with the separator flag set draws the divider line between the two items.
    lookAndFeel.drawPopupMenuItem (g, { 10, 144, 200, 20 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    // The exit item is drawn highlighted, to show the hover colour.
    lookAndFeel.drawPopupMenuItem (g, { 10, 164, 200, 22 }, false, true, true, false, false, "Exit", {}, nullptr, nullptr);
    // The first box is drawn open and the second closed, both without hover.
    lookAndFeel.drawTreeviewPlusMinusBox (g, { 230.0f, 125.0f, 20.0f, 20.0f }, {}, true, false);
    lookAndFeel.drawTreeviewPlusMinusBox (g, { 230.0f, 155.0f, 20.0f, 20.0f }, {}, false, false);
    return image;
}
// Two status bars of the unit panel's width: idle, and with a task working on slot 1; a third
// with a product name too long for its part.
juce::Image statusBars()
{
    // The queue gets one module child per slot; the bars read their slot parts from it.
    const auto& id = Identifiers::get();
    juce::ValueTree tasks (id.TaskQueue);
    tasks.appendChild (juce::ValueTree (id.Module), nullptr);
    tasks.appendChild (juce::ValueTree (id.Module), nullptr);

    // Three 25-pixel bars with a 6-pixel margin above, between and below: 3 × 25 + 4 × 6 = 99
    // pixels, placing the bars at y = 6, 37 and 68.
    juce::Image image (juce::Image::ARGB, 1000, 3 * 25 + 4 * 6, true);
    juce::Graphics g (image);
    g.fillAll (juce::Colour (0xff000000));
    // Each bar is sized and painted with its own saved state, so the origin set for one bar does
    // not carry over to the next.
    const auto draw = [&g] (StatusBar& bar, int y) {
        bar.setSize (1000, 25);
        const juce::Graphics::ScopedSaveState state (g);
        g.setOrigin (0, y);
        bar.paintEntireComponent (g, true);
    };

    StatusBar idle ({ true, "QEL Interface", { "QEL-A", "QEL-C" } }, tasks);
    draw (idle, 6);
    // Slot 1's task is marked running before the second bar is built, so that bar is made from a
    // queue with a working task.
    tasks.getChild (1).setProperty ("Running", true, nullptr);
    tasks.getChild (1).setProperty ("Progress", 0.42, nullptr);
    StatusBar busy ({ true, "QEL Interface", { "QEL-A", "QEL-C" } }, tasks);
    // The progress bar is also set directly, so the picture shows 42 % without waiting for any
    // update from the queue.
    busy.getModulePart (1)->getProgressBar().setProgress (0.42);
    draw (busy, 37);
    // Cleared again before the third bar, which is therefore built from a queue with no running
    // task.
    tasks.getChild (1).setProperty ("Running", false, nullptr);
    StatusBar longName ({ true, "QEL Interface with a product name far too long for a third of the bar", { "QEL-T", "No module" } }, tasks);
    draw (longName, 68);
    // Doubled with medium resampling, to 2000 × 198 pixels.
    return image.rescaled (image.getWidth() * 2, image.getHeight() * 2, juce::Graphics::mediumResamplingQuality);
}
} // namespace

int main (int argc, char** argv)
{
    if (argc != 2)
    {
        std::cerr << "usage: ShellPictures <folder>\n";
        // Exit codes: 2 for wrong usage, 1 if any picture failed to be written, 0 otherwise.
        return 2;
    }
    // The GUI side of the framework must be initialised before components, fonts or images are
    // created.
    const juce::ScopedJuceInitialiser_GUI framework;
    CustomLookAndFeel lookAndFeel;
    // Every widget created afterwards takes this look unless it is given its own.
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);

    // getChildFile takes an absolute argument as it stands and resolves a relative one against the
    // working directory.
    const auto folder = juce::File::getCurrentWorkingDirectory().getChildFile (argv[1]);
    folder.createDirectory();
    bool ok = true;
    {
        // The block destroys the dialog right after its snapshot, before the other pictures are
        // made.
        AboutDialog about ("4.3");
        // `&=` records a failure without stopping, so every other picture is still written.
        ok &= save (snapshot (about), folder.getChildFile ("about-dialog.png"));
    }
    ok &= save (copyButtons(), folder.getChildFile ("copy-buttons.png"));
    ok &= save (trayIcons(), folder.getChildFile ("tray-icons.png"));
    ok &= save (widgets (lookAndFeel), folder.getChildFile ("widgets.png"));
    ok &= save (statusBars(), folder.getChildFile ("status-bars.png"));

    // The look and feel is a local that is destroyed at return, so the default must stop pointing
    // at it first.
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    return ok ? 0 : 1;
}
