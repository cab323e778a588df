/*
 * Formats decoded FieldValue trees for display. It looks up the field's definition in the
 * microphone template by its description. For linear and constant-relative-resolution fields it
 * prints the shortest number that still lies within the raw value's resolution interval; other
 * fields keep the decoder's friendly text. The unit is appended, and descriptions get tidier
 * spacing.
 */
#include "TEDSFieldText.h"

#include "TEDSBitReader.h"
#include "TEDSIdentifiers.h"
#include "TEDSMicrophoneTemplate.h"

#include <charconv>
#include <cmath>

namespace
{
// Depth-first search: returns the first Field whose description matches, nested groups included.
juce::ValueTree findByDescription (const juce::ValueTree& group, const juce::var& description)
{
    const auto& ids = TEDSIdentifiers::get();
    for (const auto& child : group)
    {
        if (child.hasType (ids.Field) && child[ids.Description] == description)
            return child;
        if (auto found = findByDescription (child, description); found.isValid())
            return found;
    }
    return {};
}

// The range of values that a raw value stands for: half a step either side of it.
struct Resolution
{
    double value = 0, low = 0, high = 0;
    bool known = false;
};

Resolution resolutionOf (const juce::ValueTree& definition, const juce::ValueTree& fieldValue)
{
    const auto& ids = TEDSIdentifiers::get();
    const int rule = definition[ids.FieldType];
    const double raw = (int) fieldValue[ids.FieldValue];
    const double start = definition[ids.StartValue];

    Resolution r;
    if (rule == TEDSBitReader::linearRule)
    {
        const double step = definition[ids.Step];
        r.value = raw * step + start;
        // Linear fields: step 0.1 and raw 35 give 3.5, and the interval from 3.45 to 3.55.
        r.low = r.value - step / 2;
        r.high = r.value + step / 2;
        r.known = step > 0;
    }
    else if (rule == TEDSBitReader::constantRelativeResolutionRule)
    {
        const double factor = (double) definition[ids.TolerancePercent] * 0.01 * 2.0 + 1.0;
        r.value = start * std::pow (factor, raw);
        // Relative fields: half a step in ratio terms, so the interval divides and multiplies by
        // the square root of the factor.
        r.low = r.value / std::sqrt (factor);
        r.high = r.value * std::sqrt (factor);
        r.known = factor > 1 && r.value > 0 && std::isfinite (r.value);
    }
    return r;
}

juce::String generalText (double value, int significantDigits)
{
    char text[64];
    const auto end = std::to_chars (text, text + sizeof (text), value, std::chars_format::general, significantDigits);
    return juce::String (text, (size_t) (end.ptr - text));
}
} // namespace

juce::ValueTree TEDSFieldText::findDefinition (const juce::ValueTree& fieldValue)
{
    // Built once, then only read.
    static const juce::ValueTree definitions = [] {
        juce::ValueTree group;
        TEDSMicrophoneTemplate::build (group);
        return group;
    }();
    // A description missing from the template yields an invalid tree whose properties read as
    // void, so rule 0 applies and the friendly text is used.
    return findByDescription (definitions, fieldValue[TEDSIdentifiers::get().Description]);
}

juce::String TEDSFieldText::withUnit (const juce::String& number, const juce::String& unit)
{
    return unit.isEmpty() ? number : number + " " + unit;
}

juce::String TEDSFieldText::shortestWithin (double value, double low, double high)
{
    // Tries 1 to 5 significant digits: 3.5123 within 3.45 and 3.55 fails at 4 but passes at 3.5,
    // which is the result.
    for (int digits = 1; digits < 6; ++digits)
    {
        // Rounded to that many digits, then written as every decoded number is (250, not 2.5e+02).
        const double shown = generalText (value, digits).getDoubleValue();
        if (shown >= low && shown <= high)
            return TEDSBitReader::numberText (shown);
    }
    // When no shorter rounding fits, the full six-digit text is used.
    return TEDSBitReader::numberText (value);
}

juce::String TEDSFieldText::value (const juce::ValueTree& fieldValue)
{
    const auto& ids = TEDSIdentifiers::get();
    const auto definition = findDefinition (fieldValue);
    // A unit stored with the value comes before the definition's unit.
    const auto unit = fieldValue.hasProperty (ids.Units) ? fieldValue[ids.Units].toString() : definition[ids.Units].toString();

    if (const auto r = resolutionOf (definition, fieldValue); r.known)
        return withUnit (shortestWithin (r.value, r.low, r.high), unit);
    return withUnit (fieldValue[ids.FriendlyValue].toString(), unit);
}

juce::String TEDSFieldText::inverseValue (const juce::ValueTree& fieldValue)
{
    const auto& ids = TEDSIdentifiers::get();
    if (! fieldValue.hasProperty (ids.InverseFriendlyValue))
        return {};

    const auto unit = fieldValue[ids.InverseUnits].toString();
    if (const auto r = resolutionOf (findDefinition (fieldValue), fieldValue); r.known)
        return withUnit (shortestWithin (1.0 / r.value, 1.0 / r.high, 1.0 / r.low), unit);
    return withUnit (fieldValue[ids.InverseFriendlyValue].toString(), unit);
}

juce::String TEDSFieldText::description (const juce::ValueTree& fieldValue)
{
    auto text = fieldValue[TEDSIdentifiers::get().Description].toString().replace (" - ", "-");
    // A bracket opened right after a word gets a space before it.
    for (int at = text.indexOfChar ('('); at > 0; at = text.indexOfChar (at + 2, '('))
        if (juce::CharacterFunctions::isLetterOrDigit (text[at - 1]))
            text = text.replaceSection (at, 0, " ");
    return text;
}
