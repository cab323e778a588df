#pragma once

#include "ChannelsTabContentComponent.h"
#include "WheelViewport.h"

class Controller;

/** The "Channels" tab: a scrolling view over the channel groups, sized to the width it is given
    and to the height the groups need. Message thread only. */
class ChannelsTabComponent : public WheelViewport
{
public:
    ChannelsTabComponent (QELXUInterfaces& devices, SettingsStore& settings, juce::ValueTree session = {});

    /** The tab of the unit panel: the controller's unit list, settings and session, with input
        strips that carry the session's controls. */
    explicit ChannelsTabComponent (Controller& controller);

    /** Builds the content for the selected unit and lays it out. */
    void deviceChanged();

    ChannelsTabContentComponent& getContent() noexcept { return content; }

    void resized() override;

private:
    ChannelsTabContentComponent content;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ChannelsTabComponent)
};
