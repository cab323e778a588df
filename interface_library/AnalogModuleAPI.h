#pragma once

#include "ModuleAPI.h"

/** Modules with analogue channels and no module parameters (QEL-A, QEL-S, QEL-L and their
    versions, and the base of QEL-H): the output-channel operations answer -4. */
class AnalogModuleAPI : public ModuleAPI
{
public:
    AnalogModuleAPI (int moduleTypeCode, QELXUInterface::Ptr unit, juce::String* lastError, int slot, bool* changed);

    int getOutputChannelIntParameter (int, int, int* value) override;
    int setOutputChannelIntParameter (int, int, int value) override;

    int getModuleTypeCode() const noexcept { return moduleTypeCode; }

private:
    const juce::int32 moduleTypeCode;
};
