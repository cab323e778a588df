#pragma once

#include <juce_core/juce_core.h>

/** Remembers whether a control was changed through one library context, and when the context
    goes, tells the other applications of the user with the broadcast "Zelk QEL control change"
    (after a pause of delayMilliseconds). Used on the caller's thread only. */
struct ControlChangeNotifier
{
    static constexpr const char* broadcastText = "Zelk QEL control change";

    /** Pause before the broadcast after the clock source was changed, in milliseconds. */
    static constexpr int clockChangeDelayMilliseconds = 1000;

    /** Environment variable that shortens the pause (tests only): milliseconds, 0 to 1000. */
    static constexpr const char* delayOverrideVariable = "ZELKQEL_CLOCK_CHANGE_DELAY_MS";

    ControlChangeNotifier() = default;
    ~ControlChangeNotifier();

    /** Records a change of the clock source: the broadcast then waits for the unit to settle. */
    void clockSourceChanged() noexcept;

    bool changed = false;
    juce::int32 delayMilliseconds = 0;

    JUCE_DECLARE_NON_COPYABLE (ControlChangeNotifier)
};
