#include "SessionFile.h"

#include "ComboVerb.h"
#include "Console.h"
#include "DeviceVerb.h"
#include "MicVerb.h"
#include "SafeXmlReader.h"
#include "SessionIdentifiers.h"
#include "TDMVerb.h"
#include "TextFileReplacer.h"

#include <cmath>
#include <cstdlib>
#include <limits>

namespace
{
enum class ClockCondition
{
    always,
    sink,
    source
};

// How a session value is checked before it is written: any whole number, an on/off value (any
// number but 0 is on, and 1 is what the unit gets), or the numbers a command-line option takes.
struct ValueRule
{
    bool onOff = false;
    const Verb::Option::Limits* limits = nullptr;
};

const ValueRule anyNumber {};
const ValueRule onOff { true };

struct TRow
{
    const juce::Identifier& property;
    const juce::Identifier& element;
    int parameter;
    ClockCondition condition;
    ValueRule rule;
};

struct CRow
{
    const juce::Identifier& property;
    int parameter;
    bool isDouble;
    ValueRule rule;
};

/** A value read as a whole number (blanks, an optional sign and digits, within 32 bits) and
    checked by its rule; the number to write goes into number. */
juce::Result readWholeNumber (const juce::var& value, const juce::Identifier& property, const ValueRule& rule,
                              int& number)
{
    const auto text = value.toString().trim();
    const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;

    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 10
        || std::abs (text.getLargeIntValue()) > std::numeric_limits<int>::max())
        return juce::Result::fail ("Invalid value for " + property.toString() + ": " + value.toString());

    number = (int) text.getLargeIntValue();

    if (rule.onOff)
        number = number != 0 ? 1 : 0;

    if (rule.limits != nullptr)
        return rule.limits->check (number, text);

    return juce::Result::ok();
}

// QEL-T properties in the order they are saved and applied: clock mode first.
std::vector<TRow> tModuleParameterTable()
{
    const auto& ids = SessionIdentifiers::get();
    const auto& control = ids.ControlRegister;
    const auto& fsync = ids.FsyncFormatRegister;

    return {
        { ids.CLOCK_SINK, control, QEL_TDM_CLOCK_SINK, ClockCondition::always, onOff },
        { ids.OutputShiftEnabled, control, QEL_TDM_SHIFT_ENABLE, ClockCondition::sink, onOff },
        { ids.InputShiftEnabled, control, QEL_TDM_SHIFT_ENABLE, ClockCondition::source, onOff },
        { ids.OutputShiftBits, control, QEL_TDM_SHIFT_BIT_COUNT, ClockCondition::sink, { false, &TDMVerb::shiftLimits() } },
        { ids.InputShiftBits, control, QEL_TDM_SHIFT_BIT_COUNT, ClockCondition::source, { false, &TDMVerb::shiftLimits() } },
        { ids.OutputPhaseDelay, control, QEL_TDM_PHASE_DELAY, ClockCondition::source, onOff },
        { ids.InputPhaseDelay, control, QEL_TDM_PHASE_DELAY, ClockCondition::sink, onOff },
        { ids.SCLK_POL, control, QEL_TDM_SCLK_POLARITY, ClockCondition::always, onOff },
        { ids.BitsPerWord, control, QEL_TDM_BITS_PER_WORD, ClockCondition::always, anyNumber },
        { ids.LogicLevelToggle, control, QEL_TDM_LOGIC_LEVEL_TOGGLE, ClockCondition::always, onOff },
        { ids.BitsPerFrame, control, QEL_TDM_BITS_PER_FRAME, ClockCondition::always, { false, &TDMVerb::frameLimits() } },
        { ids.WIDTH, fsync, QEL_TDM_FSYNC_WIDTH, ClockCondition::always, anyNumber },
        { ids.POSITION, fsync, QEL_TDM_FSYNC_POSITION, ClockCondition::always, anyNumber },
    };
}

// QEL-C properties in order: the range before the threshold, the voltage before the switch. A load
// writes them in this order, except that a supply switches off first and on last (orderOfWrites).
std::vector<CRow> cModuleParameterTable()
{
    const auto& ids = SessionIdentifiers::get();

    return {
        { ids.AUX_OUTPUT, QEL_COMBO_AUX_OUTPUT, false, anyNumber },
        { ids.DC5V_POWER_ENABLED, QEL_COMBO_DC5V_POWER_ENABLED, false, onOff },
        { ids.DC_CURRENT_RANGE, QEL_COMBO_DC_CURRENT_RANGE, false, anyNumber },
        { ids.OVER_CURRENT_THRESHOLD_AMPERES, QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES, true, anyNumber },
        { ids.TARGET_MILLIVOLTS, QEL_COMBO_TARGET_MILLIVOLTS, false, { false, &ComboVerb::voltageLimits() } },
        { ids.VARIABLE_DC_POWER_ENABLED, QEL_COMBO_VARIABLE_DC_POWER_ENABLED, false, onOff },
    };
}
}

SessionFile::SessionFile (const juce::File& target, Library::Ptr lib)
    : file (target), library (std::move (lib))
{
}

juce::Result SessionFile::save()
{
    juce::ValueTree session;
    auto result = readSession (session);
    if (result.failed())
        return result;

    const auto xml = session.createXml();
    const auto text = xml != nullptr ? xml->toString() : juce::String();

    if (xml == nullptr || TextFileReplacer::replaceWithText (file, text, TextFileReplacer::PipeReader::mayBeWaitedFor).failed())
        return juce::Result::fail ("Unable to write '" + file.getFullPathName() + "'");

    Console::printLine ("Wrote QEL configuration to '" + file.getFullPathName() + "'");
    return juce::Result::ok();
}

juce::Result SessionFile::readSession (juce::ValueTree& session)
{
    const auto& ids = SessionIdentifiers::get();
    session = juce::ValueTree (ids.ZelkQELSession);

    auto result = readInputs (session);
    if (result.failed())
        return result;

    juce::ValueTree modules (ids.Modules);
    session.appendChild (modules, nullptr);

    for (int slot = QEL_SLOT_CENTER; slot <= QEL_SLOT_OUTER; ++slot)
    {
        result = readModule (slot, modules);
        if (result.failed())
            return result;
    }

    int clockSource = 0;
    if (library->QEL_getDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE, &clockSource) != 0)
        return juce::Result::fail ("Unable to read clock source");

    session.setProperty (ids.ClockSource, clockSource, nullptr);
    return juce::Result::ok();
}

juce::Result SessionFile::readInputs (juce::ValueTree& session)
{
    const auto& ids = SessionIdentifiers::get();

    juce::ValueTree inputs (ids.Inputs);
    session.appendChild (inputs, nullptr);

    const auto numInputs = juce::jmax (0, library->QEL_getNumInputChannels());
    for (int channel = 0; channel < numInputs; ++channel)
    {
        juce::ValueTree input (ids.Input);
        inputs.appendChild (input, nullptr);

        if (library->QEL_hasInputGainControl (channel) != 0)
        {
            int gain = 0;
            if (library->QEL_getInputGain (channel, &gain) != 0)
                return juce::Result::fail ("Unable to read input gain");
            input.setProperty (ids.MicGain, gain, nullptr);
        }

        if (library->QEL_hasConstantCurrentControl (channel) != 0)
        {
            int state = 0;
            if (library->QEL_getConstantCurrentState (channel, &state) != 0)
                return juce::Result::fail ("Unable to read constant current state");
            input.setProperty (ids.ConstantCurrent, state, nullptr);
        }
    }

    juce::ValueTree outputs (ids.Outputs);
    session.appendChild (outputs, nullptr);

    const auto numOutputs = juce::jmax (0, library->QEL_getNumOutputChannels());
    for (int channel = 0; channel < numOutputs; ++channel)
        outputs.appendChild (juce::ValueTree (ids.Output), nullptr);

    return juce::Result::ok();
}

juce::Result SessionFile::readModule (int slot, juce::ValueTree& modules)
{
    const auto& ids = SessionIdentifiers::get();

    if (library->QEL_hasTModule (slot) != 0)
    {
        juce::ValueTree tdm (ids.TDM);
        modules.appendChild (tdm, nullptr);

        int clockSink = 0;
        if (library->QEL_getModuleIntParameter (slot, QEL_TDM_CLOCK_SINK, &clockSink) != 0)
            return juce::Result::fail ("Unable to read clock sync status");

        for (auto& row : tModuleParameterTable())
        {
            int value = 0;
            if (library->QEL_getModuleIntParameter (slot, row.parameter, &value) != 0)
                return juce::Result::fail ("Unable to read " + row.property.toString());

            auto element = tdm.getOrCreateChildWithName (row.element, nullptr);
            element.setProperty (row.property, value, nullptr);
        }

        return juce::Result::ok();
    }

    if (library->QEL_hasComboModule (slot) != 0)
    {
        juce::ValueTree combo (ids.ComboModule);
        modules.appendChild (combo, nullptr);

        for (auto& row : cModuleParameterTable())
        {
            int intValue = 0;
            double doubleValue = 0.0;
            const auto code = row.isDouble
                                  ? library->QEL_getModuleDoubleParameter (slot, row.parameter, &doubleValue)
                                  : library->QEL_getModuleIntParameter (slot, row.parameter, &intValue);

            if (code != 0)
                return juce::Result::fail ("Unable to read " + row.property.toString());

            combo.setProperty (row.property, row.isDouble ? juce::var (doubleValue) : juce::var (intValue), nullptr);
        }

        return juce::Result::ok();
    }

    if (library->QEL_getModuleType (slot) == QEL_MODULE_H)
    {
        juce::ValueTree headphone (ids.HeadphoneModule);
        modules.appendChild (headphone, nullptr);

        int select = 0;
        if (library->QEL_getModuleIntParameter (slot, QEL_HEADPHONE_MONITOR_SELECT, &select) != 0)
            return juce::Result::fail ("Unable to read headphone impedance selector");

        headphone.setProperty (ids.HeadphoneImpedanceSelect, select, nullptr);
        return juce::Result::ok();
    }

    modules.appendChild (juce::ValueTree (ids.AnalogModule), nullptr);
    return juce::Result::ok();
}

juce::Result SessionFile::load()
{
    const auto& ids = SessionIdentifiers::get();
    const auto failure = juce::Result::fail ("Unable to read " + file.getFullPathName());

    // A session file can come from anyone: it is read only through the safe reader.
    juce::String why;
    auto xml = SafeXmlReader::readFile (file, why);
    if (xml == nullptr || ! xml->hasTagName (ids.ZelkQELSession.toString()))
        return failure;

    const auto session = juce::ValueTree::fromXml (*xml);
    if (! session.isValid())
        return failure;

    if (auto inputs = session.getChildWithName (ids.Inputs); inputs.isValid())
    {
        auto result = applyInputs (inputs);
        if (result.failed())
            return result;
    }

    // The outputs carry nothing that this program applies.

    if (auto modules = session.getChildWithName (ids.Modules); modules.isValid())
    {
        for (int slot = 0; slot < modules.getNumChildren(); ++slot)
        {
            auto result = applyModule (slot, modules.getChild (slot));
            if (result.failed())
                return result;
        }
    }

    if (session.hasProperty (ids.ClockSource))
    {
        int clockSource = 0;
        if (auto check = readWholeNumber (session[ids.ClockSource], ids.ClockSource, anyNumber, clockSource); check.failed())
            return check;

        return DeviceVerb::setClockSource (library, clockSource);
    }

    return juce::Result::ok();
}

juce::Result SessionFile::applyInputs (const juce::ValueTree& inputs)
{
    const auto& ids = SessionIdentifiers::get();

    for (int channel = 0; channel < inputs.getNumChildren(); ++channel)
    {
        const auto input = inputs.getChild (channel);
        if (! input.hasType (ids.Input))
            continue;

        const auto label = Verb::getSlotLabel (ModuleSlot::fromZeroBased (channel / 4)) + ":MIC"
                           + juce::String (channel % 4 + 1);

        if (input.hasProperty (ids.MicGain) && library->QEL_hasInputGainControl (channel) != 0)
        {
            int gain = 0;
            if (auto check = readWholeNumber (input[ids.MicGain], ids.MicGain, { false, &MicVerb::gainLimits() }, gain);
                check.failed())
                return check;

            auto result = MicVerb::setGain (library, channel, gain, label);
            if (result.failed())
                return result;
        }

        if (input.hasProperty (ids.ConstantCurrent) && library->QEL_hasConstantCurrentControl (channel) != 0)
        {
            int state = 0;
            if (auto check = readWholeNumber (input[ids.ConstantCurrent], ids.ConstantCurrent, onOff, state); check.failed())
                return check;

            auto result = MicVerb::setConstantCurrent (library, channel, state, label);
            if (result.failed())
                return result;
        }
    }

    return juce::Result::ok();
}

juce::Result SessionFile::applyModule (int slot, const juce::ValueTree& module)
{
    const auto& ids = SessionIdentifiers::get();

    if (module.hasType (ids.TDM))
        return applyTModule (slot, module);

    if (module.hasType (ids.ComboModule))
        return applyComboModule (slot, module);

    if (module.hasType (ids.HeadphoneModule))
        return applyHeadphoneModule (slot, module);

    return juce::Result::ok();
}

juce::Result SessionFile::applyTModule (int slot, const juce::ValueTree& module)
{
    if (library->QEL_hasTModule (slot) == 0)
        return juce::Result::fail ("This QEL does not have a T module in slot " + juce::String (slot + 1));

    const auto& ids = SessionIdentifiers::get();
    const bool clockSink = (bool) module.getChildWithName (ids.ControlRegister)[ids.CLOCK_SINK];

    for (auto& row : tModuleParameterTable())
    {
        const auto element = module.getChildWithName (row.element);
        if (! element.isValid() || ! element.hasProperty (row.property))
            continue;

        if ((row.condition == ClockCondition::sink && ! clockSink)
            || (row.condition == ClockCondition::source && clockSink))
            continue;

        int value = 0;
        if (auto check = readWholeNumber (element[row.property], row.property, row.rule, value); check.failed())
            return check;

        if (library->QEL_setModuleIntParameter (slot, row.parameter, value) != 0)
            return juce::Result::fail ("Unable to set " + row.property.toString());

        Console::printLine ("Set QEL-T " + row.property.toString() + " to " + juce::String (value));
    }

    return juce::Result::ok();
}

juce::Result SessionFile::applyComboModule (int slot, const juce::ValueTree& module)
{
    if (library->QEL_hasComboModule (slot) == 0)
        return juce::Result::fail ("This QEL does not have a C module in slot " + juce::String (slot + 1));

    // The rows in the file, each with the whole number it holds (void when it holds none), put in
    // the order their writes are to reach the module; a bad value is refused when its turn comes.
    std::vector<CRow> rows;
    std::vector<ComboVerb::Setting> settings;
    for (auto& row : cModuleParameterTable())
    {
        if (! module.hasProperty (row.property))
            continue;

        int number = 0;
        const bool isWhole = ! row.isDouble && readWholeNumber (module[row.property], row.property, row.rule, number).wasOk();
        rows.push_back (row);
        settings.push_back ({ &row.property, isWhole ? juce::var (number) : juce::var() });
    }

    // A threshold that is not a finite number never reaches the module; the unit keeps the nearest
    // step, which the confirmation shows.
    const auto readAmperes = [] (const juce::var& value, double& amperes) {
        const auto text = value.toString().trim();
        amperes = text.getDoubleValue();
        return text.isNotEmpty() && text.containsOnly ("0123456789.eE+-") && std::isfinite (amperes);
    };

    const auto& ids = SessionIdentifiers::get();
    double threshold = 0.0;
    const bool carriesThreshold = module.hasProperty (ids.OVER_CURRENT_THRESHOLD_AMPERES)
                                  && readAmperes (module[ids.OVER_CURRENT_THRESHOLD_AMPERES], threshold);

    for (auto position : ComboVerb::orderOfWrites (settings))
    {
        const auto& row = rows[position];
        const auto value = module[row.property];
        juce::String received;

        if (row.isDouble)
        {
            double amperes = 0.0;
            if (! readAmperes (value, amperes))
                return juce::Result::fail ("Invalid value for " + row.property.toString() + ": " + value.toString());

            double stored = 0.0;
            if (library->QEL_setModuleDoubleParameter (slot, row.parameter, amperes) != 0
                || library->QEL_getModuleDoubleParameter (slot, row.parameter, &stored) != 0)
                return juce::Result::fail ("Unable to set " + row.property.toString());

            received = juce::var (stored).toString();
        }
        else
        {
            int number = 0;
            if (auto check = readWholeNumber (value, row.property, row.rule, number); check.failed())
                return check;

            // The file's threshold is carried through a range change, which keeps the steps.
            const bool keepThreshold = row.parameter == QEL_COMBO_DC_CURRENT_RANGE && carriesThreshold;
            if ((keepThreshold && ComboVerb::keepThresholdThroughRangeChange (*library, slot, number, threshold) != 0)
                || library->QEL_setModuleIntParameter (slot, row.parameter, number) != 0)
                return juce::Result::fail ("Unable to set " + row.property.toString());

            received = juce::String (number);
        }

        Console::printLine ("Set QEL-C " + row.property.toString() + " to " + received);
    }

    return juce::Result::ok();
}

juce::Result SessionFile::applyHeadphoneModule (int slot, const juce::ValueTree& module)
{
    if (library->QEL_getModuleType (slot) != QEL_MODULE_H)
        return juce::Result::fail ("This QEL does not have an H module in slot " + juce::String (slot + 1));

    const auto& ids = SessionIdentifiers::get();
    if (! module.hasProperty (ids.HeadphoneImpedanceSelect))
        return juce::Result::ok();

    int value = 0;
    if (auto check = readWholeNumber (module[ids.HeadphoneImpedanceSelect], ids.HeadphoneImpedanceSelect, anyNumber, value);
        check.failed())
        return check;

    if (library->QEL_setModuleIntParameter (slot, QEL_HEADPHONE_MONITOR_SELECT, value) != 0)
        return juce::Result::fail ("Unable to set headphone impedance channel");

    Console::printLine ("Set QEL-H headphone impedance selector to " + juce::String (value));
    return juce::Result::ok();
}
