#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// How a person reads a decoded TEDS field: its value with no more digits than the field's
// resolution holds ("250 Hz" where the number text is 249.847), with the unit its definition
// names (also "days" of the calibration period), and its description with tidy hyphens. The
// decoded tree and its JSON keep their own texts. Any thread.
class TEDSFieldText
{
public:
    // The value and its unit, e.g. "0.0453 V/Pa", "365 days", "Free"; the friendly value as
    // it stands for a field without a known resolution.
    static juce::String value (const juce::ValueTree& fieldValue);

    // The reciprocal and its unit ("22.073 Pa/V"), empty when the field has none.
    static juce::String inverseValue (const juce::ValueTree& fieldValue);

    // The field's description as shown: "Lowest high-pass cutoff frequency" for
    // "Lowest high - pass cutoff frequency", "F low lift (low-pass ...)" for "F low lift(low - pass ...)".
    static juce::String description (const juce::ValueTree& fieldValue);

    // The shortest number text (at most six significant digits) between low and high, which
    // lie either side of value; the six-digit text of value when no shorter one lies there.
    static juce::String shortestWithin (double value, double low, double high);

private:
    // The template definition with the field's description, invalid for any other field.
    static juce::ValueTree findDefinition (const juce::ValueTree& fieldValue);
    static juce::String withUnit (const juce::String& number, const juce::String& unit);
};
