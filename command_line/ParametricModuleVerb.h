#pragma once

#include "Verb.h"

/** Base of the module commands (combo, headphone, TDM): the shared show and set steps
    for module integer parameters, each guarded by the command's own module test.
    Always requires a connected unit. Main thread only. */
class ParametricModuleVerb : public Verb
{
public:
    ParametricModuleVerb (Library::Ptr library, juce::StringArray names, juce::String description,
                          const juce::ArgumentList& args, std::vector<Option> options);

    /** Ok when the slot holds this command's module, else a failure naming the slot. */
    virtual juce::Result checkModule (ModuleSlot slot) = 0;

    /** Ok when the module in the slot answers with its settings: a QEL-T that is not ready and a
        QEL-C without firmware answer all ones, which are neither shown nor written from; the
        failure is one line naming the slot. Checked once the slot is known, before any value. */
    juce::Result checkModuleAnswers (ModuleSlot slot);

    juce::Result setModuleParameter (int parameterId, int value, Option::Type type,
                                     const juce::String& label, const juce::String& displayText);
    juce::Result applyModuleParameter (int parameterId, const Option& option);
    juce::Result showModuleParameter (int parameterId, const Option& option);

protected:
    /** The row of a module command's --slot option: a given slot must hold the module;
        without one, the first slot that holds it is taken (outer slot first when outerFirst). */
    OptionRow moduleSlotRow (const juce::String& label, bool outerFirst, const juce::String& notFoundMessage);

    /** Hooks that show or apply one module parameter through the steps above. */
    Option::Hook showHook (int parameterId);
    Option::Hook applyHook (int parameterId);

    /** Where the steps above send a parameter to the library; the library's code. */
    virtual int writeModuleParameter (int slot, int parameterId, int value);

    /** Where the steps above send a line they print: a shown value, or a write's confirmation. */
    virtual void printResult (const juce::String& line, bool confirmsWrite);

private:
    /** A parameter value as printed: the option's own formatter, else the one for its kind. */
    static juce::String getDisplayText (const Option& option, const juce::var& value);

    juce::Result findModuleSlot (Option& slotOption, bool outerFirst, const juce::String& notFoundMessage);
};
