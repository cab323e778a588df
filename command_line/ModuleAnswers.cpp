/*
 * Asks the QEL-T or QEL-C module in a slot for its firmware version register and sorts the answer
 * into values, not ready or unreadable; describe turns that state into a sentence for messages.
 */
#include "ModuleAnswers.h"

#include "ComboRegisters.h"
#include "TDMRegisters.h"
#include "Verb.h"

ModuleAnswers ModuleAnswers::of (Library& library, int slot)
{
    ModuleAnswers answers;
    int parameter = 0, allOnes = 0;

    // QEL-T is tested before QEL-C; a slot with neither keeps the default state, values, and an
    // empty kind.
    if (library.QEL_hasTModule (slot) != 0)
    {
        answers.kind = "QEL-T";
        parameter = QEL_TDM_VERSION;
        allOnes = TDMRegisters::noFirmware;
    }
    else if (library.QEL_hasComboModule (slot) != 0)
    {
        answers.kind = "QEL-C";
        parameter = QEL_COMBO_FIRMWARE_VERSION;
        allOnes = ComboRegisters::noFirmware;
    }
    else
    {
        return answers;
    }

    int version = 0;
    // A failed read keeps the library's code for the message; a value equal to that module kind's
    // all-ones value means not ready.
    if (const auto code = library.QEL_getModuleIntParameter (slot, parameter, &version); code != 0)
    {
        answers.state = State::unreadable;
        answers.failureCode = code;
    }
    else if (version == allOnes)
    {
        answers.state = State::notReady;
    }

    return answers;
}

juce::String ModuleAnswers::describe() const
{
    const auto module = "the " + kind + " module ";

    switch (state)
    {
        case State::notReady: return module + "is not ready (or has no firmware)";
        case State::unreadable: return module + "could not be read (" + Verb::getErrorText (failureCode).getErrorMessage() + ")";
        case State::values: break;
    }

    return module + "answers with its settings";
}
