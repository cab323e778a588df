#include "ComboVerb.h"

#include "ComboRegisters.h"
#include "Console.h"
#include "SessionIdentifiers.h"

#include <algorithm>
#include <cmath>
#include <numeric>

namespace
{
const int rangeMicroamps[] = { 250, 1250, 250000, 1250000 };
}

ComboVerb::ComboVerb (Library::Ptr lib, const juce::ArgumentList& argumentList)
    : ParametricModuleVerb (std::move (lib), { "combo", "qel-c", "c", "QEL-C", "C" },
                            "Configure an QEL-C module", argumentList, {})
{
    const auto& ids = SessionIdentifiers::get();
    using Type = Option::Type;

    options = makeOptions ({
        moduleSlotRow ("slot", true, "QEL-C module not found"),
        { ids.AUX_OUTPUT,
          { "--aux-out" },
          "[=<AUX out hexadecimal>]",
          Type::Hex,
          "AUX out",
          "Set the aux out GPIO pin states; value is in hexadecimal",
          {},
          {},
          [] (const juce::String& text) { return invalidValue (text); },
          showHook (QEL_COMBO_AUX_OUTPUT),
          applyHook (QEL_COMBO_AUX_OUTPUT) },
        { ids.AUX_INPUT,
          { "--aux-in" },
          {},
          Type::Hex,
          "AUX in",
          "Print the aux in GPIO pin states; value is in hexadecimal",
          {},
          {},
          [] (const juce::String& text) { return unexpectedValue (text); },
          showHook (QEL_COMBO_AUX_INPUT) },
        { ids.TARGET_MILLIVOLTS,
          { "--variable-dc-mv" },
          "[=<millivolts>]",
          Type::Integer,
          "variable DC power output voltage",
          "Set the variable DC power supply voltage in millivolts",
          voltageLimits(),
          {},
          [] (const juce::String& text) {
              const auto millivolts = parseInteger (text);
              return voltageLimits().check (millivolts, juce::String (millivolts));
          },
          showHook (QEL_COMBO_TARGET_MILLIVOLTS),
          applyHook (QEL_COMBO_TARGET_MILLIVOLTS),
          [] (const Option&, const juce::var& value) { return juce::String ((int) value) + " mV"; } },
        { ids.DC_CURRENT_MAX_MILLIAMPS,
          { "--dc-current-measurement-max", "--dc-current-measurement-maximum", "--dc-current-measurement-max-ma" },
          "[=<milliamps>]",
          Type::Double,
          "DC current measurement maximum amperes",
          "Set DC current measurement range ",
          {},
          [this] (Option& option) { return readCurrentRange (option); },
          [this] (const juce::String& text) { return checkCurrentBound (text, false); },
          showHook (QEL_COMBO_DC_CURRENT_RANGE),
          [this] (Option& option) { return applyCurrentRange (option); },
          [] (const Option&, const juce::var& value) {
              const auto microamps = getRangeMicroamps ((int) value);
              return microamps > 0 ? formatCurrent (microamps * 1.0e-6) : juce::String ("Unknown current range");
          } },
        { ids.DC5V_POWER_ENABLED,
          { "--5vdc" },
          "[=<on|off>]",
          Type::Boolean,
          "5 VDC power",
          "Enable or disable the 5 VDC power supply",
          {},
          {},
          checkBoolean,
          showHook (QEL_COMBO_DC5V_POWER_ENABLED),
          applyHook (QEL_COMBO_DC5V_POWER_ENABLED) },
        { ids.VARIABLE_DC_POWER_ENABLED,
          { "--variable-dc" },
          "[=<on|off>]",
          Type::Boolean,
          "variable DC power",
          "Enable or disable the variable DC power supply",
          {},
          {},
          checkBoolean,
          showHook (QEL_COMBO_VARIABLE_DC_POWER_ENABLED),
          applyHook (QEL_COMBO_VARIABLE_DC_POWER_ENABLED) },
        { ids.OVER_CURRENT_THRESHOLD_MILLIAMPS,
          { "--overcurrent-threshold" },
          "[=<milliamps>]",
          Type::Double,
          "overcurrent threshold",
          "Set the overcurrent threshold in milliamps",
          {},
          {},
          [this] (const juce::String& text) {
              // Above a range given in the same command, it is refused before the range is written.
              auto result = checkCurrentBound (text, true);
              const auto* maximum = findOption (SessionIdentifiers::get().DC_CURRENT_MAX_MILLIAMPS);
              if (result.wasOk() && maximum != nullptr && maximum->present && maximum->text.isNotEmpty())
                  result = checkThresholdUnder (text.getDoubleValue() * 0.001, (double) maximum->value * 0.001);
              return result;
          },
          [this] (Option&) { return showThreshold(); },
          [this] (Option& option) { return applyThreshold (option); } },
    });
}

const Verb::Option::Limits& ComboVerb::voltageLimits()
{
    static const Option::Limits limits { 600, 5000, {}, "Variable DC power supply voltage out of range: ", " mV" };
    return limits;
}

juce::Result ComboVerb::checkModule (ModuleSlot slot)
{
    if (library->QEL_hasComboModule (slot.zeroBased()) != 0)
        return juce::Result::ok();

    return juce::Result::fail ("QEL-C module not found for " + getSlotLabel (slot));
}

std::vector<size_t> ComboVerb::orderOfWrites (const std::vector<Setting>& settings)
{
    const auto& ids = SessionIdentifiers::get();

    // 0: a supply switched off; 1: anything else; 2: a supply switched on.
    const auto stage = [&ids] (const Setting& setting) {
        const bool isSupply = setting.id != nullptr
                              && (*setting.id == ids.DC5V_POWER_ENABLED || *setting.id == ids.VARIABLE_DC_POWER_ENABLED);
        if (! isSupply || setting.value.isVoid())
            return 1;
        return (bool) setting.value ? 2 : 0;
    };

    std::vector<size_t> order (settings.size());
    std::iota (order.begin(), order.end(), size_t { 0 });
    std::stable_sort (order.begin(), order.end(),
                      [&] (size_t a, size_t b) { return stage (settings[a]) < stage (settings[b]); });
    return order;
}

juce::Result ComboVerb::execute()
{
    std::vector<Setting> settings;
    for (auto& option : options)
        settings.push_back ({ option.id, option.present && option.hasValue() ? option.value : juce::var() });

    for (auto position : orderOfWrites (settings))
    {
        auto result = executeOption (options[position]);
        if (result.failed())
        {
            // A range changed for a threshold that did not follow goes back with the threshold it had.
            if (! carriedRange.has_value())
                return result;

            putBack (*library, getSlot().zeroBased(), *carriedRange);
            return juce::Result::fail (carriedRange->describeFailure (result.getErrorMessage()));
        }
    }

    return juce::Result::ok();
}

double ComboVerb::OverCurrentRegister::amperes() const { return steps * ComboRegisters::getAmperesPerStep (range); }

juce::String ComboVerb::RangeChange::describeFailure (const juce::String& failure) const
{
    if (! left.has_value() || ! before.has_value())
        return failure;

    const auto was = before->amperes(), now = left->amperes();
    const auto how = now > was + 1.0e-12 ? "raised to " : now < was - 1.0e-12 ? "lowered to "
                                                                              : "at ";
    auto text = failure + "; the overcurrent threshold was left " + how + formatCurrent (now);

    if (left->range != before->range)
        text << " on the " << formatCurrent (getRangeMicroamps (left->range) * 1.0e-6) << " range";

    return text;
}

namespace
{
/** Writes register 6 from what it holds to the target in an order that never leaves a threshold
    below both: to a finer range with more steps, the steps go in first, while the coarser range
    holds; otherwise the range goes first (a range write keeps the step count), then the steps
    unless the caller writes them. `at` follows each write that succeeded. Returns the library's
    code of the failed write, or 0. */
int moveOverCurrentRegister (Library& lib, int slot, ComboVerb::OverCurrentRegister& at,
                             const ComboVerb::OverCurrentRegister& target, bool writeSteps = true)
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
}

void ComboVerb::putBack (Library& lib, int slot, RangeChange& change)
{
    if (! change.before.has_value() || ! change.held.has_value() || *change.held == *change.before)
        return;

    auto at = *change.held;
    if (moveOverCurrentRegister (lib, slot, at, *change.before) != 0)
        change.left = at;
    change.held = at;
}

ComboVerb::RangeChange ComboVerb::changeRange (Library& lib, int slot, int rangeIndex, std::optional<double> followingThreshold)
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

int ComboVerb::getRangeMicroamps (int index)
{
    return index >= 0 && index < 4 ? rangeMicroamps[index] : 0;
}

juce::Result ComboVerb::readRangeMilliamps (double& milliamps)
{
    int index = 0;
    const auto code = library->QEL_getModuleIntParameter (getSlot().zeroBased(), QEL_COMBO_DC_CURRENT_RANGE, &index);
    if (code != 0)
        return getErrorText (code);

    const auto microamps = getRangeMicroamps (index);
    if (microamps == 0)
        return juce::Result::fail ("Unknown current range");

    milliamps = microamps / 1000.0;
    return juce::Result::ok();
}

juce::Result ComboVerb::readCurrentRange (Option& maximumOption)
{
    int index = 0;
    const auto code = library->QEL_getModuleIntParameter (getSlot().zeroBased(), QEL_COMBO_DC_CURRENT_RANGE, &index);
    if (code != 0)
        return getErrorText (code);

    // An unknown range leaves no value; a threshold check then reads it again and refuses.
    if (const auto microamps = getRangeMicroamps (index); microamps > 0)
        maximumOption.value = microamps / 1000.0;

    return juce::Result::ok();
}

juce::Result ComboVerb::checkCurrentBound (const juce::String& text, bool isThreshold) const
{
    const auto milliamps = text.getDoubleValue();
    const auto microamps = std::round (milliamps * 1000.0);
    const bool inRange = std::isfinite (microamps) && microamps >= 250.0 && microamps <= 1280000.0;

    if (inRange)
        return juce::Result::ok();

    if (isThreshold)
        return juce::Result::fail ("Overcurrent threshold out of range: " + text.trim() + " mA");

    if (! std::isfinite (milliamps))
        return juce::Result::fail ("DC current measurement max value out of range: " + text.trim() + " mA");

    return juce::Result::fail ("DC current measurement max value out of range: " + formatCurrent (milliamps * 0.001));
}

juce::Result ComboVerb::applyCurrentRange (const Option& option)
{
    const auto milliamps = (double) option.value;
    const auto microamps = std::round (milliamps * 1000.0);

    int index = 0;
    while (index < 4 && rangeMicroamps[index] < microamps)
        ++index;

    if (index == 4)
        return juce::Result::fail ("DC current measurement max value out of range: " + juce::String (milliamps) + " mA");

    // A threshold set in the same command is carried through the range change; without one (or
    // with one that its check will refuse) the module keeps the threshold it had.
    const auto slot = getSlot();
    const auto* threshold = findOption (SessionIdentifiers::get().OVER_CURRENT_THRESHOLD_MILLIAMPS);
    std::optional<double> following;
    if (threshold != nullptr && threshold->present && threshold->hasValue() && (double) threshold->value <= milliamps)
        following = (double) threshold->value * 0.001;

    const auto change = changeRange (*library, slot.zeroBased(), index, following);
    if (change.code != 0)
        return juce::Result::fail (change.describeFailure (getErrorText (change.code).getErrorMessage()));

    const auto line = "Set " + getSlotLabel (slot) + " DC current measurement max to "
                      + formatCurrent (rangeMicroamps[index] * 1.0e-6);

    // The range with a threshold to follow is confirmed once that is written too; until then a
    // failure puts both back.
    if (following.has_value())
    {
        carriedRange = change;
        carriedRangeLine = line;
        return juce::Result::ok();
    }

    Console::printLine (line);

    if (change.changedThreshold >= 0.0)
        Console::printLine ("Set " + getSlotLabel (slot) + " overcurrent threshold to " + formatCurrent (change.changedThreshold));

    return juce::Result::ok();
}

juce::Result ComboVerb::applyThreshold (const Option& option)
{
    const auto thresholdAmps = (double) option.value * 0.001;

    double maximumMilliamps = 0.0;
    const auto maximum = getOptionValue (SessionIdentifiers::get().DC_CURRENT_MAX_MILLIAMPS);

    if (! maximum.isVoid())
    {
        maximumMilliamps = (double) maximum;
    }
    else
    {
        auto result = readRangeMilliamps (maximumMilliamps);
        if (result.failed())
            return result;
    }

    if (auto result = checkThresholdUnder (thresholdAmps, maximumMilliamps * 0.001); result.failed())
        return result;

    const auto slot = getSlot();
    const auto code = library->QEL_setModuleDoubleParameter (slot.zeroBased(), QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES,
                                                             thresholdAmps);
    if (code != 0)
        return getErrorText (code);

    if (carriedRange.has_value())
    {
        carriedRange.reset();
        Console::printLine (carriedRangeLine);
    }

    Console::printLine ("Set " + getSlotLabel (slot) + " overcurrent threshold to " + formatCurrent (thresholdAmps));
    return juce::Result::ok();
}

juce::Result ComboVerb::checkThresholdUnder (double thresholdAmps, double maximumAmps)
{
    if (thresholdAmps > maximumAmps)
        return juce::Result::fail ("Overcurrent threshold of " + formatCurrent (thresholdAmps)
                                   + " is too high; maximum DC current measurement is " + formatCurrent (maximumAmps) + ".");

    return juce::Result::ok();
}

juce::Result ComboVerb::showThreshold()
{
    const auto slot = getSlot();
    double amps = 0.0;

    const auto code = library->QEL_getModuleDoubleParameter (slot.zeroBased(), QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES,
                                                             &amps);
    if (code != 0)
        return getErrorText (code);

    Console::printLine ("Overcurrent threshold for " + getSlotLabel (slot) + " is " + formatCurrent (amps));
    return juce::Result::ok();
}

juce::String ComboVerb::formatCurrent (double amperes)
{
    if (amperes < 0.001)
        return formatSignificant (amperes * 1.0e6) + " uA";

    if (amperes < 1.0)
        return formatSignificant (amperes * 1000.0) + " mA";

    return formatSignificant (amperes) + " A";
}

juce::String ComboVerb::formatSignificant (double x)
{
    if (x == 0.0)
        return "0.00";

    if (! std::isfinite (x))
        return juce::String (x);

    // Values that scaling has moved a hair off a power of ten still count as that power.
    auto magnitude = std::log10 (std::abs (x));
    if (std::abs (magnitude - std::round (magnitude)) < 1.0e-9)
        magnitude = std::round (magnitude);

    const auto digits = 3 - (int) std::ceil (magnitude);
    const auto scale = std::pow (10.0, digits);
    const auto rounded = std::round (x * scale) / scale;

    char text[512] = {};
    std::snprintf (text, sizeof (text), "%.*f", std::max (0, digits), rounded);
    return juce::String (text);
}

void ComboVerb::printExamples()
{
    Console::printLine();
    Console::printLine ("For example, to enable the variable DC power supply and set it to 600 mV:");
    Console::printLine();
    Console::printLine ("   zelkqel c --variable-dc=on --variable-dc-mv=600");
    Console::printLine();
    Console::printLine ("The slot parameter may be omitted; the app will automatically detect the QEL-C module.");
}
