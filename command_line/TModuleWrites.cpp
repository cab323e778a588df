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

size_t TModuleWrites::commit()
{
    if (settings.empty())
        return 0;

    // A new context releases the old one, whose release writes the settings (the control
    // register, then the FSYNC register, which an interrupt does not come between); the new one
    // reads the module afresh.
    {
        const InterruptDeferral::Scope bothRegisters;
        library.QEL_initialize();
    }

    for (size_t i = 0; i < settings.size(); ++i)
    {
        // The module holds the last value set for a parameter.
        auto expected = settings[i].value;
        for (auto& later : settings)
            if (later.parameter == settings[i].parameter)
                expected = later.value;

        int value = 0;
        if (library.QEL_getModuleIntParameter (slot, settings[i].parameter, &value) != 0 || value != expected)
            return i;
    }

    return settings.size();
}
