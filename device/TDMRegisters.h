#pragma once

#include <juce_core/juce_core.h>

// The register map of the QEL-T module (16-bit module registers): register numbers, the fields
// of the control and FSYNC format registers and their codes. Named once for the interface
// library and the control panel's TDM configuration. Constants only; any thread.
struct TDMRegisters
{
    // One field of a register: its lowest bit and its width in bits.
    struct Field
    {
        int shift;
        int width;

        constexpr juce::uint16 getMask() const noexcept { return (juce::uint16) (((1u << width) - 1u) << shift); }

        // The field's value in a register value.
        constexpr int get (juce::uint16 reg) const noexcept { return (reg & getMask()) >> shift; }

        // The register value with the field replaced by the low bits of value.
        constexpr juce::uint16 with (juce::uint16 reg, int value) const noexcept
        {
            return (juce::uint16) ((reg & ~getMask()) | (((juce::uint32) value << shift) & getMask()));
        }
    };

    // Register numbers.
    static constexpr int version = 0; // noFirmware when no module firmware is loaded
    static constexpr int control = 1;
    static constexpr int fsyncFormat = 2;
    static constexpr int moduleState = 0xD0; // moduleReady once the module can be configured

    static constexpr juce::uint16 noFirmware = 0xFFFF;
    static constexpr juce::uint16 moduleReady = 5;

    // Control register (1). Bits 6, 8 and 11 are unused.
    static constexpr Field wordLength { 0, 2 };   // wordLength24 or wordLength32
    static constexpr Field frameLength { 2, 2 };  // frameLength64, 128 or 256
    static constexpr Field phaseDelay { 4, 1 };   // half-bit delay: of input and FSYNC as sink, of FSYNC as source
    static constexpr Field sclkPolarity { 5, 1 }; // 1: inverted bit clock
    static constexpr Field shiftEnable { 7, 1 };  // output advance as sink, input delay as source
    static constexpr Field clockSink { 9, 1 };    // 1: clock sink, 0: clock source
    static constexpr Field debugOutput { 10, 1 };
    static constexpr Field shiftCount { 12, 3 }; // bits of the shift, 1 to 7 (0 reads as 1)
    static constexpr Field logicLevel { 15, 1 }; // 0: 1.8 V, 1: 3.3 V

    static constexpr int wordLength24 = 2;
    static constexpr int wordLength32 = 3;
    static constexpr int frameLength64 = 1;
    static constexpr int frameLength128 = 2;
    static constexpr int frameLength256 = 3;
    static constexpr int minimumShiftCount = 1;
    static constexpr int maximumShiftCount = 7;

    // FSYNC format register (2): where the FSYNC pulse starts in the frame, and its width, in bits.
    static constexpr Field fsyncPosition { 0, 8 };
    static constexpr Field fsyncWidth { 8, 8 };

private:
    TDMRegisters() = delete;
};
