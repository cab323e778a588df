#pragma once

#include "ParametricModuleVerb.h"

/** The headphone command: which headphone output (left or right) the impedance
    measurement of a QEL-H module looks at. Main thread only. */
class HeadphoneVerb : public ParametricModuleVerb
{
public:
    HeadphoneVerb (Library::Ptr library, const juce::ArgumentList& args);

    void printExamples() override;
    juce::Result checkModule (ModuleSlot slot) override;

    /** "left"/"l" give 1, "right"/"r" give 2 (any case); else a failure, channel untouched. */
    static juce::Result parseChannel (const juce::String& text, int& channel);

private:
    juce::Result applyChannel (const Option& option);
};
