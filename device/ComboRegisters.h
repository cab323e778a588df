#pragma once

#include <juce_core/juce_core.h>

#include <cmath>

// The register map of the QEL-C module (16-bit module registers): register numbers, the masks
// and shifts of their fields, the current ranges and the supply limits. Named once for the
// interface library and the control panel's combo configuration. Constants only; any thread.
struct ComboRegisters
{
    // Register numbers.
    static constexpr int version = 0;          // noFirmware when the module runs no firmware
    static constexpr int serialNumberHigh = 1; // with serialNumberLow one 32-bit value
    static constexpr int serialNumberLow = 2;
    static constexpr int aux = 3;
    static constexpr int dcPower = 4;
    static constexpr int measuredVoltage = 5;
    static constexpr int overCurrent = 6;
    static constexpr int status = 7;
    static constexpr int pressure = 10;
    static constexpr int temperature = 11;
    static constexpr int humidity = 12;
    static constexpr int numRegisters = 13;

    // What the version register (and every other) answers while the module runs no firmware.
    static constexpr juce::uint16 noFirmware = 0xFFFF;

    // Register 3: the eight AUX output lines in the high byte, the eight AUX input lines in the low byte.
    static constexpr int auxOutputShift = 8;
    static constexpr juce::uint16 auxOutputMask = 0xFF00;
    static constexpr juce::uint16 auxInputMask = 0x00FF;

    // Register 4: the two supplies' switches and the variable supply's target in millivolts.
    static constexpr juce::uint16 fiveVoltBit = 0x8000;
    static constexpr juce::uint16 variableSupplyBit = 0x4000;
    static constexpr juce::uint16 millivoltMask = 0x1FFF; // also the measured voltage of register 5
    static constexpr int minimumMillivolts = 600;
    static constexpr int maximumMillivolts = 5000;

    // Register 6: the current range index in the top four bits, the over-current threshold in
    // steps of that range below it.
    static constexpr int rangeShift = 12;
    static constexpr juce::uint16 rangeMask = 0xF000;
    static constexpr juce::uint16 thresholdStepsMask = 0x0FFF;
    static constexpr int maximumThresholdSteps = 4080;

    // Register 7: the over-current flag and the measured current in steps of the range;
    // writing 0 clears the flag, and noStatus means that the module has no valid status.
    static constexpr juce::uint16 overCurrentBit = 0x8000;
    static constexpr juce::uint16 currentStepsMask = 0x0FFF;
    static constexpr juce::uint16 noStatus = 0xFFFF;

    // Registers 10 to 12: the sensor readings, each with the value of no reading.
    static constexpr juce::uint16 pressureMask = 0x07FF; // hPa
    static constexpr juce::uint16 noPressure = 2047;
    static constexpr juce::uint16 temperatureMask = 0x03FF; // 1/16 degree Celsius
    static constexpr juce::uint16 noTemperature = 1023;
    static constexpr juce::uint16 humidityMask = 0x007F; // percent
    static constexpr juce::uint16 noHumidity = 127;

    // The current ranges: the full scale of each is stepsPerRange steps.
    static constexpr int numCurrentRanges = 4;
    static constexpr int stepsPerRange = 4000;

    // Amperes per step of a current range index (0 to 3); 0 for any other index.
    static constexpr double getAmperesPerStep (int rangeIndex) noexcept
    {
        switch (rangeIndex)
        {
            case 0: return 6.25e-8;  // 250 uA
            case 1: return 3.125e-7; // 1250 uA
            case 2: return 6.25e-5;  // 250 mA
            case 3: return 3.125e-4; // 1250 mA
            default: return 0.0;
        }
    }

    // The over-current threshold steps of a current in amperes on a range with this step: the
    // nearest step, so that a value read back (steps x step) gives the same steps again, and at
    // most the register's maximum (also when the step is 0).
    static int thresholdToSteps (double amperes, double amperesPerStep) noexcept
    {
        if (amperesPerStep <= 0.0)
            return maximumThresholdSteps;

        const double steps = std::round (amperes / amperesPerStep);
        return steps >= maximumThresholdSteps ? maximumThresholdSteps : (int) steps;
    }

    // The range index held by a register 6 value.
    static constexpr int getRangeIndex (juce::uint16 overCurrentRegister) noexcept
    {
        return overCurrentRegister >> rangeShift;
    }

private:
    ComboRegisters() = delete;
};
