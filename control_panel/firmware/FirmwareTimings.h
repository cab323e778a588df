#pragma once

#include <juce_core/juce_core.h>

/** The pauses and time-outs of the firmware tasks. Tests shorten them, never lengthen them,
    through two environment variables holding milliseconds: one caps every pause (polling,
    chunk and reset pauses), the other every time-out. Time is read from a monotonic clock, so a
    change of the wall clock neither ends nor stretches a wait. Any thread. */
class FirmwareTimings
{
public:
    static constexpr const char* pauseOverrideVariable = "ZELKQEL_FIRMWARE_PAUSE_MS";
    static constexpr const char* timeoutOverrideVariable = "ZELKQEL_FIRMWARE_TIMEOUT_MS";

    /** `milliseconds`, or less when the pause variable says so. */
    static int pause (int milliseconds);
    /** `milliseconds`, or less when the time-out variable says so. */
    static int timeout (int milliseconds);
    /** Milliseconds of a monotonic clock. */
    static double now();

private:
    FirmwareTimings() = delete;
};
