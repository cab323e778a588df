#pragma once

#include "ChannelComponent.h"
#include "ChannelsLayout.h"
#include "ExpandButton.h"

#include <functional>

/** One group of the channels tab: the strips of one slot and direction under a title, with an
    expand button bound to the group's "Expanded" settings entry. Message thread only. */
class ChannelGroupComponent : public juce::Component
{
public:
    explicit ChannelGroupComponent (juce::ValueTree settingsEntry);

    /** Adds a strip; the group owns it. */
    void addStrip (std::unique_ptr<ChannelComponent> strip);
    const juce::OwnedArray<ChannelComponent>& getStrips() const noexcept { return strips; }

    ExpandButton& getExpandButton() noexcept { return expandButton; }
    bool isGroupExpanded() const;

    /** Runs when the group opens or closes, whatever changed its state: a click, or its settings
        entry set from elsewhere (an opened session file). The strips keep the state of the last
        layout until the owner lays the group out again. */
    std::function<void()> onExpandedChange;

    /** The group's height and its strips' places for a given width; raises `nameWidth` to the
        widest name of its strips. */
    int layoutStrips (const ChannelsLayout::Metrics&, int width, int& nameWidth);

    void paint (juce::Graphics&) override;
    void resized() override;

private:
    ExpandButton expandButton;
    juce::OwnedArray<ChannelComponent> strips;
    juce::ValueTree settingsEntry;
    MouseWatcher mouseWatcher { *this };
    bool laidOutExpanded = true; // the state the strips were last placed for

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelGroupComponent)
};
