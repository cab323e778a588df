#pragma once

#include "IdentifierList.h"

#include <juce_core/juce_core.h>

/** The one process-wide table of the names of every tree type, tree property and settings
    key of the control panel. Built on first use from any thread; read-only afterwards.
    Members are built in table order and released in reverse order at process exit. */
class Identifiers
{
public:
    /** The one instance, built by the first call from whichever thread makes it. */
    static const Identifiers& get();

    Identifiers() = default;

#define ZELK_DECLARE_IDENTIFIER(name) const juce::Identifier name { #name };
    ZELK_IDENTIFIER_LIST (ZELK_DECLARE_IDENTIFIER)
#undef ZELK_DECLARE_IDENTIFIER

#define ZELK_COUNT_IDENTIFIER(name) +1
    /** The number of entries of the table. */
    static constexpr int count = 0 ZELK_IDENTIFIER_LIST (ZELK_COUNT_IDENTIFIER);
#undef ZELK_COUNT_IDENTIFIER

    JUCE_DECLARE_NON_COPYABLE (Identifiers)
};
