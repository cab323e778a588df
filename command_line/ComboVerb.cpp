#include "ComboVerb.h"

#include "Console.h"
#include "SessionIdentifiers.h"

#include <cmath>

namespace
{
const int rangeMicroamps[] = { 250, 1250, 250000, 1250000 };
}

ComboVerb::ComboVerb (Library::Ptr lib, const juce::ArgumentList& argumentList)
    : ParametricModuleVerb (std::move (lib), { "combo", "qel-c", "c", "QEL-C", "C" },
                            "Configure an QEL-C module", argumentList, {})
{
    const auto& ids = SessionIdentifiers::get();

    options.push_back (makeModuleSlotOption ("slot", true, "QEL-C module not found"));

    auto auxOut = makeOption (ids.AUX_OUTPUT, "AUX out", { "--aux-out" },
                              "[=<AUX out hexadecimal>]", Option::Type::Hex,
                              "Set the aux out GPIO pin states; value is in hexadecimal");
    auxOut.validateText = [] (const juce::String& text) { return invalidValue (text); };
    auxOut.showValue = showHook (QEL_COMBO_AUX_OUTPUT);
    auxOut.applyValue = applyHook (QEL_COMBO_AUX_OUTPUT);
    options.push_back (std::move (auxOut));

    auto auxIn = makeOption (ids.AUX_INPUT, "AUX in", { "--aux-in" },
                             {}, Option::Type::Hex, "Print the aux in GPIO pin states; value is in hexadecimal");
    auxIn.validateText = [] (const juce::String& text) { return unexpectedValue (text); };
    auxIn.showValue = showHook (QEL_COMBO_AUX_INPUT);
    options.push_back (std::move (auxIn));

    auto millivolts = makeOption (ids.TARGET_MILLIVOLTS, "variable DC power output voltage", { "--variable-dc-mv" },
                                  "[=<millivolts>]", Option::Type::Integer,
                                  "Set the variable DC power supply voltage in millivolts");
    millivolts.validateText = [] (const juce::String& text) {
        const auto value = parseInteger (text);
        if (value < 600 || value > 5000)
            return juce::Result::fail ("Variable DC power supply voltage out of range: " + juce::String (value) + " mV");
        return juce::Result::ok();
    };
    millivolts.showValue = showHook (QEL_COMBO_TARGET_MILLIVOLTS);
    millivolts.applyValue = applyHook (QEL_COMBO_TARGET_MILLIVOLTS);
    millivolts.formatValue = [] (const Option&, const juce::var& value) { return juce::String ((int) value) + " mV"; };
    options.push_back (std::move (millivolts));

    auto maximum = makeOption (ids.DC_CURRENT_MAX_MILLIAMPS, "DC current measurement maximum amperes",
                               { "--dc-current-measurement-max", "--dc-current-measurement-maximum",
                                 "--dc-current-measurement-max-ma" },
                               "[=<milliamps>]", Option::Type::Double, "Set DC current measurement range ");
    maximum.whenAbsent = [this] (Option& option) { return readCurrentRange (option); };
    maximum.validateText = [this] (const juce::String& text) { return checkCurrentBound (text, false); };
    maximum.showValue = showHook (QEL_COMBO_DC_CURRENT_RANGE);
    maximum.applyValue = [this] (Option& option) { return applyCurrentRange (option); };
    maximum.formatValue = [] (const Option&, const juce::var& value) {
        const auto microamps = getRangeMicroamps ((int) value);
        return microamps > 0 ? formatCurrent (microamps * 1.0e-6) : juce::String ("Unknown current range");
    };
    options.push_back (std::move (maximum));

    auto fiveVolts = makeOption (ids.DC5V_POWER_ENABLED, "5 VDC power", { "--5vdc" },
                                 "[=<on|off>]", Option::Type::Boolean, "Enable or disable the 5 VDC power supply");
    fiveVolts.validateText = checkBoolean;
    fiveVolts.showValue = showHook (QEL_COMBO_DC5V_POWER_ENABLED);
    fiveVolts.applyValue = applyHook (QEL_COMBO_DC5V_POWER_ENABLED);
    options.push_back (std::move (fiveVolts));

    auto variable = makeOption (ids.VARIABLE_DC_POWER_ENABLED, "variable DC power", { "--variable-dc" },
                                "[=<on|off>]", Option::Type::Boolean, "Enable or disable the variable DC power supply");
    variable.validateText = checkBoolean;
    variable.showValue = showHook (QEL_COMBO_VARIABLE_DC_POWER_ENABLED);
    variable.applyValue = applyHook (QEL_COMBO_VARIABLE_DC_POWER_ENABLED);
    options.push_back (std::move (variable));

    auto threshold = makeOption (ids.OVER_CURRENT_THRESHOLD_MILLIAMPS, "overcurrent threshold",
                                 { "--overcurrent-threshold" },
                                 "[=<milliamps>]", Option::Type::Double, "Set the overcurrent threshold in milliamps");
    threshold.validateText = [this] (const juce::String& text) { return checkCurrentBound (text, true); };
    threshold.showValue = [this] (Option&) { return showThreshold(); };
    threshold.applyValue = [this] (Option& option) { return applyThreshold (option); };
    options.push_back (std::move (threshold));
}

juce::Result ComboVerb::checkModule (ModuleSlot slot)
{
    if (library->QEL_hasComboModule (slot.zeroBased()) != 0)
        return juce::Result::ok();

    return juce::Result::fail ("QEL-C module not found for " + getSlotLabel (slot));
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

    const auto slot = getSlot();
    const auto code = library->QEL_setModuleIntParameter (slot.zeroBased(), QEL_COMBO_DC_CURRENT_RANGE, index);
    if (code != 0)
        return getErrorText (code);

    Console::printLine ("Set " + getSlotLabel (slot) + " DC current measurement max to "
                        + formatCurrent (rangeMicroamps[index] * 1.0e-6));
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
