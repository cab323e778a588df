#pragma once

#include "ParametricModuleVerb.h"

/** The combo command: AUX lines, the 5 V and variable DC supplies, the DC current
    measurement range and the overcurrent threshold of a QEL-C module. Main thread only. */
class ComboVerb : public ParametricModuleVerb
{
public:
    ComboVerb (Library::Ptr library, const juce::ArgumentList& args);

    void printExamples() override;
    juce::Result checkModule (ModuleSlot slot) override;

    /** Shows and sets the given options through the QEL-C write sequence (ComboWrites). */
    juce::Result execute() override;

    /** A current in amperes with three significant digits and "uA", "mA" or "A". */
    static juce::String formatCurrent (double amperes);
    static juce::String formatSignificant (double x);

    /** The variable DC supply voltages, in millivolts, that the command takes. */
    static const Option::Limits& voltageLimits();

    /** Range maximum in microamperes for a range index, or 0 for an unknown index. */
    static int getRangeMicroamps (int index);

private:
    juce::Result readCurrentRange (Option& maximumOption);
    juce::Result readRangeMilliamps (double& milliamps);
    juce::Result checkCurrentBound (const juce::String& text, bool isThreshold) const;
    juce::Result checkThreshold (const juce::String& text);
    juce::Result showThreshold();
};
