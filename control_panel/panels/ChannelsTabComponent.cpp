/*
 * Wraps the channel content in a scrolling viewport. The content is as wide as the view less the
 * scroll bar, and at least as tall as the view. deviceChanged rebuilds the content and sends each
 * group's open or close back into resized.
 */
#include "ChannelsTabComponent.h"

#include "Controller.h"
#include "InputChannelComponent.h"

ChannelsTabComponent::ChannelsTabComponent (QELXUInterfaces& devices, SettingsStore& settings, juce::ValueTree session)
    : content (devices, settings, std::move (session))
{
    setViewedComponent (&content, false);
}

ChannelsTabComponent::ChannelsTabComponent (Controller& controller)
    : ChannelsTabComponent (controller.getInterfaces(), controller.getSettings(), controller.getSession().getTree())
{
    // The factory captures the controller by reference, so the controller has to outlive every
    // input strip made here.
    content.setInputStripFactory ([&controller] (const ChannelsTabContentComponent::StripArguments& a) {
        return std::make_unique<InputChannelComponent> (a.channel, a.channelType, a.channelTree, a.settingsEntry,
                                                        a.fullScale, a.meterMaximum, a.name, controller);
    });
}

void ChannelsTabComponent::deviceChanged()
{
    content.build ([safe = juce::Component::SafePointer<ChannelsTabComponent> (this)] {
        if (safe != nullptr)
            safe->resized();
    });
    resized();
    repaint();
}

void ChannelsTabComponent::resized()
{
    const int width = getWidth() - getScrollBarThickness();
    content.setSize (width, juce::jmax (getHeight(), content.getRequiredHeight (width)));
    juce::Viewport::resized();
}
