#pragma once

#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// The field definitions of IEEE 1451.4 template 27, "Microphone with built-in
// preamplifier", built as a definition tree for the TEDS decoder, and the helpers
// that build definition trees. Stateless; any thread.
class TEDSMicrophoneTemplate
{
public:
    static constexpr int templateId = 27;
    static constexpr const char* transducerName = "Microphone with built-in preamplifier";

    // Makes group a "Fields" tree holding the 13 definitions of the template with their
    // select cases and enumeration lists, in the order of their bits.
    static void build (juce::ValueTree& group);

    // A "Field" definition; fieldType < 0 leaves "FieldType" out (rule 0).
    static juce::ValueTree makeField (const juce::String& property, const juce::String& description,
                                      int bitLength, int fieldType = -1);

    // A "SelectCase" of one bit whose cases are the given "Fields" groups.
    static juce::ValueTree makeSelectCase (std::initializer_list<juce::ValueTree> cases);

    // A "Fields" group holding the given definitions.
    static juce::ValueTree makeGroup (std::initializer_list<juce::ValueTree> children);
};
