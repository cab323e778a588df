#pragma once

#include "ModuleAPI.h"

/** The QEL-B module: no parameters are offered through the library yet, so every operation
    answers -9 as the base does. */
class BluetoothModuleAPI : public ModuleAPI
{
public:
    BluetoothModuleAPI (QELXUInterface::Ptr unit, juce::String* lastError, int slot, bool* changed);

    int getIntParameter (int id, int* value) override;
    int setIntParameter (int id, int value) override;
};
