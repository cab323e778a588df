#pragma once

#include "ModuleAPI.h"

/** The QEL-C module: firmware version, AUX lines, the 5 V and variable DC supplies, the
    current range, measured values and the over-current threshold and flag, each read from
    (and written to) the module's registers at once. Currents are in amperes. */
class ComboModuleAPI : public ModuleAPI
{
public:
    ComboModuleAPI (QELXUInterface::Ptr unit, juce::String* lastError, int slot, bool* changed);

    int getIntParameter (int id, int* value) override;
    int setIntParameter (int id, int value) override;
    int getDoubleParameter (int id, double* value) override;
    int setDoubleParameter (int id, double value) override;

private:
    /** Reads one register and puts the part that field takes from it into value. */
    int readField (int registerNumber, int* value, int (*field) (juce::uint16 reg));

    /** Reads one register, replaces the bits of mask with bits, and writes it back. */
    int updateRegister (int registerNumber, juce::uint16 mask, juce::uint16 bits);

    /** Writes one register and, when that succeeded, records the change. */
    int writeChanged (int registerNumber, juce::uint16 value);
};
