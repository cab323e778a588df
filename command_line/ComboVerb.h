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

    /** Shows and sets the given options in the order of writes below. */
    juce::Result execute() override;

    /** One combo setting in table order: its identifier and the value it is to be given (void
        when it is only shown, or when its value is not a valid one). */
    struct Setting
    {
        const juce::Identifier* id = nullptr;
        juce::var value;
    };

    /** The positions of the settings in the order they reach the module: a supply switched off
        goes first, before the range and threshold that it would trip under while still on; a
        supply switched on goes last, once they are in place; the rest keep their order. */
    static std::vector<size_t> orderOfWrites (const std::vector<Setting>& settings);

    /** Before the range of the module in a slot is set to rangeIndex with a threshold of
        thresholdAmperes to follow: setting a range keeps the threshold's step count, so on a finer
        range the threshold in amperes would fall below both the old and the new one between the
        two writes. When it would, the threshold is first given, still on the present range, the
        step count it is to have on the new one; nothing is written otherwise. Returns the
        library's code of the first failed read or write, 0 on success. */
    static int keepThresholdThroughRangeChange (Library& library, int slot, int rangeIndex, double thresholdAmperes);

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
    juce::Result applyCurrentRange (const Option& option);
    juce::Result applyThreshold (const Option& option);
    juce::Result showThreshold();
};
