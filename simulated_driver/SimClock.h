// The simulator's clock for what the unit does over time (a QEL-T getting ready, meter
// signals): wall-clock milliseconds, so that every process of the user sees the same time.
#pragma once

#include <chrono>
#include <cstdint>

namespace qelsim
{
inline int64_t wallClockMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds> (std::chrono::system_clock::now().time_since_epoch())
        .count();
}
} // namespace qelsim
