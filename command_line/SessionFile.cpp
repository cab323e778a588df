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
#include <optional>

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

// The numbers a register field or a command takes, for the values no command-line option checks.
const Verb::Option::Limits auxLimits { 0, 255, {}, "Invalid value for AUX_OUTPUT: " };
const Verb::Option::Limits rangeLimits { 0, 3, {}, "Invalid value for DC_CURRENT_RANGE: " };
const Verb::Option::Limits wordLimits { 0, -1, { 24, 32 }, "Invalid bits per word: " };
const Verb::Option::Limits widthLimits { 0, 255, {}, "Invalid value for WIDTH: " };
const Verb::Option::Limits positionLimits { 0, 255, {}, "Invalid value for POSITION: " };
const Verb::Option::Limits clockLimits { QEL_CLOCK_SOURCE_INTERNAL, QEL_CLOCK_SOURCE_TDM_SLOT1, {}, "Invalid value for ClockSource: " };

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
        { ids.BitsPerWord, control, QEL_TDM_BITS_PER_WORD, ClockCondition::always, { false, &wordLimits } },
        { ids.LogicLevelToggle, control, QEL_TDM_LOGIC_LEVEL_TOGGLE, ClockCondition::always, onOff },
        { ids.BitsPerFrame, control, QEL_TDM_BITS_PER_FRAME, ClockCondition::always, { false, &TDMVerb::frameLimits() } },
        { ids.WIDTH, fsync, QEL_TDM_FSYNC_WIDTH, ClockCondition::always, { false, &widthLimits } },
        { ids.POSITION, fsync, QEL_TDM_FSYNC_POSITION, ClockCondition::always, { false, &positionLimits } },
    };
}

// QEL-C properties in order: the range before the threshold, the voltage before the switch. A load
// writes them in this order, except that a supply switches off first and on last (orderOfWrites).
std::vector<CRow> cModuleParameterTable()
{
    const auto& ids = SessionIdentifiers::get();

    return {
        { ids.AUX_OUTPUT, QEL_COMBO_AUX_OUTPUT, false, { false, &auxLimits } },
        { ids.DC5V_POWER_ENABLED, QEL_COMBO_DC5V_POWER_ENABLED, false, onOff },
        { ids.DC_CURRENT_RANGE, QEL_COMBO_DC_CURRENT_RANGE, false, { false, &rangeLimits } },
        { ids.OVER_CURRENT_THRESHOLD_AMPERES, QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES, true, anyNumber },
        { ids.TARGET_MILLIVOLTS, QEL_COMBO_TARGET_MILLIVOLTS, false, { false, &ComboVerb::voltageLimits() } },
        { ids.VARIABLE_DC_POWER_ENABLED, QEL_COMBO_VARIABLE_DC_POWER_ENABLED, false, onOff },
    };
}

/** A threshold in amperes: a finite number, not negative. */
juce::Result readAmperes (const juce::var& value, const juce::Identifier& property, double& amperes)
{
    const auto text = value.toString().trim();
    amperes = text.getDoubleValue();

    if (text.isEmpty() || ! text.containsOnly ("0123456789.eE+-") || ! std::isfinite (amperes) || amperes < 0.0)
        return juce::Result::fail ("Invalid value for " + property.toString() + ": " + value.toString());

    return juce::Result::ok();
}

juce::String slotLabel (int slot) { return Verb::getSlotLabel (ModuleSlot::fromZeroBased (slot)); }
}

// What a load writes, worked out and checked from the whole file before the first write.
struct SessionFile::LoadPlan
{
    struct Input
    {
        int channel = 0;
        juce::String label;
        std::optional<int> gain, constantCurrent;
    };

    struct Write
    {
        const juce::Identifier* property = nullptr;
        int parameter = 0;
        bool isDouble = false;
        int number = 0;
        double amperes = 0.0;
    };

    struct Module
    {
        enum class Kind
        {
            tdm,
            combo,
            headphone,
            leftOut
        };

        Module (Kind k, int s) : kind (k), slot (s) {}

        Kind kind;
        int slot;
        std::vector<Write> writes;       // in the order they reach the module
        std::optional<double> threshold; // a QEL-C threshold, carried through its range change
    };

    std::vector<Input> inputs;
    std::vector<Module> modules;
    std::optional<int> clockSource;
};

SessionFile::SessionFile (const juce::File& target, Library::Ptr lib)
    : file (target), library (std::move (lib))
{
}

juce::Result SessionFile::save()
{
    juce::ValueTree session;
    juce::StringArray leftOut;
    auto result = readSession (session, leftOut);
    if (result.failed())
        return result;

    const auto xml = session.createXml();
    const auto text = xml != nullptr ? xml->toString() : juce::String();

    if (xml == nullptr || TextFileReplacer::replaceWithText (file, text, TextFileReplacer::PipeReader::mayBeWaitedFor).failed())
        return juce::Result::fail ("Unable to write '" + file.getFullPathName() + "'");

    Console::printLine ("Wrote QEL configuration to '" + file.getFullPathName() + "'");
    for (auto& line : leftOut)
        Console::printLine (line);

    return juce::Result::ok();
}

juce::Result SessionFile::readSession (juce::ValueTree& session, juce::StringArray& leftOut)
{
    const auto& ids = SessionIdentifiers::get();
    session = juce::ValueTree (ids.ZelkQELSession);

    auto result = readInputs (session);
    if (result.failed())
        return result;

    juce::ValueTree modules (ids.Modules);
    session.appendChild (modules, nullptr);

    for (int slot = QEL_SLOT_CENTER; slot <= QEL_SLOT_OUTER; ++slot)
        readModule (slot, modules, leftOut);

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

void SessionFile::readModule (int slot, juce::ValueTree& modules, juce::StringArray& leftOut)
{
    juce::ValueTree module;
    juce::String kind, whyLeftOut;
    auto result = readModuleSettings (slot, module, kind, whyLeftOut);

    // What a load would refuse is no setting the module meant.
    LoadPlan check;
    if (result.wasOk() && whyLeftOut.isEmpty())
        result = checkModule (slot, module, check);

    if (result.failed())
        whyLeftOut = "could not be read (" + result.getErrorMessage() + ")";

    if (whyLeftOut.isEmpty())
    {
        modules.appendChild (module, nullptr);
        return;
    }

    // An empty "Module" keeps the slot's place and holds nothing that a load would write.
    modules.appendChild (juce::ValueTree (SessionIdentifiers::get().Module), nullptr);
    leftOut.add ("Left out " + slotLabel (slot) + ": the " + kind + " module " + whyLeftOut);
}

juce::Result SessionFile::readModuleSettings (int slot, juce::ValueTree& module, juce::String& kind, juce::String& whyLeftOut)
{
    const auto& ids = SessionIdentifiers::get();
    constexpr int noFirmware = 0xFFFF; // what a module's version register answers without firmware

    if (library->QEL_hasTModule (slot) != 0)
    {
        kind = "QEL-T";
        module = juce::ValueTree (ids.TDM);

        // Until it is ready, and without firmware, the module answers every register with all ones.
        int version = 0;
        if (library->QEL_getModuleIntParameter (slot, QEL_TDM_VERSION, &version) != 0)
            return juce::Result::fail ("Unable to read its version");
        if (version == noFirmware)
        {
            whyLeftOut = "is not ready (or has no firmware)";
            return juce::Result::ok();
        }

        int clockSink = 0;
        if (library->QEL_getModuleIntParameter (slot, QEL_TDM_CLOCK_SINK, &clockSink) != 0)
            return juce::Result::fail ("Unable to read clock sync status");

        for (auto& row : tModuleParameterTable())
        {
            int value = 0;
            if (library->QEL_getModuleIntParameter (slot, row.parameter, &value) != 0)
                return juce::Result::fail ("Unable to read " + row.property.toString());

            auto element = module.getOrCreateChildWithName (row.element, nullptr);
            element.setProperty (row.property, value, nullptr);
        }

        return juce::Result::ok();
    }

    if (library->QEL_hasComboModule (slot) != 0)
    {
        kind = "QEL-C";
        module = juce::ValueTree (ids.ComboModule);

        int version = 0;
        if (library->QEL_getModuleIntParameter (slot, QEL_COMBO_FIRMWARE_VERSION, &version) != 0)
            return juce::Result::fail ("Unable to read its version");
        if (version == noFirmware)
        {
            whyLeftOut = "has no firmware";
            return juce::Result::ok();
        }

        for (auto& row : cModuleParameterTable())
        {
            int intValue = 0;
            double doubleValue = 0.0;
            const auto code = row.isDouble
                                  ? library->QEL_getModuleDoubleParameter (slot, row.parameter, &doubleValue)
                                  : library->QEL_getModuleIntParameter (slot, row.parameter, &intValue);

            if (code != 0)
                return juce::Result::fail ("Unable to read " + row.property.toString());

            module.setProperty (row.property, row.isDouble ? juce::var (doubleValue) : juce::var (intValue), nullptr);
        }

        return juce::Result::ok();
    }

    if (library->QEL_getModuleType (slot) == QEL_MODULE_H)
    {
        kind = "QEL-H";
        module = juce::ValueTree (ids.HeadphoneModule);

        int select = 0;
        if (library->QEL_getModuleIntParameter (slot, QEL_HEADPHONE_MONITOR_SELECT, &select) != 0)
            return juce::Result::fail ("Unable to read headphone impedance selector");

        module.setProperty (ids.HeadphoneImpedanceSelect, select, nullptr);
        return juce::Result::ok();
    }

    module = juce::ValueTree (ids.AnalogModule);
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

    // Every value is checked before the first write: a file that cannot be used leaves the unit
    // as it is. The outputs carry nothing that this program applies.
    LoadPlan plan;

    if (auto inputs = session.getChildWithName (ids.Inputs); inputs.isValid())
        if (auto result = checkInputs (inputs, plan); result.failed())
            return result;

    if (auto modules = session.getChildWithName (ids.Modules); modules.isValid())
        for (int slot = 0; slot < modules.getNumChildren(); ++slot)
            if (auto result = checkModule (slot, modules.getChild (slot), plan); result.failed())
                return result;

    if (session.hasProperty (ids.ClockSource))
    {
        int clockSource = 0;
        if (auto check = readWholeNumber (session[ids.ClockSource], ids.ClockSource, { false, &clockLimits }, clockSource);
            check.failed())
            return check;

        plan.clockSource = clockSource;
    }

    return apply (plan);
}

juce::Result SessionFile::checkInputs (const juce::ValueTree& inputs, LoadPlan& plan)
{
    const auto& ids = SessionIdentifiers::get();

    for (int channel = 0; channel < inputs.getNumChildren(); ++channel)
    {
        const auto input = inputs.getChild (channel);
        if (! input.hasType (ids.Input))
            continue;

        LoadPlan::Input planned;
        planned.channel = channel;
        planned.label = slotLabel (channel / 4) + ":MIC" + juce::String (channel % 4 + 1);

        if (input.hasProperty (ids.MicGain) && library->QEL_hasInputGainControl (channel) != 0)
        {
            int gain = 0;
            if (auto check = readWholeNumber (input[ids.MicGain], ids.MicGain, { false, &MicVerb::gainLimits() }, gain);
                check.failed())
                return check;

            planned.gain = gain;
        }

        if (input.hasProperty (ids.ConstantCurrent) && library->QEL_hasConstantCurrentControl (channel) != 0)
        {
            int state = 0;
            if (auto check = readWholeNumber (input[ids.ConstantCurrent], ids.ConstantCurrent, onOff, state); check.failed())
                return check;

            planned.constantCurrent = state;
        }

        plan.inputs.push_back (std::move (planned));
    }

    return juce::Result::ok();
}

juce::Result SessionFile::checkModule (int slot, const juce::ValueTree& module, LoadPlan& plan)
{
    const auto& ids = SessionIdentifiers::get();

    if (module.hasType (ids.TDM))
        return checkTModule (slot, module, plan);

    if (module.hasType (ids.ComboModule))
        return checkComboModule (slot, module, plan);

    if (module.hasType (ids.HeadphoneModule))
        return checkHeadphoneModule (slot, module, plan);

    // A module whose settings were left out when the file was saved: its slot is left as it is,
    // and the load says so when the slot holds a module with settings.
    if (module.hasType (ids.Module)
        && (library->QEL_hasTModule (slot) != 0 || library->QEL_hasComboModule (slot) != 0
            || library->QEL_getModuleType (slot) == QEL_MODULE_H))
        plan.modules.push_back ({ LoadPlan::Module::Kind::leftOut, slot });

    return juce::Result::ok();
}

juce::Result SessionFile::checkTModule (int slot, const juce::ValueTree& module, LoadPlan& plan)
{
    if (library->QEL_hasTModule (slot) == 0)
        return juce::Result::fail ("This QEL does not have a T module in slot " + juce::String (slot + 1));

    const auto& ids = SessionIdentifiers::get();
    LoadPlan::Module planned { LoadPlan::Module::Kind::tdm, slot };

    // The file's clock mode: clock sink when its CLOCK_SINK is on.
    bool clockSink = false;
    if (const auto control = module.getChildWithName (ids.ControlRegister); control.hasProperty (ids.CLOCK_SINK))
    {
        int mode = 0;
        if (auto check = readWholeNumber (control[ids.CLOCK_SINK], ids.CLOCK_SINK, onOff, mode); check.failed())
            return check;
        clockSink = mode != 0;
    }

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

        planned.writes.push_back ({ &row.property, row.parameter, false, value });
    }

    plan.modules.push_back (std::move (planned));
    return juce::Result::ok();
}

juce::Result SessionFile::checkComboModule (int slot, const juce::ValueTree& module, LoadPlan& plan)
{
    if (library->QEL_hasComboModule (slot) == 0)
        return juce::Result::fail ("This QEL does not have a C module in slot " + juce::String (slot + 1));

    // The rows in the file, each with the value it holds, put in the order their writes are to
    // reach the module.
    LoadPlan::Module planned { LoadPlan::Module::Kind::combo, slot };
    std::vector<LoadPlan::Write> writes;
    std::vector<ComboVerb::Setting> settings;

    for (auto& row : cModuleParameterTable())
    {
        if (! module.hasProperty (row.property))
            continue;

        LoadPlan::Write write { &row.property, row.parameter, row.isDouble };
        const auto check = row.isDouble ? readAmperes (module[row.property], row.property, write.amperes)
                                        : readWholeNumber (module[row.property], row.property, row.rule, write.number);
        if (check.failed())
            return check;

        if (row.isDouble)
            planned.threshold = write.amperes;

        writes.push_back (write);
        settings.push_back ({ &row.property, row.isDouble ? juce::var (write.amperes) : juce::var (write.number) });
    }

    for (auto position : ComboVerb::orderOfWrites (settings))
        planned.writes.push_back (writes[position]);

    plan.modules.push_back (std::move (planned));
    return juce::Result::ok();
}

juce::Result SessionFile::checkHeadphoneModule (int slot, const juce::ValueTree& module, LoadPlan& plan)
{
    if (library->QEL_getModuleType (slot) != QEL_MODULE_H)
        return juce::Result::fail ("This QEL does not have an H module in slot " + juce::String (slot + 1));

    const auto& ids = SessionIdentifiers::get();
    LoadPlan::Module planned { LoadPlan::Module::Kind::headphone, slot };

    if (module.hasProperty (ids.HeadphoneImpedanceSelect))
    {
        int value = 0;
        if (auto check = readWholeNumber (module[ids.HeadphoneImpedanceSelect], ids.HeadphoneImpedanceSelect, anyNumber, value);
            check.failed())
            return check;

        planned.writes.push_back ({ &ids.HeadphoneImpedanceSelect, QEL_HEADPHONE_MONITOR_SELECT, false, value });
    }

    plan.modules.push_back (std::move (planned));
    return juce::Result::ok();
}

juce::Result SessionFile::apply (const LoadPlan& plan)
{
    for (auto& input : plan.inputs)
    {
        if (input.gain.has_value())
            if (auto result = MicVerb::setGain (library, input.channel, *input.gain, input.label); result.failed())
                return result;

        if (input.constantCurrent.has_value())
            if (auto result = MicVerb::setConstantCurrent (library, input.channel, *input.constantCurrent, input.label);
                result.failed())
                return result;
    }

    using Kind = LoadPlan::Module::Kind;

    for (auto& module : plan.modules)
    {
        const auto slot = module.slot;

        if (module.kind == Kind::leftOut)
        {
            Console::printLine ("Left " + slotLabel (slot) + " as it is: the file holds no settings for its module");
            continue;
        }

        // A range changed for the file's threshold, with its confirmation, until that threshold is
        // written too; a failure before then puts the range and threshold back as they were.
        std::optional<ComboVerb::RangeChange> carried;
        juce::String carriedLine;
        const auto failComboWrite = [&] (const juce::String& failure) {
            if (! carried.has_value())
                return juce::Result::fail (failure);

            ComboVerb::putBack (*library, slot, *carried);
            return juce::Result::fail (carried->describeFailure (failure));
        };

        for (auto& write : module.writes)
        {
            const auto name = write.property->toString();

            if (module.kind == Kind::headphone)
            {
                if (library->QEL_setModuleIntParameter (slot, write.parameter, write.number) != 0)
                    return juce::Result::fail ("Unable to set headphone impedance channel");

                Console::printLine ("Set QEL-H headphone impedance selector to " + juce::String (write.number));
            }
            else if (module.kind == Kind::tdm)
            {
                if (library->QEL_setModuleIntParameter (slot, write.parameter, write.number) != 0)
                    return juce::Result::fail ("Unable to set " + name);

                Console::printLine ("Set QEL-T " + name + " to " + juce::String (write.number));
            }
            else if (write.isDouble)
            {
                // The unit keeps the nearest step, which the confirmation shows.
                double stored = 0.0;
                if (library->QEL_setModuleDoubleParameter (slot, write.parameter, write.amperes) != 0
                    || library->QEL_getModuleDoubleParameter (slot, write.parameter, &stored) != 0)
                    return failComboWrite ("Unable to set " + name);

                if (carried.has_value())
                {
                    carried.reset();
                    Console::printLine (carriedLine);
                }

                Console::printLine ("Set QEL-C " + name + " to " + juce::var (stored).toString());
            }
            else if (write.parameter == QEL_COMBO_DC_CURRENT_RANGE)
            {
                // The file's threshold, or else the module's own, is carried through the range change.
                const auto change = ComboVerb::changeRange (*library, slot, write.number, module.threshold);
                if (change.code != 0)
                    return juce::Result::fail (change.describeFailure ("Unable to set " + name));

                const auto line = "Set QEL-C " + name + " to " + juce::String (write.number);
                if (module.threshold.has_value())
                {
                    carried = change;
                    carriedLine = line;
                    continue;
                }

                Console::printLine (line);

                if (change.changedThreshold >= 0.0)
                    Console::printLine ("Set QEL-C " + SessionIdentifiers::get().OVER_CURRENT_THRESHOLD_AMPERES.toString()
                                        + " to " + juce::var (change.changedThreshold).toString());
            }
            else
            {
                if (library->QEL_setModuleIntParameter (slot, write.parameter, write.number) != 0)
                    return failComboWrite ("Unable to set " + name);

                Console::printLine ("Set QEL-C " + name + " to " + juce::String (write.number));
            }
        }
    }

    if (plan.clockSource.has_value())
        return DeviceVerb::setClockSource (library, *plan.clockSource);

    return juce::Result::ok();
}
