#pragma once

#include <juce_data_structures/juce_data_structures.h>

/** A value that passes through to another (a tree property) but stores whole numbers only, so a
    slider bound to an integer property writes 5, not 5.0, into the session tree. Changes of the
    underlying value are passed on at once. Message thread only. */
class WholeNumberValueSource : public juce::Value::ValueSource, private juce::Value::Listener
{
public:
    explicit WholeNumberValueSource (const juce::Value& underlying);
    ~WholeNumberValueSource() override;

    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;

    /** A value object on a new source of this kind. */
    static juce::Value wrap (const juce::Value& underlying);

private:
    void valueChanged (juce::Value&) override;

    juce::Value underlying;

    JUCE_DECLARE_NON_COPYABLE (WholeNumberValueSource)
};
