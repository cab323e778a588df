/*
 * Lists the units a channel's meter can offer, chosen by the unit of its full-scale sample. Each
 * option's factor is derived from that sample's display value.
 */
#include "MeterUnitOption.h"

std::vector<MeterUnitOption> MeterUnitOption::getOptionsFor (const PhysicalScalar<float>& fullScale)
{
    // Compared without its scale, while the factors below use the display value.
    const auto kind = fullScale.getUnit().withoutScale();
    const float full = fullScale.getDisplayValue();

    // dBu divides by 0.775, the volts of 0 dBu: a full scale of 7.75 gives a factor of 10.
    if (kind == PhysicalUnit::volts)
        return { { PhysicalUnit::volts, "V", 10000, 0.0f, full, 2, 0.0f },
                 { PhysicalUnit::dBV, "dBV", 10001, -90.0f, full, 2, 0.0f },
                 { PhysicalUnit::dBu, "dBu", 10002, -90.0f, full / 0.775f, 2, 0.0f },
                 { PhysicalUnit::dBFS, "dBFS", 10003, -90.0f, 1.0f, 2, 3.0f } };

    // Reads in mA: a full scale of 0.02 gives a factor of 20.
    if (kind == PhysicalUnit::amperes)
        return { { PhysicalUnit::amperes, "mA", 20000, 0.0f, full * 1000.0f, 3, 0.0f } };

    // Every other unit, including none, falls back to dBFS and percent.
    return { { PhysicalUnit::dBFS, "dBFS", 30000, -90.0f, 1.0f, 2, 3.0f },
             { PhysicalUnit::percent, "%", 30001, 0.0f, 100.0f, 1, 0.0f } };
}
