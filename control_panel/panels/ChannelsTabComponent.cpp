#include "ChannelsTabComponent.h"

ChannelsTabComponent::ChannelsTabComponent (QELXUInterfaces& devices, SettingsStore& settings, juce::ValueTree session)
    : content (devices, settings, std::move (session))
{
    setViewedComponent (&content, false);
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
