/*
 * Implements the command-line verb for a QEL-C module. The constructor builds an option table
 * whose rows carry parse checks, read and show hooks, apply hooks and display formatters.
 * `execute` turns each option present on the command line into a `ComboWrites::Step`, in table
 * order, and hands them to `ComboWrites`, which runs them in one sequence. The DC current maximum
 * becomes an index into the four-entry range table, and the overcurrent threshold is converted
 * from milliamps to amperes. The threshold check compares against the maximum given in the same
 * command, or else against the range read back from the module.
 */
#include "ComboVerb.h"

#include "ComboRegisters.h"
#include "ComboWrites.h"
#include "Console.h"
#include "SessionIdentifiers.h"

#include <algorithm>
#include <cmath>

namespace
{
// Current ranges in microamps, indexed by the value of `QEL_COMBO_DC_CURRENT_RANGE`: index 0 is
// 250 uA and index 3 is 1.25 A. `execute`, `getRangeMicroamps` and the wording callback all rely
// on this order and on its count of four.
const int rangeMicroamps[] = { 250, 1250, 250000, 1250000 };
}

ComboVerb::ComboVerb (Library::Ptr lib, const juce::ArgumentList& argumentList)
    : ParametricModuleVerb (std::move (lib), { "combo", "qel-c", "c", "QEL-C", "C" },
                            "Configure an QEL-C module", argumentList, {})
{
    // The option ids come from `SessionIdentifiers`, so `execute` and `checkThreshold` can
    // recognise the current options by comparing ids rather than flag text.
    const auto& ids = SessionIdentifiers::get();
    using Type = Option::Type;

    // The DC current maximum row has no apply hook because `execute` turns it into a range step.
    // Its read hook fills the option's value from the module. The overcurrent row shows through
    // `showThreshold` rather than a parameter hook.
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
              // The text goes through `parseInteger` and is then checked against the same 600 to
              // 5000 mV limits as the row, so "6000" is refused before anything is written.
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
          {}, // written by the QEL-C write sequence
          [] (const Option&, const juce::var& value) {
              // The formatter reads the value as a range index, so 2 gives 250000 uA and prints
              // "250 mA". An index outside 0 to 3 maps to 0 and prints the unknown-range text.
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
          [this] (const juce::String& text) { return checkThreshold (text); },
          [this] (Option&) { return showThreshold(); } },
    });
}

// A function-local static, built once and shared by the voltage row and its parse check, so both
// always use the same bounds and message.
const Verb::Option::Limits& ComboVerb::voltageLimits()
{
    static const Option::Limits limits { 600, 5000, {}, "Variable DC power supply voltage out of range: ", " mV" };
    return limits;
}

// The library takes a zero-based slot, and any nonzero answer counts as the module being present.
juce::Result ComboVerb::checkModule (ModuleSlot slot)
{
    if (library->QEL_hasComboModule (slot.zeroBased()) != 0)
        return juce::Result::ok();

    return juce::Result::fail ("QEL-C module not found for " + getSlotLabel (slot));
}

juce::Result ComboVerb::execute()
{
    // Options are visited in table order and only those present become steps, so the writes happen
    // in table order whatever order they were typed in.
    const auto& ids = SessionIdentifiers::get();
    const auto slot = getSlot();
    std::vector<ComboWrites::Step> steps;

    for (auto& option : options)
    {
        if (! option.present)
            continue;

        ComboWrites::Step step;
        step.id = option.id;
        step.value = option.hasValue() ? option.value : juce::var();
        // The step keeps a reference to the option. This only holds while `options` lives, which
        // covers the `run` call at the end of this method.
        step.run = [this, &option] { return executeOption (option); };

        if (option.hasValue() && *option.id == ids.DC_CURRENT_MAX_MILLIAMPS)
        {
            // The smallest range that holds the maximum given.
            const auto microamps = std::round ((double) option.value * 1000.0);
            int index = 0;
            while (index < 4 && rangeMicroamps[index] < microamps)
                ++index;

            // A range step carries the index as its value and has no `run` of its own, so
            // `ComboWrites` performs the write. A maximum past the largest range keeps its place
            // in the sequence and fails only when that step runs.
            if (index < 4)
                step = { ComboWrites::Step::Kind::range, option.id, index, {} };
            else
                step.run = [milliamps = (double) option.value] {
                    return juce::Result::fail ("DC current measurement max value out of range: " + juce::String (milliamps) + " mA");
                };
        }
        else if (option.hasValue() && *option.id == ids.OVER_CURRENT_THRESHOLD_MILLIAMPS)
        {
            // The threshold is stored in amperes, so 100 mA becomes 0.1.
            step = { ComboWrites::Step::Kind::threshold, option.id, (double) option.value * 0.001, {} };
        }

        steps.push_back (std::move (step));
    }

    // Message callbacks for `ComboWrites`, in this order: range text, threshold text, error text
    // from a driver code, and a supply label. The supply label uses the option's label when one is
    // found and the raw id otherwise.
    ComboWrites::Wording wording {
        [this, slot] (int index) {
            return "Set " + getSlotLabel (slot) + " DC current measurement max to " + formatCurrent (rangeMicroamps[index] * 1.0e-6);
        },
        [this, slot] (double amperes) { return "Set " + getSlotLabel (slot) + " overcurrent threshold to " + formatCurrent (amperes); },
        [] (int code, const ComboWrites::Step&) { return getErrorText (code).getErrorMessage(); },
        [this, slot] (const ComboWrites::Step& supply) {
            const auto* option = findOption (*supply.id);
            return getSlotLabel (slot) + " " + (option != nullptr ? option->label : supply.id->toString());
        },
    };

    // The library works with zero-based slots, so the slot is converted here just as in
    // `checkModule`.
    return ComboWrites (*library, slot.zeroBased(), std::move (wording)).run (steps);
}

int ComboVerb::getRangeMicroamps (int index)
{
    // Any index outside 0 to 3 yields 0, which every caller treats as an unknown range.
    return index >= 0 && index < 4 ? rangeMicroamps[index] : 0;
}

juce::Result ComboVerb::readRangeMilliamps (double& milliamps)
{
    int index = 0;
    // The parameter holds a range index, not a current. Index 1, for example, gives 1250 uA and so
    // 1.25 mA.
    const auto code = library->QEL_getModuleIntParameter (getSlot().zeroBased(), QEL_COMBO_DC_CURRENT_RANGE, &index);
    if (code != 0)
        return getErrorText (code);

    const auto microamps = getRangeMicroamps (index);
    if (microamps == 0)
        return juce::Result::fail ("Unknown current range");

    // `milliamps` is written only on success, so on failure the caller's variable keeps whatever
    // it held before.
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

// The text is read as milliamps and rounded to whole microamps, then must lie between 250 and
// 1280000. "0.2" gives 200 uA and is refused, and non-numeric text reads as 0 and is refused too.
juce::Result ComboVerb::checkCurrentBound (const juce::String& text, bool isThreshold) const
{
    const auto milliamps = text.getDoubleValue();
    const auto microamps = std::round (milliamps * 1000.0);
    const bool inRange = std::isfinite (microamps) && microamps >= 250.0 && microamps <= 1280000.0;

    if (inRange)
        return juce::Result::ok();

    if (isThreshold)
        return juce::Result::fail ("Overcurrent threshold out of range: " + text.trim() + " mA");

    // A non-finite value would not format as a current, so the trimmed text is echoed instead.
    if (! std::isfinite (milliamps))
        return juce::Result::fail ("DC current measurement max value out of range: " + text.trim() + " mA");

    // Example: "2000" is formatted as 2.0 A and printed as "2.00 A".
    return juce::Result::fail ("DC current measurement max value out of range: " + formatCurrent (milliamps * 0.001));
}

juce::Result ComboVerb::checkThreshold (const juce::String& text)
{
    auto result = checkCurrentBound (text, true);
    if (result.failed())
        return result;

    // Above the range given in the same command, or else the module's, it is refused before
    // anything is written.
    double maximumMilliamps = 0.0;
    const auto* maximum = findOption (SessionIdentifiers::get().DC_CURRENT_MAX_MILLIAMPS);

    // The option's own value is used only when a maximum was typed with a value in this command.
    // Otherwise the module's current range is read, and an unknown range fails here.
    if (maximum != nullptr && maximum->present && maximum->text.isNotEmpty())
        maximumMilliamps = (double) maximum->value;
    else if (result = readRangeMilliamps (maximumMilliamps); result.failed())
        return result;

    // The comparison is in amperes against the number as given. With a maximum of 250 mA, a
    // threshold of 300 gives 0.3 > 0.25 and is refused.
    const auto thresholdAmps = text.getDoubleValue() * 0.001;
    if (thresholdAmps > maximumMilliamps * 0.001)
        return ComboWrites::thresholdTooHigh (thresholdAmps, maximumMilliamps * 0.001);

    return juce::Result::ok();
}

juce::Result ComboVerb::showThreshold()
{
    const auto slot = getSlot();
    double amps = 0.0;

    // The module reports the threshold in amperes, so it goes straight to `formatCurrent` with no
    // conversion.
    const auto code = library->QEL_getModuleDoubleParameter (slot.zeroBased(), QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES,
                                                             &amps);
    if (code != 0)
        return getErrorText (code);

    Console::printLine ("Overcurrent threshold for " + getSlotLabel (slot) + " is " + formatCurrent (amps));
    return juce::Result::ok();
}

// The unit is picked by size: 0.0005 prints as "500 uA", 0.25 as "250 mA" and 1.25 as "1.25 A".
// Zero and negative values fall into the microamp branch.
juce::String ComboVerb::formatCurrent (double amperes)
{
    if (amperes < 0.001)
        return formatSignificant (amperes * 1.0e6) + " uA";

    if (amperes < 1.0)
        return formatSignificant (amperes * 1000.0) + " mA";

    return formatSignificant (amperes) + " A";
}

// Rounds to three significant digits. For 1.25, log10 is about 0.097, its ceiling is 1, so digits
// is 2 and the result is "1.25". For 1250, the ceiling is 4, digits is -1, and the value is
// rounded to tens and printed with no decimals.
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

    // Digits can go negative for values of 1000 and up. The scale then rounds to tens or hundreds,
    // and the precision passed to `snprintf` is clamped at 0.
    const auto digits = 3 - (int) std::ceil (magnitude);
    const auto scale = std::pow (10.0, digits);
    const auto rounded = std::round (x * scale) / scale;

    char text[512] = {};
    std::snprintf (text, sizeof (text), "%.*f", std::max (0, digits), rounded);
    return juce::String (text);
}

// Printed after the option help, with the same command word the constructor registers as "c".
void ComboVerb::printExamples()
{
    Console::printLine();
    Console::printLine ("For example, to enable the variable DC power supply and set it to 600 mV:");
    Console::printLine();
    Console::printLine ("   zelkqel c --variable-dc=on --variable-dc-mv=600");
    Console::printLine();
    Console::printLine ("The slot parameter may be omitted; the app will automatically detect the QEL-C module.");
}
