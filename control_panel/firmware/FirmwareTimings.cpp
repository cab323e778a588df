/*
 * Each pause and time-out goes through ShortenablePause with its own environment variable; the
 * clock is JUCE's high-resolution millisecond counter.
 */
#include "FirmwareTimings.h"

#include "ShortenablePause.h"

int FirmwareTimings::pause (int milliseconds)
{
    return ShortenablePause::get (milliseconds, pauseOverrideVariable);
}

int FirmwareTimings::timeout (int milliseconds)
{
    return ShortenablePause::get (milliseconds, timeoutOverrideVariable);
}

double FirmwareTimings::now()
{
    return juce::Time::getMillisecondCounterHiRes();
}
