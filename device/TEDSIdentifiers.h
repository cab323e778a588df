#pragma once

#include <juce_core/juce_core.h>

// The names of every tree type and property of TEDS data: the field definitions,
// the decoded TEDS tree and the keys of its JSON text. One table per process, built
// on first use from any thread and read-only afterwards.
class TEDSIdentifiers
{
public:
    static const TEDSIdentifiers& get();

    const juce::Identifier TEDS { "TEDS" };
    const juce::Identifier BasicTEDS { "BasicTEDS" };
    const juce::Identifier Field { "Field" };
    const juce::Identifier Fields { "Fields" };
    const juce::Identifier Property { "Property" };
    const juce::Identifier Properties { "Properties" };
    const juce::Identifier Description { "Description" };
    const juce::Identifier BitLength { "BitLength" };
    const juce::Identifier FieldType { "FieldType" };
    const juce::Identifier FieldValue { "FieldValue" };
    const juce::Identifier Value { "Value" };
    const juce::Identifier FriendlyValue { "FriendlyValue" };
    const juce::Identifier InverseFriendlyValue { "InverseFriendlyValue" };
    const juce::Identifier Transducer { "Transducer" };
    const juce::Identifier Transducers { "Transducers" };
    const juce::Identifier TransducerName { "TransducerName" };
    const juce::Identifier StartValue { "StartValue" };
    const juce::Identifier TolerancePercent { "TolerancePercent" };
    const juce::Identifier Units { "Units" };
    const juce::Identifier InverseUnits { "InverseUnits" };
    const juce::Identifier Enumeration { "Enumeration" };
    const juce::Identifier SelectCase { "SelectCase" };
    const juce::Identifier SelectedCaseValues { "SelectedCaseValues" };
    const juce::Identifier Step { "Step" };

private:
    TEDSIdentifiers() = default;
    JUCE_DECLARE_NON_COPYABLE (TEDSIdentifiers)
};
