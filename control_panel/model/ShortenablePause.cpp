/*
 * Gives the smaller of `milliseconds` and a test environment variable holding at most six digits;
 * e.g. "250" against 1000 gives 250, while "-5" is ignored.
 */
#include "ShortenablePause.h"

#include <cstdlib>

int ShortenablePause::get (int milliseconds, const char* variable)
{
    if (const char* text = std::getenv (variable); text != nullptr && *text != 0)
    {
        const juce::String value (text);

        if (value.containsOnly ("0123456789") && value.length() <= 6)
            return juce::jmin (milliseconds, value.getIntValue());
    }

    return milliseconds;
}
