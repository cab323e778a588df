/*
 * Maps the device's flat channel numbers onto its modules in array order, counts channels, names
 * the product from the modules present and lists the clock sources. Channel lookup walks the
 * modules, summing each one's input or output count until the channel falls inside a module. It
 * then returns that module with the channel's index within it.
 */
#include "ModuleLayout.h"

#include "FirmwareRevisions.h"

namespace
{
template <typename CountOf>
ModuleChannel findModule (const juce::OwnedArray<QELModule>& modules, int channel, CountOf countOf)
{
    if (channel < 0)
        return {};

    int before = 0;

    for (auto* module : modules)
    {
        const int count = countOf (*module);

        // For example, with modules of 2 and 4 inputs, channel 3 fails 3 < 2, then 3 < 6 holds,
        // giving the second module at index 1. A negative channel or one past the total gives an
        // empty result.
        if (channel < before + count)
            return { module, channel - before };

        before += count;
    }

    return {};
}

juce::String lastLetterOf (const QELModule& module)
{
    return module.getName().getLastCharacters (1);
}
}

int ModuleLayout::getNumInputChannels (const juce::OwnedArray<QELModule>& modules)
{
    int total = 0;

    for (auto* module : modules)
        total += module->getNumInputs();

    return total;
}

int ModuleLayout::getNumOutputChannels (const juce::OwnedArray<QELModule>& modules)
{
    int total = 0;

    for (auto* module : modules)
        total += module->getNumOutputs();

    return total;
}

ModuleChannel ModuleLayout::getModuleForInputChannel (const juce::OwnedArray<QELModule>& modules, int channel)
{
    return findModule (modules, channel, [] (const QELModule& m) { return m.getNumInputs(); });
}

ModuleChannel ModuleLayout::getModuleForOutputChannel (const juce::OwnedArray<QELModule>& modules, int channel)
{
    return findModule (modules, channel, [] (const QELModule& m) { return m.getNumOutputs(); });
}

juce::String ModuleLayout::getProductName (const juce::OwnedArray<QELModule>& modules)
{
    juce::Array<const QELModule*> present;

    for (auto* module : modules)
        if (module->getModuleType() != noModuleCode)
            present.add (module);

    switch (present.size())
    {
        case 0:
            return "QEL";
        case 1:
            return "QEL-" + lastLetterOf (*present[0]) + "1";
        default:
            // Only the first two present modules shape the name. Two of the same type whose names
            // end in X give QEL-X2; two different types give both last letters.
            if (present[0]->getModuleType() == present[1]->getModuleType())
                return "QEL-" + lastLetterOf (*present[0]) + "2";

            return "QEL-" + lastLetterOf (*present[0]) + lastLetterOf (*present[1]);
    }
}

juce::Array<ClockSource> ModuleLayout::getClockSources (const juce::OwnedArray<QELModule>& modules,
                                                        juce::uint16 generation)
{
    // Internal always comes first and USB is added only from generation 3; then each module's own
    // sources follow in module order.
    juce::Array<ClockSource> sources { ClockSource { internalClockSource, "Internal" } };

    if (generation >= FirmwareRevisions::generation3)
        sources.add ({ usbClockSource, "USB" });

    for (auto* module : modules)
        sources.addArray (module->getClockSources());

    return sources;
}
