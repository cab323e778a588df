#include "TModuleWrites.h"

#include "InterruptDeferral.h"

TModuleWrites::TModuleWrites (Library& lib, int moduleSlot) : library (lib), slot (moduleSlot) {}

int TModuleWrites::set (int parameter, int value)
{
    const auto code = library.QEL_setModuleIntParameter (slot, parameter, value);
    if (code == 0)
        settings.push_back ({ parameter, value });
    return code;
}

TModuleWrites::Outcome TModuleWrites::commit()
{
    Outcome outcome;
    if (settings.empty())
        return outcome;

    // A new context releases the old one, whose release writes the settings (the control
    // register, then the FSYNC register, which an interrupt does not come between); the new one
    // opens the same unit again and reads the module afresh.
    {
        const InterruptDeferral::Scope bothRegisters;
        library.QEL_initialize();
    }

    // The new context tells whether it found the same unit again and whether the write failed.
    char text[1024] = {};
    library.QEL_getErrorString (text, sizeof (text));
    const auto told = juce::String::fromUTF8 (text);
    const juce::String changed (QEL_UNIT_CHANGED_TEXT);

    outcome.unitGone = told.startsWith (changed) || library.QEL_isQELConnected() != 1;
    outcome.writeFailure = told.startsWith (changed) ? told.fromFirstOccurrenceOf ("; ", false, false) : told;

    // Another unit is never read back in its place.
    if (outcome.unitGone)
        return outcome;

    for (; outcome.held < settings.size(); ++outcome.held)
    {
        // The module holds the last value set for a parameter.
        const auto& setting = settings[outcome.held];
        auto expected = setting.value;
        for (auto& later : settings)
            if (later.parameter == setting.parameter)
                expected = later.value;

        int value = 0;
        if (library.QEL_getModuleIntParameter (slot, setting.parameter, &value) != 0 || value != expected)
            break;
    }

    return outcome;
}

juce::String TModuleWrites::Outcome::describeFailure (const juce::String& slotLabel) const
{
    const auto failed = writeFailure.isEmpty() ? juce::String() : " (writing them failed: " + writeFailure + ")";

    if (unitGone)
        return "The QEL is no longer connected: the QEL-T settings for " + slotLabel + " could not be read back" + failed
               + ", and nothing more was written";

    return writeFailure.isEmpty() ? juce::String() : "Writing the QEL-T settings for " + slotLabel + " failed: " + writeFailure;
}
