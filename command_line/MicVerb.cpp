/*
 * Runs the mic command on one microphone input of an analog module. The options choose a slot and
 * an input, then show or set constant-current power and gain, or read the input's TEDS data to
 * print it or write it to a file. getInputChannel turns the slot and the one-based input into the
 * library's flat channel index, and every library call uses that index. The library returns TEDS
 * as JSON; export writes it unchanged, or flattens it into CSV rows through makeTEDSCSV and
 * csvField.
 */
#include "MicVerb.h"

#include "Console.h"
#include "SessionIdentifiers.h"
#include "TextFileReplacer.h"

namespace
{
bool isAnalogModule (int moduleType)
{
    // Only these four module types count as analog; both findAnalogSlot and validateSlot rely on
    // this test.
    return moduleType == QEL_MODULE_A || moduleType == QEL_MODULE_S
           || moduleType == QEL_MODULE_L || moduleType == QEL_MODULE_H;
}

// A JSON member as CSV text: strings unchanged, numbers in decimal, missing or null empty.
juce::String memberText (const juce::var& object, const char* name)
{
    // A missing member returns the void default passed here, which becomes empty text.
    const auto value = object.getProperty (name, {});
    if (value.isVoid() || value.isUndefined())
        return {};
    return value.toString();
}
}

MicVerb::MicVerb (Library::Ptr lib, const juce::ArgumentList& argumentList)
    : Verb (std::move (lib), { "mic", "microphone" }, "Configure a single MIC input", argumentList, {}, true)
{
    const auto& ids = SessionIdentifiers::get();
    using Type = Option::Type;

    // With no slot given, the first analog module from the center slot outward is taken; a given
    // slot arrives as one-based text and is made zero-based before the check.
    auto slot = slotRow ("slot");
    slot.whenAbsent = [this] (Option& option) { return findAnalogSlot (option); };
    slot.validateText = [this] (const juce::String& text) { return validateSlot (parseInteger (text) - 1); };

    options = makeOptions ({
        slot,
        { ids.Input,
          { "--input", "--in", "--channel" },
          "[=<1|2|3|4>]",
          Type::Integer,
          "Input",
          "Select the MIC input for the module to configure (1 through 4)",
          {},
          [] (Option& option) {
              // This hook sets the input to 1, so the first input is used when none is chosen.
              option.value = 1;
              return juce::Result::ok();
          } },
        { ids.ConstantCurrent,
          { "--ccp", "--iepe", "--power" },
          "[=<on|off>]",
          Type::Boolean,
          "CCP",
          "Enable or disable constant current power",
          {},
          {},
          checkBoolean,
          [this] (Option&) { return showConstantCurrent(); },
          [this] (Option& option) {
              return setConstantCurrent (library, getInputChannel(), (int) option.value, getInputLabel());
          } },
        { ids.MicGain,
          { "--gain" },
          "[=<1|10|100>]",
          Type::Integer,
          "Gain",
          "Set the gain (1x, 10x, or 100x)",
          gainLimits(),
          {},
          {},
          [this] (Option&) { return showGain(); },
          [this] (Option& option) { return setGain (library, getInputChannel(), (int) option.value, getInputLabel()); } },
        { ids.TEDS,
          { "--teds" },
          "[=<CSV file|JSON file>]",
          Type::Text,
          "TEDS",
          "Read TEDS IEEE 1451.4 data",
          {},
          {},
          {},
          [this] (Option&) { return printTEDS(); },
          [this] (Option& option) { return exportTEDS (option); } },
    });
}

const Verb::Option::Limits& MicVerb::gainLimits()
{
    static const Option::Limits limits { 0, -1, { 1, 10, 100 }, "Invalid gain value: " };
    return limits;
}

int MicVerb::getInputCount (int moduleType)
{
    // The count fixes where the outer slot's channels begin: after a four-input center module they
    // start at 4, after a ten-input one at 10. Unknown types count as 0.
    switch (moduleType)
    {
        case QEL_MODULE_A:
        case QEL_MODULE_S:
        case QEL_MODULE_L:
        case QEL_MODULE_C:
        case QEL_MODULE_H: return 4;
        case QEL_MODULE_T:
        case QEL_MODULE_M: return 10;
        case QEL_MODULE_B: return 2;
        default: return 0;
    }
}

int MicVerb::getInputNumber() const
{
    const auto value = getOptionValue (SessionIdentifiers::get().Input);
    // With no input value this returns 0, which getInputChannel turns into -1 for the center slot.
    return value.isVoid() ? 0 : (int) value;
}

int MicVerb::getInputChannel() const
{
    const auto slot = getSlot().zeroBased();
    const auto input = getInputNumber();

    // Center slot channels start at 0, so input 3 is channel 2.
    if (slot == 0)
        return input - 1;

    // Below input 1 of the outer slot there is no input of that slot: no channel.
    if (slot == 1 && input >= 1)
        return getInputCount (library->QEL_getModuleType (QEL_SLOT_CENTER)) + input - 1;

    // Any other slot, including none (-1), has no channel. For the outer slot behind a ten-input
    // center module, input 2 is channel 10 + 2 - 1 = 11.
    return -1;
}

juce::String MicVerb::getInputLabel() const
{
    auto slot = getSlot().zeroBased();
    auto input = getInputNumber();

    // An input above 4 is labelled as an input of the next slot, so center slot input 6 becomes
    // the outer slot's MIC2.
    if (input > 4)
    {
        input -= 4;
        slot += 1;
    }

    return getSlotLabel (ModuleSlot::fromZeroBased (slot)) + ":MIC" + juce::String (input);
}

juce::Result MicVerb::findAnalogSlot (Option& slotOption)
{
    // The center slot is tried before the outer one, and the slot is stored one-based, as it would
    // be typed.
    for (int slot = QEL_SLOT_CENTER; slot <= QEL_SLOT_OUTER; ++slot)
    {
        if (isAnalogModule (library->QEL_getModuleType (slot)))
        {
            slotOption.value = slot + 1;
            return juce::Result::ok();
        }
    }

    return juce::Result::fail ("Analog module not found");
}

juce::Result MicVerb::validateSlot (int slotIndex)
{
    const auto slot = ModuleSlot::fromZeroBased (slotIndex);

    auto result = checkSlot (slot);
    if (result.failed())
        return result;

    const auto type = library->QEL_getModuleType (slotIndex);

    if (type == QEL_MODULE_NONE)
        return juce::Result::fail ("No module detected for " + getSlotLabel (slot));

    if (! isAnalogModule (type))
        return juce::Result::fail ("Analog module not detected for " + getSlotLabel (slot));

    return juce::Result::ok();
}

juce::Result MicVerb::showConstantCurrent()
{
    const auto channel = getInputChannel();

    // Support is checked before the state is read, so an input without the control gets this
    // message rather than a library error code.
    if (library->QEL_hasConstantCurrentControl (channel) == 0)
        return juce::Result::fail ("The specified input does not have a constant current control");

    int state = 0;
    const auto code = library->QEL_getConstantCurrentState (channel, &state);
    if (code != 0)
        return getErrorText (code);

    Console::printLine ("Constant current power for " + getInputLabel() + " is "
                        + (state != 0 ? "enabled" : "disabled"));
    return juce::Result::ok();
}

// Library, channel and label come in as arguments rather than from this verb's options, so no
// member state is used.
juce::Result MicVerb::setConstantCurrent (Library::Ptr lib, int channel, int state, const juce::String& label)
{
    if (lib->QEL_hasConstantCurrentControl (channel) == 0)
        return juce::Result::fail ("The specified input does not have a constant current control");

    // Any non-zero state means on; the library is always given 1 or 0.
    const int normalised = state != 0 ? 1 : 0;

    const auto code = lib->QEL_setConstantCurrentState (channel, normalised);
    if (code != 0)
        return getErrorText (code);

    Console::printLine (juce::String (normalised != 0 ? "Enabled" : "Disabled")
                        + " constant current power for " + label);
    return juce::Result::ok();
}

juce::Result MicVerb::showGain()
{
    const auto channel = getInputChannel();

    if (library->QEL_hasInputGainControl (channel) == 0)
        return juce::Result::fail ("The specified input does not have a gain control");

    int gain = 1;
    const auto code = library->QEL_getInputGain (channel, &gain);
    if (code != 0)
        return getErrorText (code);

    Console::printLine (getInputLabel() + " gain is " + juce::String (gain) + "x");
    return juce::Result::ok();
}

juce::Result MicVerb::setGain (Library::Ptr lib, int channel, int gain, const juce::String& label)
{
    // The gain is checked against 1, 10 and 100 before the library is called, so a gain of 5 fails
    // without any library call.
    if (auto result = gainLimits().check (gain, juce::String (gain)); result.failed())
        return result;

    if (lib->QEL_hasInputGainControl (channel) == 0)
        return juce::Result::fail ("The specified input does not have a gain control");

    const auto code = lib->QEL_setInputGain (channel, gain);
    if (code != 0)
        return getErrorText (code);

    Console::printLine ("Set " + label + " gain to " + juce::String (gain) + "x");
    return juce::Result::ok();
}

juce::Result MicVerb::readTEDS (juce::String& text)
{
    const auto channel = getInputChannel();

    if (library->QEL_hasTEDS (channel) == 0)
        return juce::Result::fail ("The specified input does not support TEDS");

    // A zeroed 4096-byte buffer is tried first; when it is too small, the library reports the size
    // it needs.
    std::vector<char> buffer (4096, 0);
    uint64_t required = 0;
    auto code = library->QEL_getTEDSProperties (channel, buffer.data(), buffer.size(), &required);

    if (code == QEL_ERROR_BUFFER_TOO_SMALL)
    {
        // The reported size counts the terminating zero; anything unusable is a read failure.
        if (required <= buffer.size() || required > (uint64_t) 64 * 1024 * 1024)
            return juce::Result::fail ("Unable to read TEDS data for input " + getInputLabel());

        // The retry uses exactly the reported size and does not ask for the size again; if it
        // still fails, the generic read failure below is returned. For example, a report of 10000
        // bytes is accepted, while 4096 or less, or above 64 MiB, is refused.
        buffer.assign ((size_t) required, 0);
        code = library->QEL_getTEDSProperties (channel, buffer.data(), buffer.size(), nullptr);
    }

    if (code == QEL_ERROR_NO_TEDS)
        return juce::Result::fail ("TEDS device not found for input " + getInputLabel());

    if (code != 0)
        return juce::Result::fail ("Unable to read TEDS data for input " + getInputLabel());

    // strnlen stops at the end of the buffer, so text without a terminating zero is still cut to
    // the buffer's length.
    const auto length = ::strnlen (buffer.data(), buffer.size());
    text = juce::String::fromUTF8 (buffer.data(), (int) length);
    return juce::Result::ok();
}

juce::Result MicVerb::printTEDS()
{
    juce::String json;
    auto result = readTEDS (json);
    if (result.failed())
        return result;

    Console::printLine ("TEDS data for " + getInputLabel());
    Console::printLine (json);
    return juce::Result::ok();
}

juce::Result MicVerb::exportTEDS (const Option& option)
{
    // This check runs before the TEDS read, so a refused name costs no device access.
    if (auto refusal = refuseFolderName (option.value.toString(), "Unable to write file"); refusal.failed())
        return refusal;

    juce::String json;
    auto result = readTEDS (json);
    if (result.failed())
        return result;

    const auto file = getFile (option.value.toString(), {});
    const auto extension = file.getFileExtension();
    juce::String output;

    // Case is ignored, so data.JSON counts as JSON; any other extension fails only after the TEDS
    // data has been read.
    if (extension.equalsIgnoreCase (".json"))
    {
        output = json;
    }
    else if (extension.equalsIgnoreCase (".csv"))
    {
        result = makeTEDSCSV (json, output);
        if (result.failed())
            return result;
    }
    else
    {
        return juce::Result::fail ("Unrecognized file type; please specify a .json or .csv file for TEDS export");
    }

    if (TextFileReplacer::replaceWithText (file, output, TextFileReplacer::PipeReader::mayBeWaitedFor).failed())
        return juce::Result::fail ("Unable to write file '" + file.getFullPathName() + "'");

    Console::printLine ("Wrote TEDS data for " + getInputLabel() + " to " + file.getFullPathName());
    return juce::Result::ok();
}

juce::String MicVerb::csvField (const juce::String& text)
{
    // For example, a"b becomes "a""b" and 1,2 becomes "1,2"; plain text is returned unchanged.
    if (! text.containsAnyOf (",\"\r\n"))
        return text;

    return "\"" + text.replace ("\"", "\"\"") + "\"";
}

juce::Result MicVerb::makeTEDSCSV (const juce::String& json, juce::String& csv) const
{
    // The header is written first, so after a parse failure csv holds only the header line.
    csv = "Section,Property,Description,Value,Units\r\n";

    juce::var root;
    // The root must be a JSON object; an array or a plain value fails the same way as bad JSON.
    if (juce::JSON::parse (json, root).failed() || root.getDynamicObject() == nullptr)
        return juce::Result::fail ("Could not parse TEDS data for channel " + getInputLabel());

    // Each row holds section, property, description and value, plus a Units column only when the
    // field has a Units member, so a row has four or five fields. Basic rows leave the description
    // empty: section Basic TEDS, property P and value V give Basic TEDS,P,,V.
    auto appendRow = [&csv] (const juce::String& section, const juce::var& field, bool withDescription) {
        csv << csvField (section) << "," << csvField (memberText (field, "Property")) << ","
            << (withDescription ? csvField (memberText (field, "Description")) : juce::String())
            << "," << csvField (memberText (field, "Value"));

        if (auto* object = field.getDynamicObject(); object != nullptr && object->hasProperty ("Units"))
            csv << "," << csvField (memberText (field, "Units"));

        csv << "\r\n";
    };

    // Entries that are not objects are skipped in both lists, and a missing list adds no rows.
    if (auto* basic = root.getProperty ("BasicTEDS", {}).getArray())
        for (auto& field : *basic)
            if (field.getDynamicObject() != nullptr)
                appendRow ("Basic TEDS", field, false);

    if (auto* transducers = root.getProperty ("Transducers", {}).getArray())
    {
        for (auto& transducer : *transducers)
        {
            if (transducer.getDynamicObject() == nullptr)
                continue;

            // Each transducer's name is the section of all its property rows; a missing name gives
            // an empty section.
            const auto name = memberText (transducer, "TransducerName");

            if (auto* properties = transducer.getProperty ("Properties", {}).getArray())
                for (auto& field : *properties)
                    if (field.getDynamicObject() != nullptr)
                        appendRow (name, field, true);
        }
    }

    return juce::Result::ok();
}

void MicVerb::printExamples()
{
    Console::printLine();
    Console::printLine ("For example, to set the gain to 10x for MIC3 on the outer module slot:");
    Console::printLine();
    Console::printLine ("   zelkqel mic --slot=2 --input=3 --gain=10");
    Console::printLine();
    Console::printLine ("To enable constant current power for MIC2 for the inner module slot:");
    Console::printLine();
    Console::printLine ("   zelkqel mic --slot=1 --input=2 --ccp=on");
}
