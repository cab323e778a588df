#pragma once

#include "AnalogModuleAPI.h"

/** The QEL-H module: its one parameter is the headphone monitor select (1 or 2). */
class HeadphoneModuleAPI : public AnalogModuleAPI
{
public:
    HeadphoneModuleAPI (QELXUInterface::Ptr unit, juce::String* lastError, int slot, bool* changed);

    int getIntParameter (int id, int* value) override;
    int setIntParameter (int id, int value) override;
};
