#pragma once

#include "QELXUInterface.h"

#include <memory>

/** The parameters of the module in one slot that are not per-channel controls, named by 32-bit ids. This base
    answers every operation with -9 (not supported) and stands for empty slots and modules without parameters.
    Owned by the library context; used on the caller's thread only. */
class ModuleAPI
{
public:
    ModuleAPI (QELXUInterface::Ptr unit, juce::String* lastError, int slot, bool* changed);
    virtual ~ModuleAPI();

    virtual int getIntParameter (int id, int* value);
    virtual int setIntParameter (int id, int value);
    virtual int getDoubleParameter (int id, double* value);
    virtual int setDoubleParameter (int id, double value);
    virtual int getOutputChannelIntParameter (int, int, int* value);
    virtual int setOutputChannelIntParameter (int, int, int value);

    /** Writes what the object keeps for the unit and has not written yet (the QEL-T's settings);
        called as the context is released. The failure text, empty when all was written. */
    virtual juce::String writeBack() { return {}; }

    /** The object for a slot's entry of the unit's module-type list (its low 8 bits). */
    static std::unique_ptr<ModuleAPI> create (int moduleCode, QELXUInterface::Ptr unit,
                                              juce::String* lastError, int slot, bool* changed);

protected:
    /** One module register of this slot; false when the request failed. */
    bool readRegister (int registerNumber, juce::uint16& value);
    bool writeRegister (int registerNumber, juce::uint16 value);

    /** Reads a register and writes what change makes of it, as one step for every program of
        the user; false when a request failed or another program held the unit too long. */
    bool changeRegister (int registerNumber, const std::function<juce::uint16 (juce::uint16)>& change);

    /** Records that a control was changed through the context. */
    void markChanged() noexcept { *changed = true; }

    QELXUInterface::Ptr unit;
    juce::String* lastError;
    const int slot;
    bool* changed;

    JUCE_DECLARE_NON_COPYABLE (ModuleAPI)
};
