/*
 * Defines the tdm command on top of ParametricModuleVerb as a table of option rows, each with its
 * own parse type, limits, read-when-absent, check, show, apply and format hooks, plus checks that
 * tie options to one another. Clock mode, bits per frame and the FSYNC width and position are read
 * from the module when not given, so the dependent checks see either the given value or the
 * module's. While execute() runs, writes go to a TModuleWrites and printed lines are held; after
 * commit() reads the module back, only lines whose settings it confirms are printed.
 */
#include "TDMVerb.h"

#include "Console.h"
#include "SessionIdentifiers.h"

#include <cstdlib>

namespace
{
// Shared by the text check and by applyLogicLevel, so both refusals read the same.
juce::String logicLevelMessage (const juce::String& text)
{
    return "Invalid logic level:" + text + "\n\nValid levels are 1.8 or 3.3V. For example: --logic-level=1.8";
}

juce::String clockModeMessage (const juce::String& text)
{
    return "Invalid clock mode:" + text + "\n\nValid clock modes are source or sink. For example, --clock-mode=source";
}
}

// Starts with an empty table and fills it in the body, since the hooks capture this; the names are
// the command's aliases.
TDMVerb::TDMVerb (Library::Ptr lib, const juce::ArgumentList& argumentList)
    : ParametricModuleVerb (std::move (lib), { "tdm", "TDM", "qel-t", "QEL-T", "t", "T" },
                            "Configure an QEL-T module", argumentList, {})
{
    const auto& ids = SessionIdentifiers::get();
    using Type = Option::Type;

    // Row fields in order: key, spellings, usage syntax, parse type, label, description, limits,
    // hook for when absent, text check, show hook, apply hook, formatter. Verb::execute() walks
    // the table in this order, so clock mode and bits per frame are handled before the options
    // that depend on them. A hook for when absent only fills option.value; the option stays not
    // present, so it is never written back.
    options = makeOptions ({
        moduleSlotRow ("slot", true, "QEL-T module not found"),
        { ids.LogicLevelToggle,
          { "--logic-level", "--volts", "--voltage" },
          "[=<voltage>]",
          Type::Double,
          "logic level",
          "Set the TDM logic level to 1.8V or 3.3V",
          {},
          {},
          checkLogicLevel,
          showHook (QEL_TDM_LOGIC_LEVEL_TOGGLE),
          [this] (Option& option) { return applyLogicLevel (option); },
          [this] (const Option&, const juce::var& value) { return formatLogicLevel ((int) value); } },
        { ids.CLOCK_SINK,
          { "--clock-mode", "--clock" },
          "[=<source|sink>]",
          Type::Text,
          "clock mode",
          "Set the TDM clock mode to clock source or clock sink",
          {},
          readParameterHook (QEL_TDM_CLOCK_SINK, true),
          [this] (const juce::String& text) { return checkClockMode (text); },
          showHook (QEL_TDM_CLOCK_SINK),
          [this] (Option& option) { return applyClockMode (option); },
          [this] (const Option&, const juce::var& value) { return clockModes[juce::jlimit (0, 1, (int) value)]; } },
        { ids.BitsPerFrame,
          { "--bits-per-frame", "--frame-bits", "--frame-length" },
          "[=<64|128|256>]",
          Type::Integer,
          "bits per frame",
          "Set the number of bits per TDM frame",
          frameLimits(),
          readParameterHook (QEL_TDM_BITS_PER_FRAME, false),
          [] (const juce::String& text) { return frameLimits().check (parseInteger (text), text); },
          showHook (QEL_TDM_BITS_PER_FRAME),
          applyHook (QEL_TDM_BITS_PER_FRAME) },
        { ids.BitsPerWord,
          { "--bits-per-word", "--word-bits", "--word-length" },
          "[=<24|32>]",
          Type::Integer,
          "bits per word",
          "Set the number of bits per TDM word",
          {},
          {},
          [this] (const juce::String& text) { return checkWordSize (text); },
          showHook (QEL_TDM_BITS_PER_WORD),
          applyHook (QEL_TDM_BITS_PER_WORD) },
        { ids.SCLK_POL,
          { "--invert-sclk", "--sclk-invert", "--sclk-inverted", "--inverted-sclk" },
          "[=<on|off>]",
          Type::Choice,
          "SCLK inversion",
          "Set SCLK inversion",
          {},
          {},
          checkBoolean,
          showHook (QEL_TDM_SCLK_POLARITY),
          [this] (Option& option) { return applySclkInversion (option); },
          [] (const Option&, const juce::var& value) {
              // Any nonzero read-back shows as inverted, the same words applySclkInversion prints
              // for 1 and 0.
              return juce::String ((int) value != 0 ? "inverted" : "not inverted");
          } },
        { ids.OutputShiftEnabled,
          { "--out-shift-enabled", "--out-shift-enable", "--out-shift" },
          "[=<on|off>]",
          Type::Boolean,
          "OUT shift",
          "Enable or disable advancing audio output data",
          {},
          {},
          [this] (const juce::String& text) { return checkShift (text, true, false); },
          showHook (QEL_TDM_SHIFT_ENABLE),
          applyHook (QEL_TDM_SHIFT_ENABLE) },
        { ids.OutputShiftBits,
          { "--out-shift-bits", "--out-shift-count" },
          "[=<1|2|3|4|5|6|7>]",
          Type::Integer,
          "OUT shift bit count",
          "Sets the number of bits to advance the audio output data",
          shiftLimits(),
          {},
          [this] (const juce::String& text) { return checkShift (text, true, true); },
          showHook (QEL_TDM_SHIFT_BIT_COUNT),
          applyHook (QEL_TDM_SHIFT_BIT_COUNT) },
        { ids.InputShiftEnabled,
          { "--in-shift-enabled", "--in-shift-enable", "--in-shift" },
          "[=<on|off>]",
          Type::Boolean,
          "IN shift",
          "Enable or disable delaying sampling the audio input data",
          {},
          {},
          [this] (const juce::String& text) { return checkShift (text, false, false); },
          showHook (QEL_TDM_SHIFT_ENABLE),
          applyHook (QEL_TDM_SHIFT_ENABLE) },
        { ids.InputShiftBits,
          { "--in-shift-bits", "--in-shift-count" },
          "[=<1|2|3|4|5|6|7>]",
          Type::Integer,
          "IN shift bit count",
          "Sets the number of bits to delay sampling the audio input data",
          shiftLimits(),
          {},
          [this] (const juce::String& text) { return checkShift (text, false, true); },
          showHook (QEL_TDM_SHIFT_BIT_COUNT),
          applyHook (QEL_TDM_SHIFT_BIT_COUNT) },
        { ids.OutputPhaseDelay,
          { "--out-phase-delay" },
          "[=<on|off>]",
          Type::Boolean,
          "FSYNC out phase delay",
          "Enable or disable delaying FSYNC by 1/2 bit",
          {},
          {},
          checkBoolean,
          showHook (QEL_TDM_PHASE_DELAY),
          [this] (Option& option) { return applyPhaseDelay (option, true); } },
        { ids.InputPhaseDelay,
          { "--in-phase-delay" },
          "[=<on|off>]",
          Type::Boolean,
          "FSYNC & audio input phase delay",
          "Enable or disable delay sampling audio input and FSYNC by 1/2 bit",
          {},
          {},
          checkBoolean,
          showHook (QEL_TDM_PHASE_DELAY),
          [this] (Option& option) { return applyPhaseDelay (option, false); } },
        { ids.WIDTH,
          { "--fsync-width" },
          "[=<FSYNC width>]",
          Type::Integer,
          "FSYNC width",
          "Sets the width of the positive section of FSYNC in bits",
          {},
          readParameterHook (QEL_TDM_FSYNC_WIDTH, false),
          [this] (const juce::String& text) { return checkFsyncWidth (text); },
          showHook (QEL_TDM_FSYNC_WIDTH),
          applyHook (QEL_TDM_FSYNC_WIDTH) },
        { ids.POSITION,
          { "--fsync-position", "--fsync-pos" },
          "[=<FSYNC position>]",
          Type::Integer,
          "FSYNC position",
          "Sets the start position of FSYNC within the frame",
          {},
          readParameterHook (QEL_TDM_FSYNC_POSITION, false),
          [this] (const juce::String& text) { return checkFsyncPosition (text); },
          showHook (QEL_TDM_FSYNC_POSITION),
          applyHook (QEL_TDM_FSYNC_POSITION) },
    });
}

const Verb::Option::Limits& TDMVerb::frameLimits()
{
    // With a non-empty only list, allows() ignores the 0..-1 range, so exactly 64, 128 and 256
    // pass.
    static const Option::Limits limits { 0, -1, { 64, 128, 256 }, "Invalid bits per frame: " };
    return limits;
}

const Verb::Option::Limits& TDMVerb::shiftLimits()
{
    // The only list is empty, so any count from 1 to 7 inclusive passes; 8 fails with this message
    // followed by the text given.
    static const Option::Limits limits { 1, 7, {}, "Invalid value for audio data shift: " };
    return limits;
}

juce::Result TDMVerb::checkLogicLevel (const juce::String& text)
{
    // Only the first three characters are compared, so 1.8V or 3.30 pass; 1.85 passes here too but
    // applyLogicLevel refuses it, since the parsed number must read back as exactly 1.8 or 3.3.
    const auto start = text.substring (0, 3);
    if (start == "1.8" || start == "3.3")
        return juce::Result::ok();
    return juce::Result::fail (logicLevelMessage (text));
}

juce::Result TDMVerb::checkClockMode (const juce::String& text) const
{
    // StringArray::contains is case-sensitive by default, so only lowercase source or sink gets
    // past this check.
    if (clockModes.contains (text))
        return juce::Result::ok();
    return juce::Result::fail (clockModeMessage (text));
}

juce::Result TDMVerb::checkWordSize (const juce::String& text) const
{
    const auto bits = parseInteger (text);
    // 32 bits fits every frame size; 24 only a 256-bit frame, given or read from the module. With
    // no known frame size getFrameSize() is 0 and 24 is refused.
    if (bits == 32)
        return juce::Result::ok();
    if (bits == 24)
        return getFrameSize() == 256 ? juce::Result::ok()
                                     : juce::Result::fail ("24 bits/word only supported for 256 bits/frame");
    return juce::Result::fail ("Invalid bits per word: " + text);
}

juce::Result TDMVerb::checkFsyncWidth (const juce::String& text) const
{
    const auto bits = parseInteger (text);
    // Width runs from 1 to frame size minus 1, e.g. 1..63 for a 64-bit frame; an unknown frame
    // size of 0 refuses every width.
    if (bits >= 1 && bits < getFrameSize())
        return juce::Result::ok();
    return juce::Result::fail ("FSYNC width must be less than the number of bits per frame");
}

juce::Result TDMVerb::checkFsyncPosition (const juce::String& text) const
{
    const auto bit = parseInteger (text);
    // Positions run from 0 to frame size minus 1; text without digits parses as 0, which passes
    // whenever the frame size is known.
    if (bit < 0)
        return juce::Result::fail ("FSYNC position must be greater than or equal to zero");
    if (bit >= getFrameSize())
        return juce::Result::fail ("FSYNC position must be less than the number of bits per frame");
    return juce::Result::ok();
}

juce::String TDMVerb::formatLogicLevel (int index) const
{
    // An index outside the list is printed as the bare number rather than as a voltage.
    return juce::isPositiveAndBelow (index, logicLevels.size()) ? logicLevels[index] + " V" : juce::String (index);
}

juce::Result TDMVerb::execute()
{
    // A fresh TModuleWrites for this slot makes the overridden writeModuleParameter and
    // printResult queue writes and lines for this run.
    writes.emplace (*library, getSlot().zeroBased());
    heldLines.clear();

    // The option walk's result is kept while commit() still writes whatever was taken, including
    // settings taken before a failing option.
    const auto result = ParametricModuleVerb::execute();
    const auto outcome = writes->commit();
    const auto failure = outcome.describeFailure (getSlotLabel (getSlot()));

    // Nothing is confirmed of a unit that could not be read back.
    if (outcome.unitGone)
        return juce::Result::fail (failure);

    for (auto& line : heldLines)
    {
        // settingsWritten is the count of taken settings when the line was printed; a line waiting
        // for more than the module holds ends the output. E.g. lines waiting for 1, 2 and 3 with
        // held = 2 print two lines, then fail. Lines that confirm nothing wait for 0 and always
        // print.
        if (line.settingsWritten > outcome.held)
            return getErrorText (QEL_ERROR_REQUEST_FAILED);

        Console::printLine (line.text);
    }

    // A write that failed is said, also when the module held the values already.
    if (failure.isNotEmpty())
        return juce::Result::fail (failure);

    // A failed check or hook from the option walk is returned only here, after the lines for what
    // was written.
    return result;
}

int TDMVerb::writeModuleParameter (int slot, int parameterId, int value)
{
    // While writes is engaged, each write is recorded in it and its library code returned;
    // otherwise the base class writes directly.
    return writes.has_value() ? writes->set (parameterId, value)
                              : ParametricModuleVerb::writeModuleParameter (slot, parameterId, value);
}

void TDMVerb::printResult (const juce::String& line, bool confirmsWrite)
{
    if (! writes.has_value())
        return ParametricModuleVerb::printResult (line, confirmsWrite);

    // A confirming line waits for every setting taken so far, its own included; other lines wait
    // for none.
    heldLines.push_back ({ line, confirmsWrite ? writes->size() : 0 });
}

juce::Result TDMVerb::checkModule (ModuleSlot slot)
{
    // Any nonzero answer counts as a QEL-T in that slot.
    if (library->QEL_hasTModule (slot.zeroBased()) != 0)
        return juce::Result::ok();

    return juce::Result::fail ("QEL-T module not found for " + getSlotLabel (slot));
}

TDMVerb::Option::Hook TDMVerb::readParameterHook (int parameterId, bool asClockMode)
{
    // Used as a hook for when absent: it reads the module's current value into option.value so
    // later checks, getFrameSize() and isClockSink() see it, while the option stays not present.
    return [this, parameterId, asClockMode] (Option& option) {
        int value = 0;
        const auto code = library->QEL_getModuleIntParameter (getSlot().zeroBased(), parameterId, &value);
        // A library failure becomes its error text and stops the run before validation.
        if (code != 0)
            return getErrorText (code);

        if (asClockMode)
            option.value = clockModes[juce::jlimit (0, 1, value)];
        else
            option.value = value;

        return juce::Result::ok();
    };
}

int TDMVerb::getFrameSize() const
{
    const auto frame = getOptionValue (SessionIdentifiers::get().BitsPerFrame);
    // Void when the frame size was neither given nor read; 0 then makes the width, position and
    // 24-bit checks fail.
    return frame.isVoid() ? 0 : (int) frame;
}

bool TDMVerb::isClockSink() const
{
    const auto mode = getOptionValue (SessionIdentifiers::get().CLOCK_SINK);
    // Anything but a string, a void value included, counts as source; any string other than source
    // counts as sink.
    return mode.isString() && mode.toString() != clockModes[0];
}

juce::Result TDMVerb::checkShift (const juce::String& text, bool needsSink, bool isCount) const
{
    // Output shift, both enable and bit count, needs sink mode; input shift needs source mode,
    // whether the mode was given or read.
    if (needsSink && ! isClockSink())
        return juce::Result::fail ("Audio output shift requires clock sink mode");

    if (! needsSink && isClockSink())
        return juce::Result::fail ("Audio input shift requires clock source mode");

    if (! isCount)
        return checkBoolean (text);

    // Counts must lie in 1..7: --out-shift-bits=3 passes, 0 fails.
    return shiftLimits().check (parseInteger (text), text);
}

juce::String TDMVerb::shortestText (double value)
{
    char text[64] = {};

    // Tries 1 to 17 significant digits and keeps the first text that parses back to the same
    // double, e.g. 1.8 stops at two digits. Seventeen digits always round-trip a finite double.
    for (int precision = 1; precision <= 17; ++precision)
    {
        std::snprintf (text, sizeof (text), "%.*g", precision, value);
        if (std::strtod (text, nullptr) == value)
            break;
    }

    return juce::String (text);
}

juce::Result TDMVerb::applyLogicLevel (const Option& option)
{
    // The double from convertText becomes its shortest text, so 3.30 reaches the list as 3.3; the
    // index, 0 for 1.8 and 1 for 3.3, is the value written.
    const auto text = shortestText ((double) option.value).toLowerCase();
    const auto index = logicLevels.indexOf (text);

    if (index < 0)
        return juce::Result::fail (logicLevelMessage (text));

    return setModuleParameter (QEL_TDM_LOGIC_LEVEL_TOGGLE, index, Option::Type::Integer, "logic level",
                               logicLevels[index] + " V");
}

juce::Result TDMVerb::applyClockMode (const Option& option)
{
    const auto index = clockModes.indexOf (option.value.toString().toLowerCase());

    if (index < 0)
        return juce::Result::fail (clockModeMessage (option.value.toString()));

    return setModuleParameter (QEL_TDM_CLOCK_SINK, index, Option::Type::Integer, "clock mode",
                               clockModes[index] + " mode");
}

juce::Result TDMVerb::applySclkInversion (const Option& option)
{
    bool inverted = false;
    // SCLK inversion is a Choice, so its value is text; the text is parsed here as a boolean.
    auto result = parseBoolean (option.text, inverted);
    if (result.failed())
        return result;

    return setModuleParameter (QEL_TDM_SCLK_POLARITY, inverted ? 1 : 0, Option::Type::Choice, "SCLK inversion",
                               inverted ? "inverted" : "not inverted");
}

juce::Result TDMVerb::applyPhaseDelay (const Option& option, bool isOutput)
{
    // Output phase delay is allowed only in source mode and input phase delay only in sink mode,
    // per the mode given or read.
    if (isOutput && isClockSink())
        return juce::Result::fail ("Cannot set output phase delay in clock sink mode");

    if (! isOutput && ! isClockSink())
        return juce::Result::fail ("Cannot set input phase delay in clock source mode");

    return applyModuleParameter (QEL_TDM_PHASE_DELAY, option);
}

void TDMVerb::printExamples()
{
    Console::printLine();
    Console::printLine ("For example, to set FSYNC to 4 bits wide, starting at frame offset 6:");
    Console::printLine();
    Console::printLine ("   zelkqel tdm --fsync-width=4 --fsync-position=6");
    Console::printLine();
    Console::printLine ("The slot parameter may be omitted; the app will automatically detect the QEL-T module.");
    Console::printLine();
    Console::printLine ("--out-shift-enabled, --out-shift-bits, and --in-phase-delay are only supported for clock sink mode.");
    Console::printLine ("--in-shift-enabled, --in-shift-bits, and --out-phase-delay are only supported for clock source mode.");
}
