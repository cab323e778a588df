#pragma once

#include "ModuleAPI.h"

/** The QEL-T module (versions 2 and 3): the TDM framing fields of its control register (1) and
    FSYNC format register (2). Both are read once, at the first operation; settings change the
    copies only, and the fields set are written back, control register first, when the object is
    destroyed with the library context: merged into the registers as they are then, so that what
    another program changed meanwhile in other fields stays. */
class TModuleAPI : public ModuleAPI
{
public:
    TModuleAPI (QELXUInterface::Ptr unit, juce::String* lastError, int slot, bool* changed);
    ~TModuleAPI() override;

    int getIntParameter (int id, int* value) override;
    int setIntParameter (int id, int value) override;

private:
    /** Reads registers 1 and 2 into the copies unless that was done; -7 when a read failed. */
    int loadRegisters();

    bool loaded = false;
    juce::uint16 controlRegister = 0;
    juce::uint16 fsyncFormatRegister = 0;
    juce::uint16 controlFieldsSet = 0; // bits of the copies that settings changed
    juce::uint16 fsyncFormatFieldsSet = 0;
    bool dirty = false;
};
