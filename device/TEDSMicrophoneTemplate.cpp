/*
 * Builds the definition tree for the microphone template out of plain "Field" trees. Each tree
 * carries a property name, a description, a bit length and, where set, a decoding rule with that
 * rule's parameters. The local helpers add rule parameters on top of makeField: a start value,
 * tolerance and units for the resolution rule, a start value and step for the linear rule, and a
 * list of names for enumerations. makeGroup wraps definitions in a "Fields" tree, and
 * makeSelectCase wraps such groups as alternatives, so groups nest inside select cases inside the
 * top group. build assembles the whole template in the given order and hands it to the caller's
 * tree; every tree is created fresh here.
 */
#include "TEDSMicrophoneTemplate.h"
#include "TEDSBitReader.h"
#include "TEDSIdentifiers.h"

namespace
{
using Rule = TEDSBitReader::FieldType;

// Reads the property text as UTF-8 so names keep any non-ASCII characters; a rule below 0 is
// passed on unchanged, and makeField then leaves FieldType out.
juce::ValueTree field (const char* property, const char* description, int bitLength, int rule)
{
    return TEDSMicrophoneTemplate::makeField (juce::CharPointer_UTF8 (property), description, bitLength, rule);
}

// A rule-6 field: startValue × (1 + 2 × tolerancePercent / 100) to the power of the raw value.
juce::ValueTree resolutionField (const char* property, const char* description, int bitLength,
                                 double startValue, double tolerancePercent, const char* units,
                                 const char* inverseUnits = nullptr)
{
    const auto& ids = TEDSIdentifiers::get();
    // The rule parameters are added as properties on the plain field and named by the shared
    // identifiers, so the decoder and the text helpers read them under the same names.
    auto definition = field (property, description, bitLength, Rule::constantRelativeResolutionRule);
    definition.setProperty (ids.StartValue, startValue, nullptr);
    definition.setProperty (ids.TolerancePercent, tolerancePercent, nullptr);
    definition.setProperty (ids.Units, juce::String (units), nullptr);

    // InverseUnits is added only when given, and only sensitivityField passes one, so in this
    // template the sensitivities alone carry a reciprocal unit.
    if (inverseUnits != nullptr)
        definition.setProperty (ids.InverseUnits, juce::String (inverseUnits), nullptr);

    return definition;
}

// A rule-5 field: startValue + step × the raw value.
juce::ValueTree linearField (const char* property, const char* description, int bitLength,
                             double startValue, double step, const char* units)
{
    const auto& ids = TEDSIdentifiers::get();
    auto definition = field (property, description, bitLength, Rule::linearRule);
    definition.setProperty (ids.StartValue, startValue, nullptr);
    definition.setProperty (ids.Step, step, nullptr);
    definition.setProperty (ids.Units, juce::String (units), nullptr);
    return definition;
}

juce::ValueTree enumerationField (const char* property, const char* description, int bitLength,
                                  std::initializer_list<const char*> entries)
{
    // The entries are stored as one array property of strings in the order given, so reordering
    // the initializer list reorders the names.
    juce::Array<juce::var> list;
    for (auto* entry : entries)
        list.add (juce::String (entry));

    auto definition = field (property, description, bitLength, Rule::enumerationRule);
    definition.setProperty (TEDSIdentifiers::get().Enumeration, list, nullptr);
    return definition;
}

// All three sensitivities share 16 bits (raw values 0 to 65535), a start of 0.00001 V/Pa, a 0.01 %
// tolerance and the inverse unit Pa/V.
juce::ValueTree sensitivityField (const char* property, const char* description)
{
    return resolutionField (property, description, 16, 0.00001, 0.01, "V/Pa", "Pa/V");
}
} // namespace

// Every definition gets a property, a description and a bit length. FieldType is set only for a
// rule of 0 or more, so the calibration period and measurement ID fields have no FieldType
// property at all.
juce::ValueTree TEDSMicrophoneTemplate::makeField (const juce::String& property, const juce::String& description,
                                                   int bitLength, int fieldType)
{
    const auto& ids = TEDSIdentifiers::get();
    juce::ValueTree definition (ids.Field);
    definition.setProperty (ids.Property, property, nullptr);
    definition.setProperty (ids.Description, description, nullptr);
    definition.setProperty (ids.BitLength, bitLength, nullptr);

    if (fieldType >= 0)
        definition.setProperty (ids.FieldType, fieldType, nullptr);

    return definition;
}

// The groups are appended in the order given, so each case's position among the children follows
// the initializer list.
juce::ValueTree TEDSMicrophoneTemplate::makeSelectCase (std::initializer_list<juce::ValueTree> cases)
{
    juce::ValueTree selectCase (TEDSIdentifiers::get().SelectCase);
    for (const auto& group : cases)
        selectCase.appendChild (group, nullptr);
    return selectCase;
}

// An empty list gives an empty "Fields" tree, which the select cases below use as the alternative
// that adds no fields.
juce::ValueTree TEDSMicrophoneTemplate::makeGroup (std::initializer_list<juce::ValueTree> children)
{
    juce::ValueTree group (TEDSIdentifiers::get().Fields);
    for (const auto& child : children)
        group.appendChild (child, nullptr);
    return group;
}

// Assigning to group makes the caller's reference point at the new tree; any other reference to
// the tree it held before still sees the old one.
void TEDSMicrophoneTemplate::build (juce::ValueTree& group)
{
    // Built ahead of the list because it needs a Units property, which only the resolution and
    // linear helpers set; "days" is added by hand here.
    auto calibrationPeriod = field ("%CalPeriod", "Calibration period", 12, -1);
    calibrationPeriod.setProperty (TEDSIdentifiers::get().Units, "days", nullptr);

    // The top group has 13 children, three of them select cases. Their inner groups repeat the
    // property names %TF_HP_S, %TF_KPr and %TF_KPq with different descriptions, so only the
    // description tells those definitions apart. Test gain has 10 bits, raw 0 to 1023, so with
    // step 0.01 the linear formula spans 0 to 10.23 dB.
    group = makeGroup ({
        makeSelectCase ({
            makeGroup ({ sensitivityField ("%Sens@Ref", "Sensitivity @ reference condition") }),
            makeGroup ({
                enumerationField ("%DefaultFR", "Default sensitivity", 2,
                                  { "No default", "Low sensitivity", "High sensitivity" }),
                field ("%Passive", "Supports multiplexer mode", 1, Rule::switchRule),
                sensitivityField ("% Sens@Ref[\"01\"]", "Low sensitivity @ reference condition"),
                sensitivityField ("% Sens@Ref[\"10\"]", "High sensitivity @ reference condition"),
            }),
        }),
        resolutionField ("%Reffreq", "Reference frequency", 8, 0.35, 1.75, "Hz"),
        enumerationField ("%Refpol", "Polarization voltage", 2, { "Prepolarized", "28 V", "200 V" }),
        makeSelectCase ({
            makeGroup ({}),
            makeGroup ({ linearField ("%TestGain", "Test gain", 10, 0.0, 0.01, "dB") }),
        }),
        enumerationField ("%MicType", "Microphone type", 2, { "Free", "Press", "Random", "Other" }),
        enumerationField ("%MicSize", "Microphone size", 2, { "1\"", "1/2\"", "1/4\"", "1/8\"" }),
        linearField ("%Equi_Vol", "Equivalent microphone volume", 8, 0.0, 0.000000001, "m^3"),
        makeSelectCase ({
            makeGroup ({}),
            makeGroup ({
                enumerationField ("%Resp_Type", "Actuator / Corrected response", 1, { "Actuator", "Corrected" }),
                resolutionField ("%TF_HP_S", "Lowest high - pass cutoff frequency", 7, 0.005, 5.0, "Hz"),
                resolutionField ("%TF_HP_S", "High-pass cutoff frequency", 8, 0.05, 1.0, "Hz"),
                resolutionField ("%TF_SP", "F low lift(low - pass cutoff frequency)", 7, 5.0, 2.0, "Hz"),
                resolutionField ("%TF_SZm", "F high/F low lift", 8, 1.0, 0.15, "Hz"),
                resolutionField ("%TF_KPr", "Resonance frequency", 8, 2000.0, 1.0, "Hz"),
                resolutionField ("%TF_KPq", "Quality factor at resonance frequency", 8, 0.2, 1.0, ""),
                resolutionField ("%TF_KPr", "Second resonance frequency", 6, 10000.0, 3.0, "Hz"),
                resolutionField ("%TF_KPq", "Quality factor at 2nd resonance frequency", 8, 0.2, 3.0, ""),
            }),
        }),
        enumerationField ("%Sign", "Polarity", 1, { "Positive", "Negative" }),
        field ("%CalDate", "Calibration date", 16, Rule::dateRule),
        field ("%CalInitials", "Calibration initials", 15, Rule::fiveBitTextRule),
        calibrationPeriod,
        field ("%MeasID", "Measurement location ID", 11, -1),
    });
}
