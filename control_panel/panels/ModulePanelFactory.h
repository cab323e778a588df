#pragma once

#include "ModuleNotice.h"
#include "ModuleSessionConfiguration.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

class Controller;

/** A module's own tab on the unit panel: its name, the panel the tab control will own, and the
    smallest size at which the panel shows whole (0 where it fits any size). */
struct ModulePanel
{
    juce::String tabName;
    std::unique_ptr<juce::Component> component;
    juce::Point<int> minimumSize;
    /** The panel's notice, which the page shows above it; null for a panel without one. */
    ModuleNotice* notice = nullptr;
};

/** Builds the tab of the module whose configuration is given: "TDM" for a QEL-T, "QEL-C" for a
    combo module, "Bluetooth" for a Bluetooth module; an empty panel for a module without settings
    of its own or no configuration. Message thread only. */
ModulePanel createModulePanel (ModuleSessionConfiguration::Ptr configuration, Controller& controller);
