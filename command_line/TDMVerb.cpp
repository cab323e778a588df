#include "TDMVerb.h"

#include "Console.h"
#include "SessionIdentifiers.h"

#include <cstdlib>

namespace
{
juce::String logicLevelMessage (const juce::String& text)
{
    return "Invalid logic level:" + text + "\n\nValid levels are 1.8 or 3.3V. For example: --logic-level=1.8";
}

juce::String clockModeMessage (const juce::String& text)
{
    return "Invalid clock mode:" + text + "\n\nValid clock modes are source or sink. For example, --clock-mode=source";
}
}

TDMVerb::TDMVerb (Library::Ptr lib, const juce::ArgumentList& argumentList)
    : ParametricModuleVerb (std::move (lib), { "tdm", "TDM", "qel-t", "QEL-T", "t", "T" },
                            "Configure an QEL-T module", argumentList, {})
{
    const auto& ids = SessionIdentifiers::get();
    using Type = Option::Type;

    options.push_back (makeModuleSlotOption ("slot", true, "QEL-T module not found"));

    auto level = makeOption (ids.LogicLevelToggle, "logic level", { "--logic-level", "--volts", "--voltage" },
                             "[=<voltage>]", Type::Double, "Set the TDM logic level to 1.8V or 3.3V");
    level.validateText = [] (const juce::String& text) {
        const auto start = text.substring (0, 3);
        if (start == "1.8" || start == "3.3")
            return juce::Result::ok();
        return juce::Result::fail (logicLevelMessage (text));
    };
    level.showValue = showHook (QEL_TDM_LOGIC_LEVEL_TOGGLE);
    level.applyValue = [this] (Option& option) { return applyLogicLevel (option); };
    level.formatValue = [this] (const Option&, const juce::var& value) {
        const auto index = (int) value;
        return juce::isPositiveAndBelow (index, logicLevels.size()) ? logicLevels[index] + " V" : juce::String (index);
    };
    options.push_back (std::move (level));

    auto clock = makeOption (ids.CLOCK_SINK, "clock mode", { "--clock-mode", "--clock" }, "[=<source|sink>]",
                             Type::Text, "Set the TDM clock mode to clock source or clock sink");
    clock.whenAbsent = readParameterHook (QEL_TDM_CLOCK_SINK, true);
    clock.validateText = [this] (const juce::String& text) {
        if (clockModes.contains (text))
            return juce::Result::ok();
        return juce::Result::fail (clockModeMessage (text));
    };
    clock.showValue = showHook (QEL_TDM_CLOCK_SINK);
    clock.applyValue = [this] (Option& option) { return applyClockMode (option); };
    clock.formatValue = [this] (const Option&, const juce::var& value) {
        return clockModes[juce::jlimit (0, 1, (int) value)];
    };
    options.push_back (std::move (clock));

    auto frame = makeOption (ids.BitsPerFrame, "bits per frame", { "--bits-per-frame", "--frame-bits", "--frame-length" },
                             "[=<64|128|256>]", Type::Integer, "Set the number of bits per TDM frame");
    frame.whenAbsent = readParameterHook (QEL_TDM_BITS_PER_FRAME, false);
    frame.validateText = [] (const juce::String& text) {
        const auto bits = parseInteger (text);
        if (bits == 64 || bits == 128 || bits == 256)
            return juce::Result::ok();
        return juce::Result::fail ("Invalid bits per frame: " + text);
    };
    frame.showValue = showHook (QEL_TDM_BITS_PER_FRAME);
    frame.applyValue = applyHook (QEL_TDM_BITS_PER_FRAME);
    options.push_back (std::move (frame));

    auto word = makeOption (ids.BitsPerWord, "bits per word", { "--bits-per-word", "--word-bits", "--word-length" },
                            "[=<24|32>]", Type::Integer, "Set the number of bits per TDM word");
    word.validateText = [this] (const juce::String& text) {
        const auto bits = parseInteger (text);
        if (bits == 32)
            return juce::Result::ok();
        if (bits == 24)
            return getFrameSize() == 256 ? juce::Result::ok()
                                         : juce::Result::fail ("24 bits/word only supported for 256 bits/frame");
        return juce::Result::fail ("Invalid bits per word: " + text);
    };
    word.showValue = showHook (QEL_TDM_BITS_PER_WORD);
    word.applyValue = applyHook (QEL_TDM_BITS_PER_WORD);
    options.push_back (std::move (word));

    auto sclk = makeOption (ids.SCLK_POL, "SCLK inversion",
                            { "--invert-sclk", "--sclk-invert", "--sclk-inverted", "--inverted-sclk" },
                            "[=<on|off>]", Type::Choice, "Set SCLK inversion");
    sclk.validateText = checkBoolean;
    sclk.showValue = showHook (QEL_TDM_SCLK_POLARITY);
    sclk.applyValue = [this] (Option& option) { return applySclkInversion (option); };
    sclk.formatValue = [] (const Option&, const juce::var& value) {
        return juce::String ((int) value != 0 ? "inverted" : "not inverted");
    };
    options.push_back (std::move (sclk));

    auto outShift = makeOption (ids.OutputShiftEnabled, "OUT shift",
                                { "--out-shift-enabled", "--out-shift-enable", "--out-shift" }, "[=<on|off>]",
                                Type::Boolean, "Enable or disable advancing audio output data");
    outShift.validateText = [this] (const juce::String& text) { return checkShift (text, true, false); };
    outShift.showValue = showHook (QEL_TDM_SHIFT_ENABLE);
    outShift.applyValue = applyHook (QEL_TDM_SHIFT_ENABLE);
    options.push_back (std::move (outShift));

    auto outBits = makeOption (ids.OutputShiftBits, "OUT shift bit count", { "--out-shift-bits", "--out-shift-count" },
                               "[=<1|2|3|4|5|6|7>]", Type::Integer,
                               "Sets the number of bits to advance the audio output data");
    outBits.validateText = [this] (const juce::String& text) { return checkShift (text, true, true); };
    outBits.showValue = showHook (QEL_TDM_SHIFT_BIT_COUNT);
    outBits.applyValue = applyHook (QEL_TDM_SHIFT_BIT_COUNT);
    options.push_back (std::move (outBits));

    auto inShift = makeOption (ids.InputShiftEnabled, "IN shift",
                               { "--in-shift-enabled", "--in-shift-enable", "--in-shift" }, "[=<on|off>]",
                               Type::Boolean, "Enable or disable delaying sampling the audio input data");
    inShift.validateText = [this] (const juce::String& text) { return checkShift (text, false, false); };
    inShift.showValue = showHook (QEL_TDM_SHIFT_ENABLE);
    inShift.applyValue = applyHook (QEL_TDM_SHIFT_ENABLE);
    options.push_back (std::move (inShift));

    auto inBits = makeOption (ids.InputShiftBits, "IN shift bit count", { "--in-shift-bits", "--in-shift-count" },
                              "[=<1|2|3|4|5|6|7>]", Type::Integer,
                              "Sets the number of bits to delay sampling the audio input data");
    inBits.validateText = [this] (const juce::String& text) { return checkShift (text, false, true); };
    inBits.showValue = showHook (QEL_TDM_SHIFT_BIT_COUNT);
    inBits.applyValue = applyHook (QEL_TDM_SHIFT_BIT_COUNT);
    options.push_back (std::move (inBits));

    auto outPhase = makeOption (ids.OutputPhaseDelay, "FSYNC out phase delay", { "--out-phase-delay" },
                                "[=<on|off>]", Type::Boolean, "Enable or disable delaying FSYNC by 1/2 bit");
    outPhase.validateText = checkBoolean;
    outPhase.showValue = showHook (QEL_TDM_PHASE_DELAY);
    outPhase.applyValue = [this] (Option& option) { return applyPhaseDelay (option, true); };
    options.push_back (std::move (outPhase));

    auto inPhase = makeOption (ids.InputPhaseDelay, "FSYNC & audio input phase delay", { "--in-phase-delay" },
                               "[=<on|off>]", Type::Boolean,
                               "Enable or disable delay sampling audio input and FSYNC by 1/2 bit");
    inPhase.validateText = checkBoolean;
    inPhase.showValue = showHook (QEL_TDM_PHASE_DELAY);
    inPhase.applyValue = [this] (Option& option) { return applyPhaseDelay (option, false); };
    options.push_back (std::move (inPhase));

    auto width = makeOption (ids.WIDTH, "FSYNC width", { "--fsync-width" }, "[=<FSYNC width>]", Type::Integer,
                             "Sets the width of the positive section of FSYNC in bits");
    width.whenAbsent = readParameterHook (QEL_TDM_FSYNC_WIDTH, false);
    width.validateText = [this] (const juce::String& text) {
        const auto bits = parseInteger (text);
        if (bits >= 1 && bits < getFrameSize())
            return juce::Result::ok();
        return juce::Result::fail ("FSYNC width must be less than the number of bits per frame");
    };
    width.showValue = showHook (QEL_TDM_FSYNC_WIDTH);
    width.applyValue = applyHook (QEL_TDM_FSYNC_WIDTH);
    options.push_back (std::move (width));

    auto position = makeOption (ids.POSITION, "FSYNC position", { "--fsync-position", "--fsync-pos" },
                                "[=<FSYNC position>]", Type::Integer, "Sets the start position of FSYNC within the frame");
    position.whenAbsent = readParameterHook (QEL_TDM_FSYNC_POSITION, false);
    position.validateText = [this] (const juce::String& text) {
        const auto bit = parseInteger (text);
        if (bit < 0)
            return juce::Result::fail ("FSYNC position must be greater than or equal to zero");
        if (bit >= getFrameSize())
            return juce::Result::fail ("FSYNC position must be less than the number of bits per frame");
        return juce::Result::ok();
    };
    position.showValue = showHook (QEL_TDM_FSYNC_POSITION);
    position.applyValue = applyHook (QEL_TDM_FSYNC_POSITION);
    options.push_back (std::move (position));
}

juce::Result TDMVerb::checkModule (ModuleSlot slot)
{
    if (library->QEL_hasTModule (slot.zeroBased()) != 0)
        return juce::Result::ok();

    return juce::Result::fail ("QEL-T module not found for " + getSlotLabel (slot));
}

TDMVerb::Option::Hook TDMVerb::readParameterHook (int parameterId, bool asClockMode)
{
    return [this, parameterId, asClockMode] (Option& option) {
        int value = 0;
        const auto code = library->QEL_getModuleIntParameter (getSlot().zeroBased(), parameterId, &value);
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
    return frame.isVoid() ? 0 : (int) frame;
}

bool TDMVerb::isClockSink() const
{
    const auto mode = getOptionValue (SessionIdentifiers::get().CLOCK_SINK);
    return mode.isString() && mode.toString() != clockModes[0];
}

juce::Result TDMVerb::checkShift (const juce::String& text, bool needsSink, bool isCount) const
{
    if (needsSink && ! isClockSink())
        return juce::Result::fail ("Audio output shift requires clock sink mode");

    if (! needsSink && isClockSink())
        return juce::Result::fail ("Audio input shift requires clock source mode");

    if (! isCount)
        return checkBoolean (text);

    const auto bits = parseInteger (text);
    if (bits < 1 || bits > 7)
        return juce::Result::fail ("Invalid value for audio data shift: " + text);

    return juce::Result::ok();
}

juce::String TDMVerb::shortestText (double value)
{
    char text[64] = {};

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
    auto result = parseBoolean (option.text, inverted);
    if (result.failed())
        return result;

    return setModuleParameter (QEL_TDM_SCLK_POLARITY, inverted ? 1 : 0, Option::Type::Choice, "SCLK inversion",
                               inverted ? "inverted" : "not inverted");
}

juce::Result TDMVerb::applyPhaseDelay (const Option& option, bool isOutput)
{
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
