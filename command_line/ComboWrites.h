#pragma once

#include "Library.h"

#include <functional>
#include <optional>

/** The writes of a QEL-C module's settings in the one order that keeps a loaded supply safe, for
    the combo command and a session load alike: a supply switched off goes first and one switched on
    last; the current range goes before the threshold and carries the threshold through its change;
    a failure after a range change puts back the range and threshold the module had. Main thread only. */
class ComboWrites
{
public:
    /** One setting, or (for the command) a value only shown. */
    struct Step
    {
        enum class Kind
        {
            other,    ///< run() writes or shows it and prints its own line
            range,    ///< the current range index in value
            threshold ///< the over-current threshold in amperes in value
        };

        Kind kind = Kind::other;
        const juce::Identifier* id = nullptr; ///< what the setting is, for its place in the order
        juce::var value;                      ///< the value to write; void when only shown
        std::function<juce::Result()> run;
    };

    /** How the caller words what the steps did. */
    struct Wording
    {
        std::function<juce::String (int rangeIndex)> rangeSet;
        std::function<juce::String (double amperes)> thresholdSet; ///< the threshold the module holds
        std::function<juce::String (int code, const Step& failed)> writeFailed;
        std::function<juce::String (const Step& supply)> supplyName; ///< e.g. "SLOT2 variable DC power"
    };

    ComboWrites (Library& library, int slot, Wording wording);

    /** Runs the steps in the order below; the first failure ends them, with its message. A
        variable supply switched on that the module switches off again at once, on an
        overcurrent, is such a failure. */
    juce::Result run (const std::vector<Step>& steps);

    /** The positions of the steps in the order they reach the module: a supply switched off
        goes first, before the range and threshold that it would trip under while still on; a
        supply switched on goes last, once they are in place; the rest keep their order. */
    static std::vector<size_t> orderOfWrites (const std::vector<Step>& steps);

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

    /** Ok when a threshold fits the register on a range (at most its highest step count, to the
        nearest step), else the combo command's refusal naming the range's maximum. */
    static juce::Result checkThresholdFits (double amperes, int rangeIndex);

    /** The combo command's refusal of a threshold above a range's maximum. */
    static juce::Result thresholdTooHigh (double amperes, double maximumAmperes);

private:
    juce::Result writeRange (const Step& step, const std::vector<Step>& steps);
    /** After the variable supply was switched on: fails when the module latched an overcurrent. */
    juce::Result checkSupplyStayedOn (const Step& step);
    juce::Result writeThreshold (const Step& step);

    Library& library;
    int slot;
    Wording wording;

    // A range change whose threshold, in the same steps, is still to be written, and its line.
    std::optional<RangeChange> carried;
    juce::String carriedLine;
};
