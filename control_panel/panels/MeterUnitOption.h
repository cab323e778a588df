#pragma once

#include "PhysicalUnit.h"

#include <juce_core/juce_core.h>

#include <vector>

/** One unit a level meter can read in: its label (also what a strip stores as its choice), the
    units box item id, the scale's floor, the factor from a normalised level (1.0 = full scale)
    to the unit, the readout's decimals and the offset added to decibel values. Plain data. */
struct MeterUnitOption
{
    PhysicalUnit unit = PhysicalUnit::none;
    juce::String label;
    int id = 0;
    float floor = 0.0f;
    float scale = 1.0f;
    int decimals = 2;
    float offset = 0.0f;

    bool isDecibel() const noexcept { return unit.isDecibel(); }

    /** The options of a channel whose full-scale sample is `fullScale`: four for volts, one
        ("mA") for amperes, two ("dBFS", "%") for dimensionless channels; the first is the default. */
    static std::vector<MeterUnitOption> getOptionsFor (const PhysicalScalar<float>& fullScale);
};
