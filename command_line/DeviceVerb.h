#pragma once

#include "Verb.h"

/** The device command: shows or sets the clock source of the whole unit through device
    parameter 0x100000. Main thread only. */
class DeviceVerb : public Verb
{
public:
    DeviceVerb (Library::Ptr library, const juce::ArgumentList& args);

    void printExamples() override;

    /** Sets the clock source (1 internal, 2 USB, 3 or 4 TDM) and prints what was set. */
    static juce::Result setClockSource (Library::Ptr library, int source);
    static juce::String getClockSourceName (Library::Ptr library, int source);

private:
    juce::Result checkClockWord (const juce::String& text) const;
    juce::Result showClockSource();
    juce::Result applyClockSource (const Option& option);

    juce::StringArray clockWords;
};
