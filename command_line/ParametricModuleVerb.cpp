/*
 * Shared base for commands that show or set integer parameters of the module in a slot. Slot rows
 * find or check the slot and make sure its module answers with settings. Show and apply hooks,
 * built per parameter id, read or write that parameter through the library. Each read and write
 * first calls checkModule on the chosen slot, then formats the value with the option's own
 * formatter or the default for its type, and prints one line.
 */
#include "ParametricModuleVerb.h"

#include "Console.h"
#include "ModuleAnswers.h"

ParametricModuleVerb::ParametricModuleVerb (Library::Ptr lib, juce::StringArray verbNames,
                                            juce::String verbDescription,
                                            const juce::ArgumentList& argumentList,
                                            std::vector<Option> optionTable)
    : Verb (std::move (lib), std::move (verbNames), std::move (verbDescription), argumentList,
            std::move (optionTable), true)
{
}

juce::Result ParametricModuleVerb::setModuleParameter (int parameterId, int value, Option::Type type,
                                                       const juce::String& label,
                                                       const juce::String& displayText)
{
    const auto slot = getSlot();

    // The module check runs before every write, so nothing is written to a slot that fails it.
    auto result = checkModule (slot);
    if (result.failed())
        return result;

    const auto code = writeModuleParameter (slot.zeroBased(), parameterId, value);
    if (code != 0)
        return getErrorText (code);

    // Boolean options print Enabled or Disabled followed by slot and label; other options print
    // Set <slot> <label> to <display text>.
    if (type == Option::Type::Boolean)
        printResult (juce::String (value != 0 ? "Enabled" : "Disabled") + " " + getSlotLabel (slot) + " " + label, true);
    else
        printResult ("Set " + getSlotLabel (slot) + " " + label + " to " + displayText, true);

    return juce::Result::ok();
}

int ParametricModuleVerb::writeModuleParameter (int slot, int parameterId, int value)
{
    return library->QEL_setModuleIntParameter (slot, parameterId, value);
}

// The flag is true for writes and false for reads; this version ignores it.
void ParametricModuleVerb::printResult (const juce::String& line, bool)
{
    Console::printLine (line);
}

juce::Result ParametricModuleVerb::checkModuleAnswers (ModuleSlot slot)
{
    const auto answers = ModuleAnswers::of (*library, slot.zeroBased());

    // An unreadable version reports the library's error text; a module that is not ready reports
    // the slot label and describe's sentence.
    if (answers.state == ModuleAnswers::State::unreadable)
        return getErrorText (answers.failureCode);

    if (! answers.holdValues())
        return juce::Result::fail (getSlotLabel (slot) + ": " + answers.describe());

    return juce::Result::ok();
}

juce::Result ParametricModuleVerb::applyModuleParameter (int parameterId, const Option& option)
{
    return setModuleParameter (parameterId, (int) option.value, option.type, option.label,
                               getDisplayText (option, option.value));
}

juce::Result ParametricModuleVerb::showModuleParameter (int parameterId, const Option& option)
{
    const auto slot = getSlot();

    auto result = checkModule (slot);
    if (result.failed())
        return result;

    int value = 0;
    const auto code = library->QEL_getModuleIntParameter (slot.zeroBased(), parameterId, &value);
    if (code != 0)
        return getErrorText (code);

    printResult (getSlotLabel (slot) + " " + option.label + " is " + getDisplayText (option, value), false);
    return juce::Result::ok();
}

juce::String ParametricModuleVerb::getDisplayText (const Option& option, const juce::var& value)
{
    // The option's own formatter wins; otherwise the value is formatted as an integer according to
    // the option's type.
    return option.formatValue ? option.formatValue (option, value) : formatValue ((int) value, option.type);
}

Verb::OptionRow ParametricModuleVerb::moduleSlotRow (const juce::String& label, bool outerFirst,
                                                     const juce::String& notFoundMessage)
{
    auto slot = slotRow (label);
    // Only the slot the search found has its answers checked, so a module there that is not ready
    // fails the command instead of letting the other slot be tried.
    slot.whenAbsent = [this, outerFirst, notFoundMessage] (Option& option) {
        auto result = findModuleSlot (option, outerFirst, notFoundMessage);
        return result.wasOk() ? checkModuleAnswers (getSlot()) : result;
    };
    slot.validateText = [this] (const juce::String& text) {
        // Typed slot text is one-based: --slot=2 is zero-based 1, the outer slot.
        const auto given = ModuleSlot::fromOneBased (parseInteger (text));
        auto result = checkModule (given);
        return result.wasOk() ? checkModuleAnswers (given) : result;
    };
    return slot;
}

juce::Result ParametricModuleVerb::findModuleSlot (Option& slotOption, bool outerFirst,
                                                   const juce::String& notFoundMessage)
{
    for (int i = 0; i < 2; ++i)
    {
        // With outerFirst the order is outer then center, otherwise center then outer; the first
        // slot that passes checkModule is stored one-based.
        const auto slot = ModuleSlot::fromZeroBased (outerFirst ? QEL_SLOT_OUTER - i : QEL_SLOT_CENTER + i);

        if (checkModule (slot).wasOk())
        {
            slotOption.value = slot.oneBased();
            return juce::Result::ok();
        }
    }

    return juce::Result::fail (notFoundMessage);
}

Verb::Option::Hook ParametricModuleVerb::showHook (int parameterId)
{
    // The parameter id is captured by value, so each option row gets a hook bound to its own
    // parameter.
    return [this, parameterId] (Option& option) { return showModuleParameter (parameterId, option); };
}

Verb::Option::Hook ParametricModuleVerb::applyHook (int parameterId)
{
    return [this, parameterId] (Option& option) { return applyModuleParameter (parameterId, option); };
}
