#pragma once

#include "Library.h"

#include <vector>

/** Settings of the QEL-T module in one slot, written so that the caller learns which of them the
    module took. The interface library keeps a QEL-T's settings and writes them only when its
    context ends; so commit() ends the context (a new one takes its place, for the same unit
    unless that one is gone, and the library writes the settings) and reads the module back. The tdm command and a session
    load write through it. Main thread only. */
class TModuleWrites
{
public:
    TModuleWrites (Library& library, int slot);

    /** Sets a parameter through the library; the library's code. A setting it refused is not kept. */
    int set (int parameter, int value);

    /** The settings the library took so far. */
    size_t size() const noexcept { return settings.size(); }

    /** What became of the settings. */
    struct Outcome
    {
        /** The number of them, in the order they were set, that the module holds, up to the
            first it does not hold. */
        size_t held = 0;

        /** The library's text of the write that failed, empty when it wrote them. */
        juce::String writeFailure;

        /** The unit was not found again: nothing was read back, and the library now has
            another unit or none, which the caller must not read or write. */
        bool unitGone = false;

        /** What went wrong with the write or the unit, naming the slot; empty when nothing did
            (a setting the module does not hold is the caller's to word). */
        juce::String describeFailure (const juce::String& slotLabel) const;
    };

    /** Has the library write the settings, then reads each back from the same unit. Nothing to
        write gives an outcome of none held without a request. */
    Outcome commit();

private:
    struct Setting
    {
        int parameter = 0;
        int value = 0;
    };

    Library& library;
    int slot;
    std::vector<Setting> settings;
};
