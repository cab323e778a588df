/*
 * Wraps a juce::Value so that a control bound to it reads void and cannot write while the value is
 * not known. It listens to the wrapped value and passes each change on.
 */
#include "GatedValueSource.h"

GatedValueSource::GatedValueSource (const juce::Value& v, bool isKnown, std::function<void()> writeCallback)
    : underlying (v), known (isKnown), onWrite (std::move (writeCallback))
{
    underlying.addListener (this);
}

GatedValueSource::~GatedValueSource()
{
    underlying.removeListener (this);
}

juce::var GatedValueSource::getValue() const
{
    return known ? underlying.getValue() : juce::var();
}

void GatedValueSource::setValue (const juce::var& newValue)
{
    // A write equal to the current value is dropped, so onWrite fires only when the value really
    // changes.
    if (! known || underlying.getValue() == newValue)
        return;
    underlying = newValue;
    if (onWrite)
        onWrite();
}

void GatedValueSource::setKnown (bool isKnown)
{
    if (known == isKnown)
        return;
    known = isKnown;
    // Sent at once, so bound controls switch between void and the value straight away.
    sendChangeMessage (true);
}

void GatedValueSource::valueChanged (juce::Value&)
{
    sendChangeMessage (true);
}
