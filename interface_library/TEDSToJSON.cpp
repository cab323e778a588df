/*
 * Turns a decoded TEDS tree into JSON text. The top-level FieldValue children become "BasicTEDS"
 * entries. Each Transducer under the Transducers child becomes one record whose FieldValue
 * children become its "Properties".
 */
#include "TEDSToJSON.h"

#include "TEDSIdentifiers.h"

namespace
{
/** A FieldValue's "FriendlyValue" as JSON: integers as numbers, texts as strings, void as null. */
juce::var jsonValueOf (const juce::var& value)
{
    // Void and undefined values become an empty var, which the JSON writer emits as null.
    if (value.isVoid() || value.isUndefined())
        return {};

    return value;
}

juce::var basicField (const juce::ValueTree& field)
{
    const auto& ids = TEDSIdentifiers::get();
    auto object = std::make_unique<juce::DynamicObject>();
    // Basic entries carry only the property name and its friendly value.
    object->setProperty (ids.Property, field[ids.Property]);
    object->setProperty (ids.Value, jsonValueOf (field[ids.FriendlyValue]));
    return object.release();
}

juce::var recordField (const juce::ValueTree& field)
{
    const auto& ids = TEDSIdentifiers::get();
    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty (ids.Property, field[ids.Property]);
    object->setProperty (ids.Description, field[ids.Description]);
    object->setProperty (ids.Value, jsonValueOf (field[ids.FriendlyValue]));

    // Units appear only in fields that have them, so records can differ in which keys they hold.
    if (field.hasProperty (ids.Units))
        object->setProperty (ids.Units, field[ids.Units]);

    // InverseUnits is copied whenever InverseFriendlyValue is present, even if the field has no
    // InverseUnits.
    if (field.hasProperty (ids.InverseFriendlyValue))
    {
        object->setProperty (ids.InverseFriendlyValue, field[ids.InverseFriendlyValue]);
        object->setProperty (ids.InverseUnits, field[ids.InverseUnits]);
    }

    return object.release();
}

juce::var transducer (const juce::ValueTree& record)
{
    const auto& ids = TEDSIdentifiers::get();
    juce::Array<juce::var> properties;

    // Children of any other type are skipped.
    for (const auto& child : record)
        if (child.hasType (ids.FieldValue))
            properties.add (recordField (child));

    auto object = std::make_unique<juce::DynamicObject>();
    object->setProperty (ids.TransducerName, record[ids.TransducerName]);
    object->setProperty (ids.Properties, properties);
    return object.release();
}
}

juce::String tedsToJSON (const juce::ValueTree& teds)
{
    const auto& ids = TEDSIdentifiers::get();
    juce::Array<juce::var> basic, records;

    for (const auto& child : teds)
        if (child.hasType (ids.FieldValue))
            basic.add (basicField (child));

    // Without a Transducers child, the lookup returns an invalid tree with no children, so
    // "Transducers" becomes an empty array.
    for (const auto& record : teds.getChildWithName (ids.Transducers))
        if (record.hasType (ids.Transducer))
            records.add (transducer (record));

    auto root = std::make_unique<juce::DynamicObject>();
    root->setProperty (ids.BasicTEDS, basic);
    root->setProperty (ids.Transducers, records);
    // Passing false asks for the multi-line layout instead of one line.
    return juce::JSON::toString (juce::var (root.release()), false);
}
