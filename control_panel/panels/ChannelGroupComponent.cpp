/*
 * A titled group of channel strips that owns its strips, places them through ChannelsLayout and
 * reports when it opens or closes. The expand button's toggle value refers to the entry's Expanded
 * property, so a click writes the setting and a write from elsewhere moves the button.
 * laidOutExpanded records the state of the last layoutStrips call. The state-change callback fires
 * onExpandedChange only when the button now differs from that state, which filters out hover and
 * press changes.
 */
#include "ChannelGroupComponent.h"

#include "Identifiers.h"
#include "Skin.h"

ChannelGroupComponent::ChannelGroupComponent (juce::ValueTree entry) : settingsEntry (std::move (entry))
{
    addAndMakeVisible (expandButton);
    if (settingsEntry.isValid())
        expandButton.getToggleStateValue().referTo (settingsEntry.getPropertyAsValue (Identifiers::get().Expanded, nullptr));
    else
        expandButton.setToggleState (true, juce::dontSendNotification);

    // The button follows its entry (asynchronously) and tells of every change of its state.
    laidOutExpanded = isGroupExpanded();
    expandButton.onStateChange = [this] {
        if (isGroupExpanded() != laidOutExpanded && onExpandedChange != nullptr)
            onExpandedChange();
    };
}

void ChannelGroupComponent::addStrip (std::unique_ptr<ChannelComponent> strip)
{
    addAndMakeVisible (*strip);
    strip->lookAndFeelChanged();
    strips.add (strip.release());
}

bool ChannelGroupComponent::isGroupExpanded() const
{
    // A hidden button counts as expanded, so a group without a visible button always lays its
    // strips out in full.
    return expandButton.getToggleState() || ! expandButton.isVisible();
}

int ChannelGroupComponent::layoutStrips (const ChannelsLayout::Metrics& metrics, int width, int& nameWidth)
{
    const bool expanded = isGroupExpanded();
    // This is recorded before layout so that later state changes are compared against what was
    // actually placed.
    laidOutExpanded = expanded;
    std::vector<bool> doubled;
    juce::Array<ChannelComponent*> visible;

    for (auto* strip : strips)
    {
        if (strip->isVisible())
        {
            visible.add (strip);
            // A strip is doubled only when the group is expanded and the strip has extra controls.
            doubled.push_back (expanded && strip->hasExtraControls());
        }
    }

    const auto layout = ChannelsLayout::layoutGroup (metrics, width, doubled, expanded);
    // Names are measured in a 14-point bold sans-serif font and rounded up, so a width of 57.3
    // becomes 58. The caller passes the same nameWidth to every group to get a tab-wide maximum.
    const juce::Font nameFont (juce::Font::getDefaultSansSerifFontName(), 14.0f, juce::Font::bold);

    for (int i = 0; i < visible.size(); ++i)
    {
        visible[i]->setExpanded (expanded);
        // layout.strips has one rectangle per visible strip, in the same order, so the indices
        // match.
        visible[i]->setBounds (layout.strips[static_cast<size_t> (i)]);
        nameWidth = juce::jmax (nameWidth, static_cast<int> (std::ceil (nameFont.getStringWidthFloat (visible[i]->getChannelName()))));
    }

    return layout.height;
}

void ChannelGroupComponent::paint (juce::Graphics& g)
{
    const auto& ids = Identifiers::get();
    const auto& skin = Skin::getInstance();
    g.fillAll (skin.getColour (ids.ChannelsTab, ids.GroupBackgroundColor));

    if (strips.isEmpty())
        return;

    if (mouseWatcher.isHovering())
        g.fillAll (skin.getColour (ids.Channel, ids.HighlightColor));

    // The title band is the space above the first strip. The font is 55% of that height, clamped
    // to at least 0.1, so a first strip at y 31 gives 17.05 and a strip at y 0 still makes a valid
    // font.
    const int band = strips.getFirst()->getY();
    g.setColour (strips.getFirst()->getLabelColour());
    g.setFont (juce::Font (juce::Font::getDefaultSansSerifFontName(), juce::jlimit (0.1f, 10000.0f, band * 0.55f), juce::Font::bold));
    const int x = expandButton.getRight() + 5;
    g.drawText (getName(), x, 0, getWidth() - x, band, juce::Justification::centredLeft, true);
}

void ChannelGroupComponent::resized()
{
    const int h = Skin::getInstance().getChild (Identifiers::get().ChannelsTab)[Identifiers::get().GroupHeaderHeight];
    // The expand button is a square the size of the skin's header height, 5 px from the left.
    expandButton.setBounds (5, 0, h, h);
}
