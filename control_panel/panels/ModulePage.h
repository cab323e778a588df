#pragma once

#include "ModuleNotice.h"

#include <memory>

/** A module's tab: its notice, when one shows, across the top at the tab's own width, and below it
    the module's panel in its scrolling view. The notice belongs to the panel, which outlives
    neither. Message thread only. */
class ModulePage : public juce::Component
{
public:
    ModulePage (std::unique_ptr<juce::Component> scrollingPanel, ModuleNotice& notice);
    ~ModulePage() override;

    juce::Component& getScrollingPanel() noexcept { return *scrollingPanel; }

    void resized() override;

private:
    std::unique_ptr<juce::Component> scrollingPanel;
    juce::Component::SafePointer<ModuleNotice> notice;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModulePage)
};
