#pragma once

#include "TreeViewport.h"

/** The framed list of the TEDS viewer: the scrolling rows of a decoded TEDS tree, repainted
    when the setting that picks plain or inverse values changes. Message thread only. */
class TEDSTreeComponent : public juce::Component, private juce::Value::Listener
{
public:
    /** Shows `teds`; `inverseSetting` is the value behind "Show inverse values". */
    TEDSTreeComponent (const juce::ValueTree& teds, const juce::Value& inverseSetting);
    ~TEDSTreeComponent() override;

    TreeViewport& getViewport() noexcept { return *viewport; }
    juce::Value& getShowInverse() noexcept { return showInverse; }

    void paint (juce::Graphics&) override;
    /** The focus ring round the list while its content holds the keyboard. */
    void paintOverChildren (juce::Graphics&) override;
    void resized() override;

private:
    void valueChanged (juce::Value&) override;

    juce::Value showInverse;
    std::unique_ptr<TreeViewport> viewport;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TEDSTreeComponent)
};
