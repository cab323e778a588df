#pragma once

#include "ParametricModuleVerb.h"

#include <optional>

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

    /** Register 6 of a QEL-C module: a current range and the threshold's step count on it. */
    struct OverCurrentRegister
    {
        int range = 0;
        int steps = 0;

        double amperes() const;
        bool operator== (const OverCurrentRegister& other) const { return range == other.range && steps == other.steps; }
    };

    /** What a range change did: the library's code of its first failed request (0 on success)
        and, around it, what became of the range and the overcurrent threshold. */
    struct RangeChange
    {
        int code = 0;

        /** The register as the module had it, and as the change's writes left it; empty when
            the change wrote nothing that a put-back would need to undo. */
        std::optional<OverCurrentRegister> before, held;

        /** After a failure: what the register was left holding when putting it back failed too;
            empty when the range and threshold are as the module had them. */
        std::optional<OverCurrentRegister> left;

        /** After a range change with no threshold to follow: the threshold in amperes that the
            module now holds, when it differs from the one it had (limited to what the new range
            holds, or brought up to the new range's next step); negative otherwise. */
        double changedThreshold = -1.0;

        /** The failure message: the caller's own text for the failed request, and what was
            left other than the module had it. */
        juce::String describeFailure (const juce::String& failure) const;
    };

    /** Sets the current range of the module in a slot to rangeIndex. Setting a range keeps the
        threshold's step count, which would move the threshold in amperes with the range; so
        the threshold the module ends with is the following threshold when the same command or
        file sets one next (the caller writes it), or else the one the module had, in amperes,
        limited to the new range's highest and never below the old one by a part of a step.
        The writes never leave a threshold below both the old and the new one: on a finer range
        the new step count goes in first, while the old range holds; on a coarser range the
        range goes first. When a write fails after an earlier one succeeded, the range and
        threshold the module had are put back. */
    static RangeChange changeRange (Library& library, int slot, int rangeIndex, std::optional<double> followingThreshold);

    /** After a successful range change, when the caller's write of the following threshold (or
        a step after it) failed: puts the range and threshold back as the module had them, in the
        same safe order; what a failed put-back left is recorded in the change. */
    static void putBack (Library& library, int slot, RangeChange& change);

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
    static juce::Result checkThresholdUnder (double thresholdAmps, double maximumAmps);
    juce::Result showThreshold();

    // A range change whose threshold, given in the same command, is still to be written, and
    // its confirmation.
    std::optional<RangeChange> carriedRange;
    juce::String carriedRangeLine;
};
