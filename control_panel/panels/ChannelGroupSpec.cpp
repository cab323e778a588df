/*
 * Maps a module type code to its output channel groups (first) and input channel groups (second).
 * Each group is a count plus a pointer to one of the shared constant ranges below.
 * makeChannelGroupSpecs does this for every module entry, and countChannels sums a list's counts.
 * The ranges have static storage, so the pointers held in the specs stay valid for the program's
 * lifetime.
 */
#include "ChannelGroupSpec.h"

#include "ModuleTypes.h"
#include "QELModule.h"

namespace
{
// Microphone and voltage monitor inputs, amplifier outputs and so on, by module kind.
const ChannelRange micInput { 8.75f, 9.0f, PhysicalUnit::volts };
const ChannelRange sHighVoltageInput { 17.5f, 9.0f, PhysicalUnit::volts };
const ChannelRange sCurrentInput { 8.75f, 2.0f, PhysicalUnit::amperes };
const ChannelRange amplifierOutput { 13.5f, 14.0f, PhysicalUnit::volts };
const ChannelRange digital { 1.0f, 1.0f, PhysicalUnit::none };
const ChannelRange lineOutput { 22.627417f, 22.627417f, PhysicalUnit::volts };
const ChannelRange hVoltageInput { 4.2426405f, 4.2426405f, PhysicalUnit::volts };
const ChannelRange hCurrentInput { 0.177f, 0.18f, PhysicalUnit::amperes };
const ChannelRange headphoneOutput { 4.2426405f, 4.2426405f, PhysicalUnit::volts };
} // namespace

std::pair<ChannelGroupSpecs, ChannelGroupSpecs> getChannelGroupSpecs (int code)
{
    switch (code)
    {
        case noModuleCode:
        case qelCModuleCode:
            // These codes yield two empty lists, so they produce no channel groups at all.
            return {};
        case qelSModuleCode:
        case qelSv2ModuleCode:
            // Input groups are taken in order, giving four inputs here: 2 mic, then 1
            // high-voltage, then 1 current.
            return { { { 2, &amplifierOutput } }, { { 2, &micInput }, { 1, &sHighVoltageInput }, { 1, &sCurrentInput } } };
        case qelMModuleCode:
        case qelTv1ModuleCode:
        case qelTv2ModuleCode:
        case qelTv3ModuleCode:
            return { { { 10, &digital } }, { { 10, &digital } } };
        case qelLModuleCode:
        case qelLv2ModuleCode:
            return { { { 2, &lineOutput } }, { { 4, &micInput } } };
        case qelHModuleCode:
            return { { { 2, &headphoneOutput } }, { { 2, &micInput }, { 1, &hVoltageInput }, { 1, &hCurrentInput } } };
        case qelBModuleCode:
            return { { { 2, &digital } }, { { 2, &digital } } };
        default:
            // Any other code falls back to 2 amplifier outputs and 4 mic inputs.
            return { { { 2, &amplifierOutput } }, { { 4, &micInput } } };
    }
}

std::vector<std::pair<ChannelGroupSpecs, ChannelGroupSpecs>> makeChannelGroupSpecs (const juce::OwnedArray<QELModule>& modules)
{
    std::vector<std::pair<ChannelGroupSpecs, ChannelGroupSpecs>> result;

    for (auto* module : modules)
        result.push_back (module != nullptr ? getChannelGroupSpecs (module->getModuleType())
                                            : std::pair<ChannelGroupSpecs, ChannelGroupSpecs> {});

    return result;
}

int countChannels (const ChannelGroupSpecs& specs)
{
    // The counts are summed as int64, matching the field's type, before the conversion to int.
    juce::int64 count = 0;
    for (const auto& spec : specs)
        count += spec.channelCount;
    return static_cast<int> (count);
}
