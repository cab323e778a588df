/*
 * Implements the device command, whose single clock option works in three ways. It checks a word
 * against clockWords, shows the current source read from the device, or maps the word to a source
 * number and writes it. setClockSource and getClockSourceName are static and take the library, so
 * they work without a DeviceVerb. The name of source 4 depends on whether a T module sits in the
 * outer slot.
 */
#include "DeviceVerb.h"

#include "Console.h"
#include "SessionIdentifiers.h"

DeviceVerb::DeviceVerb (Library::Ptr lib, const juce::ArgumentList& argumentList)
    : Verb (std::move (lib), { "device", "qel", "unit" }, "Device-level configuration", argumentList, {}, true)
{
    options = makeOptions ({
        { SessionIdentifiers::get().ClockSource,
          { "--clock", "--clock-source", "--audio-clock" },
          "=<internal|usb>",
          Option::Type::Text,
          "Clock source",
          "Set the audio clock source for the entire QEL",
          {},
          {},
          [this] (const juce::String& text) { return checkClockWord (text); },
          [this] (Option&) { return showClockSource(); },
          [this] (Option& option) { return applyClockSource (option); } },
    });

    clockWords = { "internal", "usb", "tdm" };
}

juce::Result DeviceVerb::checkClockWord (const juce::String& text) const
{
    if (clockWords.contains (text))
        return juce::Result::ok();

    return juce::Result::fail ("Invalid clock type");
}

juce::Result DeviceVerb::applyClockSource (const Option& option)
{
    const auto word = option.value.toString().toLowerCase();

    if (! clockWords.contains (word))
        return juce::Result::fail ("Invalid clock type");

    // Maps the lowered word to a source number: "usb" gives 2, "tdm" gives 4, and the remaining
    // accepted word, "internal", gives 1.
    const int source = word == "usb" ? 2 : (word == "tdm" ? 4 : 1);
    return setClockSource (library, source);
}

juce::Result DeviceVerb::setClockSource (Library::Ptr lib, int source)
{
    const auto code = lib->QEL_setDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE, source);
    if (code != 0)
        return getErrorText (code);

    // The confirmation names the source through getClockSourceName, so setting "tdm" prints "outer
    // module" when no T module sits in the outer slot.
    Console::printLine ("Set QEL clock to " + getClockSourceName (lib, source));
    return juce::Result::ok();
}

juce::Result DeviceVerb::showClockSource()
{
    // The source starts at 1 before the read. If the read fails, its error is returned and nothing
    // is printed.
    int source = 1;
    const auto code = library->QEL_getDeviceIntParameter (QEL_DEVICE_CLOCK_SOURCE, &source);
    if (code != 0)
        return getErrorText (code);

    Console::printLine ("QEL is set to " + getClockSourceName (library, source) + " clock");
    return juce::Result::ok();
}

juce::String DeviceVerb::getClockSourceName (Library::Ptr lib, int source)
{
    switch (source)
    {
        case 1: return "internal";
        case 2: return "USB";
        case 3: return "center module";
        case 4: return lib->QEL_hasTModule (QEL_SLOT_OUTER) != 0 ? "TDM" : "outer module";
        default: return "unknown";
    }
}

void DeviceVerb::printExamples()
{
    Console::printLine();
    Console::printLine ("For example, to set the QEL to internal audio clock:");
    Console::printLine();
    Console::printLine ("   zelkqel device --clock=internal");
    Console::printLine();
}
