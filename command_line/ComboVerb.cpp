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
          [this] (const juce::String& text) { return checkCurrentBound (text, true); },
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
            return result;
    }

    return juce::Result::ok();
}

juce::String ComboVerb::RangeChange::describeFailure (const juce::String& failure) const
{
    if (leftRaisedTo < 0.0)
        return failure;

    return failure + "; the overcurrent threshold was left raised to " + formatCurrent (leftRaisedTo);
}

ComboVerb::RangeChange ComboVerb::changeRange (Library& lib, int slot, int rangeIndex, std::optional<double> followingThreshold)
{
    using Reg = ComboRegisters;
    RangeChange change;

    const auto setRange = [&] (int index) { return lib.QEL_setModuleIntParameter (slot, QEL_COMBO_DC_CURRENT_RANGE, index); };
    const auto setThreshold = [&] (double amperes) {
        return lib.QEL_setModuleDoubleParameter (slot, QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES, amperes);
    };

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
        change.code = setRange (rangeIndex);
        return change;
    }

    double oldThreshold = 0.0;
    if (change.code = lib.QEL_getModuleDoubleParameter (slot, QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES, &oldThreshold);
        change.code != 0)
        return change;

    const auto oldSteps = Reg::thresholdToSteps (oldThreshold, oldStep);

    // The threshold kept through a range change alone: the old one in amperes, up to the next
    // step of the new range (a coarser range may not hold it exactly, and a lower threshold
    // could trip a load that ran under the old one), at most the new range's highest.
    const auto keptSteps = [&] {
        const auto steps = std::ceil (oldSteps * oldStep / newStep - 1.0e-9);
        return steps >= Reg::maximumThresholdSteps ? Reg::maximumThresholdSteps : (int) std::max (0.0, steps);
    };
    const auto steps = followingThreshold.has_value() ? Reg::thresholdToSteps (*followingThreshold, newStep) : keptSteps();

    // A finer range: the new step count first, still on the old range, where it stands for at
    // least the new threshold; the range write then brings the threshold down to it.
    const bool raiseFirst = newStep < oldStep && oldSteps < steps;
    if (raiseFirst)
        if (change.code = setThreshold (steps * oldStep); change.code != 0)
            return change;

    if (change.code = setRange (rangeIndex); change.code != 0)
    {
        // Only the raised threshold changed: it goes back to what the module had.
        if (raiseFirst && setThreshold (oldSteps * oldStep) != 0)
            change.leftRaisedTo = steps * oldStep;
        return change;
    }

    // The step count the register now holds; a following threshold is the caller's to write.
    const auto heldSteps = raiseFirst ? steps : oldSteps;
    if (! followingThreshold.has_value() && heldSteps != steps)
    {
        if (change.code = setThreshold (steps * newStep); change.code != 0)
        {
            // The old range with the steps still in the register is the register as it was.
            if (setRange (oldRange) != 0)
                change.leftRaisedTo = heldSteps * newStep;
            return change;
        }
    }

    if (! followingThreshold.has_value() && std::abs (steps * newStep - oldSteps * oldStep) > 1.0e-12)
        change.changedThreshold = steps * newStep;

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

    Console::printLine ("Set " + getSlotLabel (slot) + " DC current measurement max to "
                        + formatCurrent (rangeMicroamps[index] * 1.0e-6));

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

    const auto maximumAmps = maximumMilliamps * 0.001;

    if (thresholdAmps > maximumAmps)
        return juce::Result::fail ("Overcurrent threshold of " + formatCurrent (thresholdAmps)
                                   + " is too high; maximum DC current measurement is "
                                   + formatCurrent (maximumAmps) + ".");

    const auto slot = getSlot();
    const auto code = library->QEL_setModuleDoubleParameter (slot.zeroBased(), QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES,
                                                             thresholdAmps);
    if (code != 0)
        return getErrorText (code);

    Console::printLine ("Set " + getSlotLabel (slot) + " overcurrent threshold to " + formatCurrent (thresholdAmps));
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
