#pragma once

#include "Library.h"

/** Whether the QEL-T or QEL-C module in a slot answers with settings, decided from its version
    register: a module that is still starting, or has no firmware, answers every register with
    all ones, which are no values to show, store or write from. One answer cannot tell the two
    apart (the control panel waits for the answer to hold before it calls a module one without
    firmware), so neither is taken for the other. Every command that reads or writes these
    modules asks here. Main thread only. */
class ModuleAnswers
{
public:
    enum class State
    {
        values,    ///< the module runs its firmware: its registers hold its settings
        notReady,  ///< a module not ready yet, or without firmware
        unreadable ///< the version could not be read
    };

    State state = State::values;
    juce::String kind;   ///< "QEL-T" or "QEL-C"; empty for a slot without either
    int failureCode = 0; ///< the library's code of the failed version read

    /** Asks the module in a slot (from 0); a slot without a QEL-T or QEL-C answers values. */
    static ModuleAnswers of (Library& library, int slot);

    bool holdValues() const noexcept { return state == State::values; }

    /** What the module answered, for example "the QEL-C module is not ready (or has no firmware)". */
    juce::String describe() const;
};
