/*
 * Draws the selected unit's name as a bold centred title with its display name beneath, over a
 * status bar docked in the bottom 25 pixels. Both texts are taken once at construction and stay
 * empty when no unit is selected.
 */
#include "UnitPanelPlaceholder.h"

#include "Controller.h"
#include "Identifiers.h"
#include "Skin.h"

UnitPanelPlaceholder::UnitPanelPlaceholder (Controller& c)
    : statusBar (StatusBar::describeSelectedUnit (c.getInterfaces()), c.getTaskQueue().getTree())
{
    if (auto unit = c.getSelectedUnit())
    {
        title = unit->getCustomName().isNotEmpty() ? unit->getCustomName() : "Zelk " + unit->getProductName();
        detail = unit->getDisplayName();
    }
    addAndMakeVisible (statusBar);
}

void UnitPanelPlaceholder::resized()
{
    statusBar.setBounds (getLocalBounds().removeFromBottom (25));
}

void UnitPanelPlaceholder::paint (juce::Graphics& g)
{
    const auto& ids = Identifiers::get();
    // These are the same 25 pixels that resized() gives the status bar, so the text never paints
    // under it.
    auto area = getLocalBounds().withTrimmedBottom (25);
    g.setColour (Skin::getInstance().getColour (ids.ChannelsTab, ids.TextColor));
    g.setFont (juce::Font (24.0f, juce::Font::bold));
    g.drawText (title, area.withTrimmedBottom (30), juce::Justification::centred, true);
    g.setFont (14.0f);
    g.drawText (detail, area.withTrimmedTop (30), juce::Justification::centred, true);
}
