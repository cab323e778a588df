/*
 * Saves a unit's configuration to an XML session file and loads one back into the unit, through
 * the interface library. A save reads the inputs, every module slot and the clock source into a
 * ValueTree. It checks each module's values with the same rules a load uses, and for a slot it
 * cannot take from the unit it keeps the replaced file's element or writes an empty one. A load
 * parses the file and builds a LoadPlan, checking every input, module and clock value and each
 * module's answers before the first write. apply then walks that plan: inputs, then modules in the
 * file's child order, then the clock source. The T and C parameter tables give save and load one
 * shared order and one rule per property; T writes go through TModuleWrites and C writes through
 * ComboWrites.
 */
#include "SessionFile.h"

#include "ComboVerb.h"
#include "ComboWrites.h"
#include "Console.h"
#include "DeviceVerb.h"
#include "InterruptDeferral.h"
#include "MicVerb.h"
#include "ModuleAnswers.h"
#include "SafeXmlReader.h"
#include "SessionIdentifiers.h"
#include "TDMVerb.h"
#include "TModuleWrites.h"
#include "TextFileReplacer.h"

#include <cmath>
#include <cstdlib>
#include <limits>
#include <optional>

namespace
{
// Which clock mode a QEL-T row belongs to; checkTModule skips a row whose mode is not the one the
// file's CLOCK_SINK selects.
enum class ClockCondition
{
    // Written whatever the clock mode.
    always,
    // Written only when the file's CLOCK_SINK is on.
    sink,
    // Written only when CLOCK_SINK is off, or when the file has no CLOCK_SINK at all, since
    // clockSink then stays false.
    source
};

// How a session value is checked before it is written: any whole number, an on/off value (any
// number but 0 is on, and 1 is what the unit gets), or the numbers a command-line option takes.
struct ValueRule
{
    // When set, any accepted number is folded to 1 or 0 before the limits are checked, so 5
    // becomes 1.
    bool onOff = false;
    // Null means no range check; when set, it points at a static Limits that lives for the whole
    // program.
    const Verb::Option::Limits* limits = nullptr;
};

// No limits and no folding: any whole number that fits in 32 bits is taken.
const ValueRule anyNumber {};
const ValueRule onOff { true };

// The numbers a register field or a command takes, for the values no command-line option checks.
const Verb::Option::Limits auxLimits { 0, 255, {}, "Invalid value for AUX_OUTPUT: " };
const Verb::Option::Limits rangeLimits { 0, 3, {}, "Invalid value for DC_CURRENT_RANGE: " };
const Verb::Option::Limits wordLimits { 0, -1, { 24, 32 }, "Invalid bits per word: " };
const Verb::Option::Limits widthLimits { 0, 255, {}, "Invalid value for WIDTH: " };
const Verb::Option::Limits positionLimits { 0, 255, {}, "Invalid value for POSITION: " };
// Bounded by the library's own clock-source constants; load checks the session's ClockSource
// against it before anything is written.
const Verb::Option::Limits clockLimits { QEL_CLOCK_SOURCE_INTERNAL, QEL_CLOCK_SOURCE_TDM_SLOT1, {}, "Invalid value for ClockSource: " };

// One QEL-T setting: the session property, the register element it is stored under, the library
// parameter and when a load writes it.
struct TRow
{
    // A reference into SessionIdentifiers::get(), so the address taken for a PlannedWrite stays
    // valid after the table vector is gone.
    const juce::Identifier& property;
    // The child element of the module (control or fsync register) that holds the property in the
    // file.
    const juce::Identifier& element;
    int parameter;
    ClockCondition condition;
    ValueRule rule;
};

// One QEL-C setting; unlike a T row, it is stored as a property of the module element itself.
struct CRow
{
    const juce::Identifier& property;
    int parameter;
    // Marks the threshold row, which is read as a double and checked by readAmperes rather than by
    // its rule.
    bool isDouble;
    ValueRule rule;
};

/** A value read as a whole number (blanks, an optional sign and digits, within 32 bits) and
    checked by its rule; the number to write goes into number. */
juce::Result readWholeNumber (const juce::var& value, const juce::Identifier& property, const ValueRule& rule,
                              int& number)
{
    // Example: " +42 " trims to "+42", digits is "42", and number becomes 42.
    const auto text = value.toString().trim();
    // A lone sign leaves digits empty and is refused by the next test.
    const auto digits = text.startsWithChar ('-') || text.startsWithChar ('+') ? text.substring (1) : text;

    // Decimals, exponents and inner blanks fail containsOnly. The ten-digit cap keeps
    // getLargeIntValue within 64 bits, and the magnitude test then refuses a ten-digit value such
    // as 3000000000 that does not fit an int.
    if (digits.isEmpty() || ! digits.containsOnly ("0123456789") || digits.length() > 10
        || std::abs (text.getLargeIntValue()) > std::numeric_limits<int>::max())
        return juce::Result::fail ("Invalid value for " + property.toString() + ": " + value.toString());

    // Safe to narrow: the test above has already bounded the magnitude.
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
    // Every row refers to members of this shared identifier set, not to copies.
    const auto& ids = SessionIdentifiers::get();
    const auto& control = ids.ControlRegister;
    const auto& fsync = ids.FsyncFormatRegister;

    // Shift enable and shift bits each appear twice on one parameter: the output row is written
    // for a clock sink and the input row for a source. Phase delay pairs the other way round. A
    // save reads every row, so both names of a pair hold the same value. In a load with CLOCK_SINK
    // on, only OutputShiftEnabled, OutputShiftBits and InputPhaseDelay of those six rows are
    // written.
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
// writes them in this order, except that a supply switches off first and on last (ComboWrites).
std::vector<CRow> cModuleParameterTable()
{
    const auto& ids = SessionIdentifiers::get();

    // The threshold row is the only one marked as a double; every other row is an int parameter.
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
    // Example: "1e3" passes and gives 1000, while "-1" passes the character test but is refused as
    // negative.
    const auto text = value.toString().trim();
    amperes = text.getDoubleValue();

    // The character test refuses words such as "inf" or "nan" before the finite test is even
    // needed.
    if (text.isEmpty() || ! text.containsOnly ("0123456789.eE+-") || ! std::isfinite (amperes) || amperes < 0.0)
        return juce::Result::fail ("Invalid value for " + property.toString() + ": " + value.toString());

    return juce::Result::ok();
}

// Slots here are zero-based numbers, as the library and the file's child order use them.
juce::String slotLabel (int slot) { return Verb::getSlotLabel (ModuleSlot::fromZeroBased (slot)); }
}

// One write of a load: a module setting with the value the file holds for it.
struct PlannedWrite
{
    // Points into SessionIdentifiers::get(); used for messages and for the ComboWrites step id.
    const juce::Identifier* property = nullptr;
    int parameter = 0;
    bool isDouble = false;
    // The value used for an int write, already folded and range-checked.
    int number = 0;
    // The value used only when isDouble is set (the QEL-C threshold).
    double amperes = 0.0;
};

// What a load does to one module slot.
struct SessionFile::PlannedModule
{
    enum class Kind
    {
        tdm,
        combo,
        headphone,
        // Its writes may still be listed from the file, but apply never sends them.
        leftAsItIs // nothing is written; the line says why
    };

    // Kind and slot only: writes and whyLeft are filled in after construction.
    PlannedModule (Kind k, int s) : kind (k), slot (s) {}

    Kind kind;
    // Zero-based, as the file's child index gives it.
    int slot;
    std::vector<PlannedWrite> writes; // in the file's table order
    // Printed by apply for a leftAsItIs module; empty for the others.
    juce::String whyLeft;
};

// What a load writes, worked out and checked from the whole file before the first write.
struct SessionFile::LoadPlan
{
    struct Input
    {
        // The child index in the file's Inputs element, which is also the library channel.
        int channel = 0;
        juce::String label;
        // An empty optional means the file held no such value, or the channel has no such control;
        // nothing is written for it.
        std::optional<int> gain, constantCurrent;
    };

    std::vector<Input> inputs;
    // In the file's child order, which is also the order apply writes them.
    std::vector<PlannedModule> modules;
    // Absent when the file holds no ClockSource; the unit's clock is then left unchanged.
    std::optional<int> clockSource;
};

SessionFile::SessionFile (const juce::File& target, Library::Ptr lib)
    : file (target), library (std::move (lib))
{
}

// Nothing is written to the file unless the whole read succeeds, so a failed read leaves the old
// file in place.
juce::Result SessionFile::save()
{
    juce::ValueTree session;
    juce::StringArray notes;
    auto result = readSession (session, notes);
    if (result.failed())
        return result;

    const auto xml = session.createXml();
    // A null xml yields empty text, and the test below refuses it before any replacement.
    const auto text = xml != nullptr ? xml->toString() : juce::String();

    if (xml == nullptr || TextFileReplacer::replaceWithText (file, text, TextFileReplacer::PipeReader::mayBeWaitedFor).failed())
        return juce::Result::fail ("Unable to write '" + file.getFullPathName() + "'");

    Console::printLine ("Wrote QEL configuration to '" + file.getFullPathName() + "'");
    // Notes are printed only after the confirmation, and only when the file was written.
    for (auto& line : notes)
        Console::printLine (line);

    return juce::Result::ok();
}

juce::Result SessionFile::readSession (juce::ValueTree& session, juce::StringArray& notes)
{
    const auto& ids = SessionIdentifiers::get();
    // The tree is rebuilt from scratch, so a session passed in with content loses it.
    session = juce::ValueTree (ids.ZelkQELSession);

    auto result = readInputs (session);
    if (result.failed())
        return result;

    juce::ValueTree modules (ids.Modules);
    session.appendChild (modules, nullptr);

    // Read before the loop, so every slot falls back to the same copy of the file being replaced.
    const auto replaced = readReplacedModules();
    // readModule appends exactly one child per slot, so a module's position in Modules follows
    // slot order, and load takes that position as the slot.
    for (int slot = QEL_SLOT_CENTER; slot <= QEL_SLOT_OUTER; ++slot)
        readModule (slot, modules, replaced, notes);

    int clockSource = 0;
    // Unlike a module, a failed clock read fails the whole save, after inputs and modules have
    // been read.
    if (library->QEL_getDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE, &clockSource) != 0)
        return juce::Result::fail ("Unable to read clock source");

    session.setProperty (ids.ClockSource, clockSource, nullptr);
    return juce::Result::ok();
}

juce::ValueTree SessionFile::readReplacedModules() const
{
    // The file being replaced is read like any file a user can be handed; one that is no session
    // holds nothing to keep.
    juce::String why;
    const auto xml = SafeXmlReader::readFile (file, why);
    // Returning an invalid tree is enough: getChild on it yields invalid trees, so readModule
    // finds nothing to keep.
    if (xml == nullptr || ! xml->hasTagName (SessionIdentifiers::get().ZelkQELSession.toString()))
        return {};

    return juce::ValueTree::fromXml (*xml).getChildWithName (SessionIdentifiers::get().Modules);
}

juce::Result SessionFile::readInputs (juce::ValueTree& session)
{
    const auto& ids = SessionIdentifiers::get();

    juce::ValueTree inputs (ids.Inputs);
    session.appendChild (inputs, nullptr);

    // jmax guards against a negative count from the library, which would otherwise be a bound no
    // loop passes.
    const auto numInputs = juce::jmax (0, library->QEL_getNumInputChannels());
    for (int channel = 0; channel < numInputs; ++channel)
    {
        juce::ValueTree input (ids.Input);
        // Every channel gets an Input element, even with no controls, so a child's index stays its
        // channel number for a later load.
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
            // Stored as the library reports it; a load folds it to on or off.
            input.setProperty (ids.ConstantCurrent, state, nullptr);
        }
    }

    juce::ValueTree outputs (ids.Outputs);
    session.appendChild (outputs, nullptr);

    const auto numOutputs = juce::jmax (0, library->QEL_getNumOutputChannels());
    // Output elements carry no settings; they only record how many outputs the unit has.
    for (int channel = 0; channel < numOutputs; ++channel)
        outputs.appendChild (juce::ValueTree (ids.Output), nullptr);

    return juce::Result::ok();
}

void SessionFile::readModule (int slot, juce::ValueTree& modules, const juce::ValueTree& replaced, juce::StringArray& notes)
{
    // Asked first: a module that does not answer with its values is never read, and goes straight
    // to the fallbacks below.
    const auto answers = ModuleAnswers::of (*library, slot);
    auto why = answers.describe();

    if (answers.holdValues())
    {
        juce::ValueTree module;
        juce::String kind;
        // kind is set before the first read, so the message below can name the module type even
        // when a read fails.
        auto result = readModuleSettings (slot, module, kind);

        // What a load would refuse is no setting the module meant.
        LoadPlan check;
        if (result.wasOk())
            result = checkModule (slot, module, check, false);

        if (result.wasOk())
        {
            modules.appendChild (module, nullptr);
            return;
        }

        why = "the " + kind + " module could not be read (" + result.getErrorMessage() + ")";
    }

    // A module that could not be read now, or is not ready (a starting module answers as one
    // without firmware does), costs the replaced file none of the settings it holds for it.
    const auto stored = replaced.getChild (slot);
    // A stored element is kept only when it matches the module now in the slot: a saved TDM
    // element is dropped once the slot holds a QEL-C.
    if (stored.isValid() && stored.getType() == moduleElementType (slot))
    {
        modules.appendChild (stored.createCopy(), nullptr);
        notes.add ("Kept the settings the file held for " + slotLabel (slot) + ": " + why);
        return;
    }

    // An empty "Module" keeps the slot's place and holds nothing that a load would write.
    modules.appendChild (juce::ValueTree (SessionIdentifiers::get().Module), nullptr);
    notes.add ("Left out " + slotLabel (slot) + ": " + why);
}

juce::Identifier SessionFile::moduleElementType (int slot) const
{
    const auto& ids = SessionIdentifiers::get();

    // Tried in this order. An answer that none of the three tests accepts is taken as an analog
    // module, whose element holds no settings.
    if (library->QEL_hasTModule (slot) != 0)
        return ids.TDM;
    if (library->QEL_hasComboModule (slot) != 0)
        return ids.ComboModule;
    if (library->QEL_getModuleType (slot) == QEL_MODULE_H)
        return ids.HeadphoneModule;
    return ids.AnalogModule;
}

juce::Result SessionFile::readModuleSettings (int slot, juce::ValueTree& module, juce::String& kind)
{
    const auto& ids = SessionIdentifiers::get();
    // The element's type decides which branch below runs; an analog module gets none and stays
    // empty.
    module = juce::ValueTree (moduleElementType (slot));

    if (module.hasType (ids.TDM))
    {
        kind = "QEL-T";

        int clockSink = 0;
        // Read before the table, so a failure here gets its own message. The value is not kept,
        // since the table reads CLOCK_SINK again.
        if (library->QEL_getModuleIntParameter (slot, QEL_TDM_CLOCK_SINK, &clockSink) != 0)
            return juce::Result::fail ("Unable to read clock sync status");

        for (auto& row : tModuleParameterTable())
        {
            int value = 0;
            if (library->QEL_getModuleIntParameter (slot, row.parameter, &value) != 0)
                return juce::Result::fail ("Unable to read " + row.property.toString());

            // Groups the T rows under their register element, created on the first row that uses
            // it.
            auto element = module.getOrCreateChildWithName (row.element, nullptr);
            element.setProperty (row.property, value, nullptr);
        }
    }
    else if (module.hasType (ids.ComboModule))
    {
        kind = "QEL-C";

        for (auto& row : cModuleParameterTable())
        {
            int intValue = 0;
            double doubleValue = 0.0;
            const auto code = row.isDouble
                                  ? library->QEL_getModuleDoubleParameter (slot, row.parameter, &doubleValue)
                                  : library->QEL_getModuleIntParameter (slot, row.parameter, &intValue);

            if (code != 0)
                return juce::Result::fail ("Unable to read " + row.property.toString());

            // The threshold is stored as a double and every other row as an int, so readAmperes
            // and readWholeNumber see each value as it was read.
            module.setProperty (row.property, row.isDouble ? juce::var (doubleValue) : juce::var (intValue), nullptr);
        }
    }
    else if (module.hasType (ids.HeadphoneModule))
    {
        kind = "QEL-H";

        int select = 0;
        if (library->QEL_getModuleIntParameter (slot, QEL_HEADPHONE_MONITOR_SELECT, &select) != 0)
            return juce::Result::fail ("Unable to read headphone impedance selector");

        module.setProperty (ids.HeadphoneImpedanceSelect, select, nullptr);
    }

    return juce::Result::ok();
}

juce::Result SessionFile::load()
{
    const auto& ids = SessionIdentifiers::get();
    // One message for every way the file can fail to parse, built once and reused.
    const auto failure = juce::Result::fail ("Unable to read " + file.getFullPathName());

    // A session file can come from anyone: it is read only through the safe reader.
    juce::String why;
    auto xml = SafeXmlReader::readFile (file, why);
    if (xml == nullptr || ! xml->hasTagName (ids.ZelkQELSession.toString()))
        return failure;

    // The safe reader has already refused anything unparsable; this test refuses a tree that
    // fromXml cannot build.
    const auto session = juce::ValueTree::fromXml (*xml);
    if (! session.isValid())
        return failure;

    // Every value is checked before the first write: a file that cannot be used leaves the unit
    // as it is. The outputs carry nothing that this program applies.
    LoadPlan plan;

    // Inputs and Modules are optional: a file without them loads nothing for them.
    if (auto inputs = session.getChildWithName (ids.Inputs); inputs.isValid())
        if (auto result = checkInputs (inputs, plan); result.failed())
            return result;

    if (auto modules = session.getChildWithName (ids.Modules); modules.isValid())
        for (int slot = 0; slot < modules.getNumChildren(); ++slot)
            if (auto result = checkModule (slot, modules.getChild (slot), plan, true); result.failed())
                return result;

    if (session.hasProperty (ids.ClockSource))
    {
        int clockSource = 0;
        if (auto check = readWholeNumber (session[ids.ClockSource], ids.ClockSource, { false, &clockLimits }, clockSource);
            check.failed())
            return check;

        plan.clockSource = clockSource;
    }

    // Reached only when every value checked; apply is the first step that writes to the unit.
    return apply (plan);
}

juce::Result SessionFile::checkInputs (const juce::ValueTree& inputs, LoadPlan& plan)
{
    const auto& ids = SessionIdentifiers::get();

    for (int channel = 0; channel < inputs.getNumChildren(); ++channel)
    {
        const auto input = inputs.getChild (channel);
        // A child of another type is skipped but still takes its channel number, so the channels
        // after it are not shifted.
        if (! input.hasType (ids.Input))
            continue;

        LoadPlan::Input planned;
        planned.channel = channel;
        // Four inputs per slot. Example: channel 5 gives slot 1's label followed by ":MIC2".
        planned.label = slotLabel (channel / 4) + ":MIC" + juce::String (channel % 4 + 1);

        // A value for a control the channel lacks is ignored rather than refused.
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

juce::Result SessionFile::checkModule (int slot, const juce::ValueTree& module, LoadPlan& plan, bool againstUnit)
{
    const auto& ids = SessionIdentifiers::get();

    // A handler is chosen by element type. Any type not tested here, including AnalogModule, plans
    // nothing and passes.
    if (module.hasType (ids.TDM))
        return checkTModule (slot, module, plan, againstUnit);

    if (module.hasType (ids.ComboModule))
        return checkComboModule (slot, module, plan, againstUnit);

    if (module.hasType (ids.HeadphoneModule))
        return checkHeadphoneModule (slot, module, plan);

    // A module whose settings were left out when the file was saved: its slot is left as it is,
    // and the load says so when the slot holds a module with settings.
    if (module.hasType (ids.Module) && moduleElementType (slot) != ids.AnalogModule)
    {
        // An empty Module on a slot that holds an analog module plans nothing and prints nothing.
        plan.modules.push_back ({ PlannedModule::Kind::leftAsItIs, slot });
        plan.modules.back().whyLeft = "the file holds no settings for its module";
    }

    return juce::Result::ok();
}

juce::Result SessionFile::checkModuleAnswers (int slot, LoadPlan& plan)
{
    // A module that answers all ones takes no write: the rest of the file is loaded and its slot
    // is left as it is.
    const auto answers = ModuleAnswers::of (*library, slot);

    // A module whose answers cannot be read fails the whole load, before any write.
    if (answers.state == ModuleAnswers::State::unreadable)
        return juce::Result::fail (slotLabel (slot) + ": " + answers.describe());

    if (answers.holdValues())
        return juce::Result::ok();

    // Uses the module the caller has just pushed; its writes stay listed but apply skips them
    // because of the kind.
    plan.modules.back().kind = PlannedModule::Kind::leftAsItIs;
    plan.modules.back().whyLeft = answers.describe();
    return juce::Result::ok();
}

juce::Result SessionFile::checkTModule (int slot, const juce::ValueTree& module, LoadPlan& plan, bool againstUnit)
{
    // The message counts slots from 1, while slot itself is zero-based.
    if (library->QEL_hasTModule (slot) == 0)
        return juce::Result::fail ("This QEL does not have a T module in slot " + juce::String (slot + 1));

    const auto& ids = SessionIdentifiers::get();
    PlannedModule planned { PlannedModule::Kind::tdm, slot };

    // The file's clock mode: clock sink when its CLOCK_SINK is on.
    bool clockSink = false;
    // CLOCK_SINK is read before the table so every conditional row can be judged; without it the
    // source rows are written.
    if (const auto control = module.getChildWithName (ids.ControlRegister); control.hasProperty (ids.CLOCK_SINK))
    {
        int mode = 0;
        if (auto check = readWholeNumber (control[ids.CLOCK_SINK], ids.CLOCK_SINK, onOff, mode); check.failed())
            return check;
        // Already folded to 0 or 1 by the onOff rule; any non-zero file value means sink.
        clockSink = mode != 0;
    }

    for (auto& row : tModuleParameterTable())
    {
        const auto element = module.getChildWithName (row.element);
        // A property the file lacks is not written, so the module keeps its current value for it.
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
    // For a save's check, no answers test is made and no write is planned against the unit.
    return againstUnit ? checkModuleAnswers (slot, plan) : juce::Result::ok();
}

juce::Result SessionFile::checkComboModule (int slot, const juce::ValueTree& module, LoadPlan& plan, bool againstUnit)
{
    if (library->QEL_hasComboModule (slot) == 0)
        return juce::Result::fail ("This QEL does not have a C module in slot " + juce::String (slot + 1));

    const auto& ids = SessionIdentifiers::get();
    PlannedModule planned { PlannedModule::Kind::combo, slot };
    std::optional<int> range;
    // Kept as the values the file holds, so the range/threshold fit can be checked after the loop.
    std::optional<double> threshold;

    for (auto& row : cModuleParameterTable())
    {
        if (! module.hasProperty (row.property))
            continue;

        // Aggregate order: the value fields start at zero and the read below fills the one that is
        // used.
        PlannedWrite write { &row.property, row.parameter, row.isDouble };
        const auto check = row.isDouble ? readAmperes (module[row.property], row.property, write.amperes)
                                        : readWholeNumber (module[row.property], row.property, row.rule, write.number);
        if (check.failed())
            return check;

        if (row.isDouble)
            threshold = write.amperes;
        else if (row.property == ids.DC_CURRENT_RANGE)
            range = write.number;

        planned.writes.push_back (write);
    }

    // The threshold must fit the range it is written on, the file's own or else the module's, as
    // the combo command checks it: the range goes in first, and a threshold above its highest would
    // be cut to that highest under a running load.
    plan.modules.push_back (std::move (planned));
    if (! againstUnit)
        return threshold.has_value() && range.has_value() ? ComboWrites::checkThresholdFits (*threshold, *range) : juce::Result::ok();

    // Returns early on failure, and also when the module was left as it is, since no threshold
    // will reach it.
    if (auto result = checkModuleAnswers (slot, plan); result.failed() || plan.modules.back().kind != PlannedModule::Kind::combo)
        return result;

    // The file leaves the range to the module, so the threshold is checked against the range the
    // module holds now.
    if (threshold.has_value() && ! range.has_value())
    {
        int moduleRange = 0;
        if (library->QEL_getModuleIntParameter (slot, QEL_COMBO_DC_CURRENT_RANGE, &moduleRange) != 0)
            return juce::Result::fail ("Unable to read " + ids.DC_CURRENT_RANGE.toString());
        range = moduleRange;
    }

    // range has a value here: it came from the file or was just read from the module.
    return threshold.has_value() ? ComboWrites::checkThresholdFits (*threshold, *range) : juce::Result::ok();
}

juce::Result SessionFile::checkHeadphoneModule (int slot, const juce::ValueTree& module, LoadPlan& plan)
{
    if (library->QEL_getModuleType (slot) != QEL_MODULE_H)
        return juce::Result::fail ("This QEL does not have an H module in slot " + juce::String (slot + 1));

    const auto& ids = SessionIdentifiers::get();
    PlannedModule planned { PlannedModule::Kind::headphone, slot };

    if (module.hasProperty (ids.HeadphoneImpedanceSelect))
    {
        int value = 0;
        // Any 32-bit whole number is taken; the library alone decides whether the selector accepts
        // it.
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
    // Inputs are written first, gain before constant current per channel. A failure stops the
    // load, and the writes already made stay on the unit.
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

    using Kind = PlannedModule::Kind;

    for (auto& module : plan.modules)
    {
        // An interrupt ends the load between modules, never within one's settings.
        const InterruptDeferral::Scope wholeModule;
        // A leftAsItIs module runs no writes and always counts as a success.
        auto result = module.kind == Kind::tdm         ? applyTModule (module)
                      : module.kind == Kind::combo     ? applyComboModule (module)
                      : module.kind == Kind::headphone ? applyHeadphoneModule (module)
                                                       : juce::Result::ok();
        if (module.kind == Kind::leftAsItIs)
            Console::printLine ("Left " + slotLabel (module.slot) + " as it is: " + module.whyLeft);

        if (result.failed())
            return result;
    }

    // The clock source is written last, after every input and module write has succeeded.
    if (plan.clockSource.has_value())
        return DeviceVerb::setClockSource (library, *plan.clockSource);

    return juce::Result::ok();
}

juce::Result SessionFile::applyTModule (const PlannedModule& module)
{
    // The library writes a QEL-T's settings only when its context ends: each is confirmed once the
    // module holds it.
    TModuleWrites writes (*library, module.slot);

    for (auto& write : module.writes)
        if (writes.set (write.parameter, write.number) != 0)
            break;

    const auto outcome = writes.commit();
    // Built before the unitGone test, because it is the message that case returns. It may be empty
    // when the commit reports no failure.
    const auto failure = outcome.describeFailure (slotLabel (module.slot));

    // The load ends here when the unit went: nothing is read from or written to another.
    if (outcome.unitGone)
        return juce::Result::fail (failure);

    // Example: five writes with outcome.held of 3 print the first three and then fail naming the
    // fourth.
    for (size_t i = 0; i < module.writes.size(); ++i)
    {
        const auto name = module.writes[i].property->toString();

        if (i >= outcome.held)
            return juce::Result::fail ("Unable to set " + name);

        Console::printLine ("Set QEL-T " + name + " to " + juce::String (module.writes[i].number));
    }

    // Every write may have been held and the commit can still report a failure, which then ends
    // the load.
    return failure.isNotEmpty() ? juce::Result::fail (failure) : juce::Result::ok();
}

juce::Result SessionFile::applyComboModule (const PlannedModule& module)
{
    std::vector<ComboWrites::Step> steps;

    for (auto& write : module.writes)
    {
        const auto name = write.property->toString();
        // Starts as an ordinary write with no value for the threshold; the branches below change
        // that for the threshold and range rows.
        ComboWrites::Step step { ComboWrites::Step::Kind::other, write.property, write.number, {} };

        if (write.isDouble)
            step = { ComboWrites::Step::Kind::threshold, write.property, write.amperes, {} };
        else if (write.parameter == QEL_COMBO_DC_CURRENT_RANGE)
            step.kind = ComboWrites::Step::Kind::range;
        else
            step.run = [this, slot = module.slot, write, name] {
                if (library->QEL_setModuleIntParameter (slot, write.parameter, write.number) != 0)
                    return juce::Result::fail ("Unable to set " + name);

                Console::printLine ("Set QEL-C " + name + " to " + juce::String (write.number));
                return juce::Result::ok();
            };

        steps.push_back (std::move (step));
    }

    const auto& ids = SessionIdentifiers::get();
    // Four callbacks, in order: the range confirmation, the threshold confirmation, the message
    // for a failed step, and the label naming a supply.
    ComboWrites::Wording wording {
        [&ids] (int index) { return "Set QEL-C " + ids.DC_CURRENT_RANGE.toString() + " to " + juce::String (index); },
        [&ids] (double amperes) {
            return "Set QEL-C " + ids.OVER_CURRENT_THRESHOLD_AMPERES.toString() + " to " + juce::var (amperes).toString();
        },
        [] (int, const ComboWrites::Step& failed) { return "Unable to set " + failed.id->toString(); },
        [] (const ComboWrites::Step& supply) { return "QEL-C " + supply.id->toString(); },
    };

    // ComboWrites runs the steps in the order its own rules set, including supplies off first and
    // on last, and returns the first failure.
    return ComboWrites (*library, module.slot, std::move (wording)).run (steps);
}

juce::Result SessionFile::applyHeadphoneModule (const PlannedModule& module)
{
    for (auto& write : module.writes)
    {
        // The first refused write fails the load. Any writes already made to this module stay.
        if (library->QEL_setModuleIntParameter (module.slot, write.parameter, write.number) != 0)
            return juce::Result::fail ("Unable to set headphone impedance channel");

        Console::printLine ("Set QEL-H headphone impedance selector to " + juce::String (write.number));
    }

    return juce::Result::ok();
}
