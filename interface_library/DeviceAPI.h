#pragma once

#include "QELXUInterface.h"

struct ControlChangeNotifier;

/** The unit-wide parameters of the C interface; the only one is the audio clock source
    (QEL_DEVICE_CLOCK_SOURCE). Owned by the library context; caller's thread only. */
class DeviceAPI
{
public:
    DeviceAPI (QELXUInterface::Ptr unit, juce::String* lastError, ControlChangeNotifier* notifier);

    int getIntParameter (int id, int* value);
    int setIntParameter (int id, int value);

    /** Drops the reference to the unit (first step of releasing the context). */
    void releaseUnit() { unit = nullptr; }

private:
    QELXUInterface::Ptr unit;
    juce::String* lastError;
    ControlChangeNotifier* notifier;

    JUCE_DECLARE_NON_COPYABLE (DeviceAPI)
};
