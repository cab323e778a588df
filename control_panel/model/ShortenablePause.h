#pragma once

#include <juce_core/juce_core.h>

/** A pause or time-out of the device work that tests may shorten, never lengthen: an environment
    variable holding a whole number of milliseconds caps the product's own value. Any thread. */
class ShortenablePause
{
public:
    /** `milliseconds`, or the variable's value when that is a number of at most six digits and
        smaller; anything else in the variable is ignored. */
    static int get (int milliseconds, const char* variable);

private:
    ShortenablePause() = delete;
};
