#pragma once

#include <juce_core/juce_core.h>

// The interface firmware revisions from which a unit offers a control or behaves otherwise,
// named once for every user. Constants only; any thread.
struct FirmwareRevisions
{
    // The calibration block (custom name, serial number) can be read and written.
    static constexpr juce::uint32 calibration = 0x70;
    // The module-types control; older units report a module status instead.
    static constexpr juce::uint32 moduleTypes = 0x70;
    // The mean-square meter controls.
    static constexpr juce::uint32 meanSquareMeters = 0x4820;
    // The actual-module-types control, with the exact version of each module.
    static constexpr juce::uint32 actualModuleTypes = 0x4820;
    // The lock-status control exists on revisions above this one.
    static constexpr juce::uint32 lastWithoutLockStatus = 0x3808;

    // A generation is the revision AND generationMask; generation 3 brings the clock-source
    // control with the USB clock, the custom name and the modules' extended controls. Below
    // generation 3 the generation counts as 0.
    static constexpr juce::uint32 generationMask = 0xF000;
    static constexpr juce::uint16 generation3 = 0x3000;

private:
    FirmwareRevisions() = delete;
};
