#pragma once

#include "Verb.h"

/** The mic command: gain and constant-current power of one microphone input of an
    analog module, and its TEDS data printed or exported as CSV or JSON. Main thread only. */
class MicVerb : public Verb
{
public:
    MicVerb (Library::Ptr library, const juce::ArgumentList& args);

    void printExamples() override;

    /** The library's input channel for the chosen slot and input; -1 when that input
        does not exist on the slot. */
    int getInputChannel() const;
    juce::String getInputLabel() const;

    juce::Result validateSlot (int slotIndex);

    /** The gains (1, 10 or 100) an input takes. */
    static const Option::Limits& gainLimits();

    /** Sets the gain (1, 10 or 100) of a library input channel and prints it. */
    static juce::Result setGain (Library::Ptr library, int channel, int gain, const juce::String& label);

    /** Switches constant-current power off (0) or on (any other value) and prints it. */
    static juce::Result setConstantCurrent (Library::Ptr library, int channel, int state,
                                            const juce::String& label);

    juce::Result showGain();
    juce::Result showConstantCurrent();
    juce::Result readTEDS (juce::String& text);
    juce::Result printTEDS();
    juce::Result exportTEDS (const Option& option);
    juce::Result makeTEDSCSV (const juce::String& json, juce::String& csv) const;

    /** Number of inputs of a module by its library module type number. */
    static int getInputCount (int moduleType);

    /** One CSV field: quoted (with doubled quotes) when it holds a comma, a quote or a
        line break, else unchanged. */
    static juce::String csvField (const juce::String& text);

private:
    juce::Result findAnalogSlot (Option& slotOption);
    int getInputNumber() const;
};
