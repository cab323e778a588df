#pragma once

#include <chrono>

// The milliseconds left until a deadline, as poll() takes them: 0 once it has passed.
inline int millisecondsUntil (std::chrono::steady_clock::time_point deadline)
{
    const auto left = std::chrono::duration_cast<std::chrono::milliseconds> (deadline - std::chrono::steady_clock::now()).count();
    return left > 0 ? (int) left : 0;
}
