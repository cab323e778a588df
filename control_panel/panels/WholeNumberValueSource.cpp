/*
 * Wraps a Value so every write reaches it rounded to an int, and rebroadcasts the wrapped value's
 * changes.
 */
#include "WholeNumberValueSource.h"

WholeNumberValueSource::WholeNumberValueSource (const juce::Value& v) : underlying (v)
{
    underlying.addListener (this);
}

WholeNumberValueSource::~WholeNumberValueSource()
{
    underlying.removeListener (this);
}

juce::var WholeNumberValueSource::getValue() const
{
    return underlying.getValue();
}

void WholeNumberValueSource::setValue (const juce::var& newValue)
{
    // 5.6 becomes 6; an equal int already stored is not rewritten, so no change fires.
    const juce::var whole (juce::roundToInt ((double) newValue));
    if (! underlying.getValue().equalsWithSameType (whole))
        underlying = whole;
}

juce::Value WholeNumberValueSource::wrap (const juce::Value& v)
{
    return juce::Value (new WholeNumberValueSource (v));
}

void WholeNumberValueSource::valueChanged (juce::Value&)
{
    // Sent synchronously, so bound controls update at once.
    sendChangeMessage (true);
}
