#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** The JSON text of a decoded TEDS tree: "BasicTEDS" (Property, Value per Basic TEDS field)
    and "Transducers" (TransducerName and Properties per record), multi-line with CR LF, ASCII
    only. Runs on the caller's thread; reads only the tree it is given. */
juce::String tedsToJSON (const juce::ValueTree& teds);
