#pragma once

#include "QELModule.h"

// Unit-wide queries over a unit's module objects (slot 0 first): channel counts, the global
// channel numbering, the product name and the clock sources. The unit object forwards to these;
// they read the modules only, so any thread may call them.
class ModuleLayout
{
public:
    static int getNumInputChannels (const juce::OwnedArray<QELModule>& modules);
    static int getNumOutputChannels (const juce::OwnedArray<QELModule>& modules);

    // The module that holds a global channel number and the channel's index inside it; a
    // null module and index 0 for a channel below 0 or at or beyond the total.
    static ModuleChannel getModuleForInputChannel (const juce::OwnedArray<QELModule>& modules, int channel);
    static ModuleChannel getModuleForOutputChannel (const juce::OwnedArray<QELModule>& modules, int channel);

    // "QEL" without modules, "QEL-A1" for one, "QEL-A2" for two of the same reported type,
    // "QEL-AH" for two different ones (slot 0's letter first).
    static juce::String getProductName (const juce::OwnedArray<QELModule>& modules);

    // 1 "Internal", 2 "USB" from generation 0x3000 on, then the modules' own sources in slot order.
    static juce::Array<ClockSource> getClockSources (const juce::OwnedArray<QELModule>& modules,
                                                     juce::uint16 generation);

private:
    ModuleLayout() = delete;
};
