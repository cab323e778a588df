#pragma once

#include <juce_data_structures/juce_data_structures.h>

#include <functional>

/** A value that passes through to another (a module tree's property) only while the tree holds
    what the module reported: otherwise it reads as nothing (void), so a control bound to it shows
    no value, and it takes no writes. Changes of the underlying value, and of whether it is
    known, are passed on at once. Message thread only. */
class GatedValueSource : public juce::Value::ValueSource, private juce::Value::Listener
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<GatedValueSource>;

    /** `onWrite` is called after each write that reached the underlying value (a user's edit). */
    GatedValueSource (const juce::Value& underlying, bool known, std::function<void()> onWrite = {});
    ~GatedValueSource() override;

    juce::var getValue() const override;
    void setValue (const juce::var& newValue) override;

    void setKnown (bool isKnown);
    bool isKnown() const noexcept { return known; }

private:
    void valueChanged (juce::Value&) override;

    juce::Value underlying;
    bool known;
    std::function<void()> onWrite;

    JUCE_DECLARE_NON_COPYABLE (GatedValueSource)
};
