#pragma once

#include "TEDSBitReader.h"
#include "TEDSMicrophoneTemplate.h"

// Turns the 128 bytes of a transducer's IEEE 1451.4 memory into a TEDS tree: five
// Basic TEDS "FieldValue" children, then "Transducers" with one "Transducer" per
// template-27 record. Used on one thread; the tree belongs to the caller.
class TEDSDecoder
{
public:
    explicit TEDSDecoder (juce::MemoryBlock bytes);
    ~TEDSDecoder();

    // Decodes into teds (callers pass a new tree of type "TEDS"). On success the
    // decoded children replace any that teds held, so decoding the same bytes again
    // gives the same tree; on failure ("TEDS device not detected") teds is unchanged.
    juce::Result decode (juce::ValueTree& teds);

    // Fills group with the template-27 definitions ("Microphone with built-in preamplifier").
    static void addMicrophoneTemplate (juce::ValueTree& group);

    // The Basic TEDS definitions: a "TEDS" tree of five fields, 64 bits.
    static juce::ValueTree makeBasicTEDSDefinitions();

private:
    juce::ValueTree decodeTransducer();

    juce::ValueTree basicDefinitions;
    juce::ValueTree templateDefinitions;
    TEDSBitReader reader;

    JUCE_DECLARE_NON_COPYABLE (TEDSDecoder)
};
