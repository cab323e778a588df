#pragma once

#include "ModuleAPI.h"

/** The QEL-T module (versions 2 and 3): the TDM fields of its control and FSYNC format registers, read once at the
    first operation; settings change the copies, and the fields set are written back (control register first) when
    the library context is released. Owned by the context; used on the caller's thread only. */
class TModuleAPI : public ModuleAPI
{
public:
    TModuleAPI (QELXUInterface::Ptr unit, juce::String* lastError, int slot, bool* changed);
    /** Writes back what writeBack() has not written yet. */
    ~TModuleAPI() override;

    /** Merges the fields set into the registers as they are now, so that what another program changed
        meanwhile in other fields stays, and writes them back (the control register first); the failure
        text of the first write that failed. */
    juce::String writeBack() override;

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
