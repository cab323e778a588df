#include "ComboWrites.h"

#include "ComboRegisters.h"
#include "ComboVerb.h"
#include "Console.h"
#include "InterruptDeferral.h"
#include "SessionIdentifiers.h"

#include <algorithm>
#include <cmath>
#include <numeric>

ComboWrites::ComboWrites (Library& lib, int moduleSlot, Wording words)
    : library (lib), slot (moduleSlot), wording (std::move (words))
{
}

std::vector<size_t> ComboWrites::orderOfWrites (const std::vector<Step>& steps)
{
    const auto& ids = SessionIdentifiers::get();

    // 0: a supply switched off; 1: anything else; 2: a supply switched on.
    const auto stage = [&ids] (const Step& step) {
        const bool isSupply = step.id != nullptr && (*step.id == ids.DC5V_POWER_ENABLED || *step.id == ids.VARIABLE_DC_POWER_ENABLED);
        if (! isSupply || step.value.isVoid())
            return 1;
        return (bool) step.value ? 2 : 0;
    };

    std::vector<size_t> order (steps.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::stable_sort (order.begin(), order.end(), [&] (size_t a, size_t b) { return stage (steps[a]) < stage (steps[b]); });
    return order;
}

juce::Result ComboWrites::run (const std::vector<Step>& steps)
{
    // Ctrl+C or a termination request ends the program once the module has every setting (or
    // the put-back of a failure), never between a supply and the threshold it runs under.
    const InterruptDeferral::Scope wholeSequence;
    carried.reset();

    for (auto position : orderOfWrites (steps))
    {
        const auto& step = steps[position];
        auto result = step.kind == Step::Kind::range       ? writeRange (step, steps)
                      : step.kind == Step::Kind::threshold ? writeThreshold (step)
                      : step.run                           ? step.run()
                                                           : juce::Result::ok();

        // A load above the threshold trips the variable supply the moment it is on.
        const auto& ids = SessionIdentifiers::get();
        if (result.wasOk() && step.id != nullptr && *step.id == ids.VARIABLE_DC_POWER_ENABLED && ! step.value.isVoid()
            && (bool) step.value)
            result = checkSupplyStayedOn (step);

        if (result.wasOk())
            continue;

        // A range changed for a threshold that did not follow goes back with the threshold it had.
        if (! carried.has_value())
            return result;

        putBack (library, slot, *carried);
        return juce::Result::fail (carried->describeFailure (result.getErrorMessage()));
    }

    return juce::Result::ok();
}

juce::Result ComboWrites::checkSupplyStayedOn (const Step& step)
{
    int detected = 0;
    if (const auto code = library.QEL_getModuleIntParameter (slot, QEL_COMBO_OVER_CURRENT_DETECTED, &detected); code != 0)
        return juce::Result::fail (wording.supplyName (step) + " was switched on, but whether it stayed on could not be read ("
                                   + Verb::getErrorText (code).getErrorMessage() + ")");

    if (detected != 0)
        return juce::Result::fail (wording.supplyName (step) + " was switched off again at once: the module detected an overcurrent");

    return juce::Result::ok();
}

juce::Result ComboWrites::writeRange (const Step& step, const std::vector<Step>& steps)
{
    // A threshold among the same steps is carried through the range change; without one the
    // module keeps the threshold it had, in amperes.
    std::optional<double> following;
    for (auto& other : steps)
        if (other.kind == Step::Kind::threshold)
            following = (double) other.value;

    const auto rangeIndex = (int) step.value;
    const auto change = changeRange (library, slot, rangeIndex, following);
    if (change.code != 0)
        return juce::Result::fail (change.describeFailure (wording.writeFailed (change.code, step)));

    // The range with a threshold to follow is confirmed once that is written too; until then a
    // failure puts both back.
    if (following.has_value())
    {
        carried = change;
        carriedLine = wording.rangeSet (rangeIndex);
        return juce::Result::ok();
    }

    Console::printLine (wording.rangeSet (rangeIndex));

    if (change.changedThreshold >= 0.0)
        Console::printLine (wording.thresholdSet (change.changedThreshold));

    return juce::Result::ok();
}

juce::Result ComboWrites::writeThreshold (const Step& step)
{
    // The module keeps the nearest step, which the confirmation shows.
    double stored = 0.0;
    auto code = library.QEL_setModuleDoubleParameter (slot, QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES, (double) step.value);
    if (code == 0)
        code = library.QEL_getModuleDoubleParameter (slot, QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES, &stored);
    if (code != 0)
        return juce::Result::fail (wording.writeFailed (code, step));

    if (carried.has_value())
    {
        carried.reset();
        Console::printLine (carriedLine);
    }

    Console::printLine (wording.thresholdSet (stored));
    return juce::Result::ok();
}

double ComboWrites::OverCurrentRegister::amperes() const { return steps * ComboRegisters::getAmperesPerStep (range); }

juce::String ComboWrites::RangeChange::describeFailure (const juce::String& failure) const
{
    if (! left.has_value() || ! before.has_value())
        return failure;

    const auto was = before->amperes(), now = left->amperes();
    const auto how = now > was + 1.0e-12 ? "raised to " : now < was - 1.0e-12 ? "lowered to "
                                                                              : "at ";
    auto text = failure + "; the overcurrent threshold was left " + how + ComboVerb::formatCurrent (now);

    if (left->range != before->range)
        text << " on the " << ComboVerb::formatCurrent (ComboVerb::getRangeMicroamps (left->range) * 1.0e-6) << " range";

    return text;
}

juce::Result ComboWrites::checkThresholdFits (double amperes, int rangeIndex)
{
    const auto step = ComboRegisters::getAmperesPerStep (rangeIndex);
    if (step <= 0.0)
        return juce::Result::fail ("Unknown current range");

    // The register keeps the nearest step: a threshold that rounds to the highest step fits.
    if (amperes / step < ComboRegisters::maximumThresholdSteps + 0.5)
        return juce::Result::ok();

    return thresholdTooHigh (amperes, ComboVerb::getRangeMicroamps (rangeIndex) * 1.0e-6);
}

juce::Result ComboWrites::thresholdTooHigh (double amperes, double maximumAmperes)
{
    return juce::Result::fail ("Overcurrent threshold of " + ComboVerb::formatCurrent (amperes)
                               + " is too high; maximum DC current measurement is " + ComboVerb::formatCurrent (maximumAmperes) + ".");
}

namespace
{
/** Writes register 6 from what it holds to the target in an order that never leaves a threshold
    below both: to a finer range with more steps, the steps go in first, while the coarser range
    holds; otherwise the range goes first (a range write keeps the step count), then the steps
    unless the caller writes them. `at` follows each write that succeeded. Returns the library's
    code of the failed write, or 0. */
int moveOverCurrentRegister (Library& lib, int slot, ComboWrites::OverCurrentRegister& at,
                             const ComboWrites::OverCurrentRegister& target, bool writeSteps = true)
{
    using Reg = ComboRegisters;
    const auto setThreshold = [&] (int steps, int range) {
        return lib.QEL_setModuleDoubleParameter (slot, QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES,
                                                 steps * Reg::getAmperesPerStep (range));
    };

    if (at.range != target.range)
    {
        if (Reg::getAmperesPerStep (target.range) < Reg::getAmperesPerStep (at.range) && at.steps < target.steps)
        {
            if (const auto code = setThreshold (target.steps, at.range); code != 0)
                return code;
            at.steps = target.steps;
        }

        if (const auto code = lib.QEL_setModuleIntParameter (slot, QEL_COMBO_DC_CURRENT_RANGE, target.range); code != 0)
            return code;
        at.range = target.range;
    }

    if (writeSteps && at.steps != target.steps)
    {
        if (const auto code = setThreshold (target.steps, at.range); code != 0)
            return code;
        at.steps = target.steps;
    }

    return 0;
}
} // namespace

void ComboWrites::putBack (Library& lib, int slot, RangeChange& change)
{
    if (! change.before.has_value() || ! change.held.has_value() || *change.held == *change.before)
        return;

    auto at = *change.held;
    if (moveOverCurrentRegister (lib, slot, at, *change.before) != 0)
        change.left = at;
    change.held = at;
}

ComboWrites::RangeChange ComboWrites::changeRange (Library& lib, int slot, int rangeIndex, std::optional<double> followingThreshold)
{
    using Reg = ComboRegisters;
    RangeChange change;

    int oldRange = 0;
    if (change.code = lib.QEL_getModuleIntParameter (slot, QEL_COMBO_DC_CURRENT_RANGE, &oldRange); change.code != 0)
        return change;

    // The register keeps the low four bits of the index the range is set with.
    const auto newRange = Reg::getRangeIndex ((juce::uint16) (rangeIndex << Reg::rangeShift));
    const auto oldStep = Reg::getAmperesPerStep (oldRange);
    const auto newStep = Reg::getAmperesPerStep (newRange);

    // The same range, or one whose steps mean nothing: the range alone is written.
    if (newRange == oldRange || oldStep <= 0.0 || newStep <= 0.0)
    {
        change.code = lib.QEL_setModuleIntParameter (slot, QEL_COMBO_DC_CURRENT_RANGE, rangeIndex);
        return change;
    }

    double oldThreshold = 0.0;
    if (change.code = lib.QEL_getModuleDoubleParameter (slot, QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES, &oldThreshold);
        change.code != 0)
        return change;

    const OverCurrentRegister before { oldRange, Reg::thresholdToSteps (oldThreshold, oldStep) };

    // The threshold kept through a range change alone: the old one in amperes, up to the next
    // step of the new range (a coarser range may not hold it exactly, and a lower threshold
    // could trip a load that ran under the old one), at most the new range's highest.
    const auto keptSteps = [&] {
        const auto steps = std::ceil (before.steps * oldStep / newStep - 1.0e-9);
        return steps >= Reg::maximumThresholdSteps ? Reg::maximumThresholdSteps : (int) std::max (0.0, steps);
    };
    const OverCurrentRegister target {
        newRange, followingThreshold.has_value() ? Reg::thresholdToSteps (*followingThreshold, newStep) : keptSteps()
    };

    // A following threshold is the caller's to write once the range is in place.
    change.before = change.held = before;
    if (change.code = moveOverCurrentRegister (lib, slot, *change.held, target, ! followingThreshold.has_value());
        change.code != 0)
    {
        putBack (lib, slot, change);
        return change;
    }

    if (! followingThreshold.has_value() && std::abs (target.amperes() - before.amperes()) > 1.0e-12)
        change.changedThreshold = target.amperes();

    return change;
}
