#pragma once

#include "ModuleSessionConfiguration.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** Reads a module again whose last read failed each time the panel of the module comes on
    screen: its tab, or the window holding it, shown again. The module panels own one each.
    Message thread only. */
class UnreadModuleRetry : private juce::ComponentMovementWatcher
{
public:
    /** The panel and the configuration outlive this watcher (the panel owns it and holds the
        configuration). */
    UnreadModuleRetry (juce::Component& panel, ModuleSessionConfiguration& configuration);

private:
    void componentMovedOrResized (bool, bool) override {}
    void componentPeerChanged() override {}
    void componentVisibilityChanged() override;

    juce::Component& panel;
    ModuleSessionConfiguration& configuration;
    bool wasShowing = false;

    JUCE_DECLARE_NON_COPYABLE (UnreadModuleRetry)
};
