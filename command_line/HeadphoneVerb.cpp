/*
 * Implements the headphone command for QEL-H modules, with a slot option and one channel option
 * that picks the left or right output for impedance measurement. parseChannel reads the channel
 * text both when it is checked and when it is applied. The value written to the monitor-select
 * parameter is 1 for left and 2 for right. checkModule refuses any slot whose module type is not
 * QEL_MODULE_H.
 */
#include "HeadphoneVerb.h"

#include "Console.h"
#include "SessionIdentifiers.h"

HeadphoneVerb::HeadphoneVerb (Library::Ptr lib, const juce::ArgumentList& argumentList)
    : ParametricModuleVerb (std::move (lib), { "headphone", "hp", "h", "head" },
                            "Configure an QEL-H module", argumentList, {})
{
    const auto& ids = SessionIdentifiers::get();

    options = makeOptions ({
        moduleSlotRow ("Slot", false, "QEL-H module not found"),
        { ids.HeadphoneImpedanceSelect,
          { "--headphone-impedance-channel", "--headphone-impedance-select", "--headphone-channel", "--hp-channel" },
          "[=<left|right>]",
          Option::Type::Choice,
          "headphone impedance channel",
          "Select the left or right headphone output for impedance measurement",
          {},
          {},
          [] (const juce::String& text) {
              // The check only validates the text. The parsed channel is discarded here and parsed
              // again in applyChannel.
              int ignored = 0;
              return parseChannel (text, ignored);
          },
          showHook (QEL_HEADPHONE_MONITOR_SELECT),
          [this] (Option& option) { return applyChannel (option); },
          [] (const Option&, const juce::var& value) { return juce::String ((int) value == 1 ? "left" : "right"); } },
    });
}

juce::Result HeadphoneVerb::checkModule (ModuleSlot slot)
{
    if (library->QEL_getModuleType (slot.zeroBased()) == QEL_MODULE_H)
        return juce::Result::ok();

    return juce::Result::fail ("QEL-H module not found for " + getSlotLabel (slot));
}

juce::Result HeadphoneVerb::parseChannel (const juce::String& text, int& channel)
{
    // Matching ignores case, so "Left", "L" and "l" all give channel 1.
    if (text.equalsIgnoreCase ("left") || text.equalsIgnoreCase ("l"))
    {
        channel = 1;
        return juce::Result::ok();
    }

    if (text.equalsIgnoreCase ("right") || text.equalsIgnoreCase ("r"))
    {
        channel = 2;
        return juce::Result::ok();
    }

    return juce::Result::fail ("Invalid channel parameter");
}

juce::Result HeadphoneVerb::applyChannel (const Option& option)
{
    int channel = 0;
    auto result = parseChannel (option.text, channel);
    if (result.failed())
        return result;

    // The slot is the one chosen through the slot option. The library takes its zero-based form,
    // while the printed line names it with getSlotLabel.
    const auto slot = getSlot();
    const auto code = library->QEL_setModuleIntParameter (slot.zeroBased(), QEL_HEADPHONE_MONITOR_SELECT, channel);
    if (code != 0)
        return getErrorText (code);

    Console::printLine ("Set " + getSlotLabel (slot) + " headphone impedance channel to "
                        + (channel == 1 ? "left" : "right"));
    return juce::Result::ok();
}

void HeadphoneVerb::printExamples()
{
    Console::printLine();
    Console::printLine ("For example, to set the QEL-H module in slot 2 to measure impedance for the right output:");
    Console::printLine();
    Console::printLine ("   zelkqel headphone --slot=2 --headphone-impedance-channel=right");
    Console::printLine();
}
