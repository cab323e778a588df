/*
 * Shows a wrapped warning text over a module page and hides itself while the text is empty.
 * setText stores the text, switches visibility and then calls onChange, so the owner can ask
 * getHeightForWidth for the new height. getHeightForWidth and paint both wrap the text through
 * layoutFor, at the given width less a margin on each side.
 */
#include "ModuleNotice.h"

#include "Identifiers.h"
#include "Skin.h"

#include <cmath>

ModuleNotice::ModuleNotice()
{
    // Clicks pass through to the page beneath.
    setInterceptsMouseClicks (false, false);
    setVisible (false);
}

void ModuleNotice::setText (const juce::String& newText)
{
    const bool show = newText.isNotEmpty();
    // An unchanged text and visibility skip the repaint and onChange, so the page is not laid out
    // again for nothing.
    if (newText == text && show == isVisible())
        return;
    text = newText;
    setVisible (show);
    repaint();
    // Called only after visibility is set, because getHeightForWidth returns 0 while hidden.
    if (onChange)
        onChange();
}

juce::Colour ModuleNotice::getTextColour() const
{
    return Skin::getInstance().getColour (Identifiers::get().ComboModule, Identifiers::get().WarningColor);
}

juce::Colour ModuleNotice::getBackgroundColour() const
{
    // The colour of the tab's page, drawn by the notice itself so nothing beneath it shows through.
    return Skin::getInstance().getColour (Identifiers::get().MainWindow, Identifiers::get().TabColor);
}

// Relative luminance of linearised sRGB channels. For example, black against white gives (1 +
// 0.05) / (0 + 0.05) = 21.
double ModuleNotice::contrastRatio (juce::Colour a, juce::Colour b)
{
    const auto luminance = [] (juce::Colour c) {
        const auto linear = [] (juce::uint8 channel) {
            const double v = channel / 255.0;
            return v <= 0.03928 ? v / 12.92 : std::pow ((v + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * linear (c.getRed()) + 0.7152 * linear (c.getGreen()) + 0.0722 * linear (c.getBlue());
    };
    const double la = luminance (a), lb = luminance (b);
    // The lighter colour goes on top, so the order of the arguments does not matter.
    return (juce::jmax (la, lb) + 0.05) / (juce::jmin (la, lb) + 0.05);
}

juce::TextLayout ModuleNotice::layoutFor (int width) const
{
    juce::AttributedString attributed;
    attributed.append (text, getNoticeFont(), getTextColour());
    attributed.setJustification (juce::Justification::centredTop);
    attributed.setWordWrap (juce::AttributedString::byWord);
    juce::TextLayout layout;
    // A width narrower than both margins still wraps at 1 pixel: width 6 gives 6 - 8, which is
    // limited to 1.
    layout.createLayout (attributed, (float) juce::jmax (1, width - 2 * margin));
    return layout;
}

int ModuleNotice::getHeightForWidth (int width) const
{
    if (! isVisible() || text.isEmpty())
        return 0;
    // Rounded up so the last line is not clipped: a layout 37.2 high gives 38 + 8 = 46.
    return (int) std::ceil (layoutFor (width).getHeight()) + 2 * margin;
}

void ModuleNotice::paint (juce::Graphics& g)
{
    // Never greyed: the notice says why the page beneath it is.
    g.fillAll (getBackgroundColour());
    layoutFor (getWidth()).draw (g, getLocalBounds().reduced (margin).toFloat());
}
