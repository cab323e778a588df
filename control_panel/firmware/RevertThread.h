#pragma once

#include "InterfaceModuleFirmwareThread.h"

/** The revert of the interface module to the factory image it keeps, through the driver's
    firmware process, and the wait for the unit to come back. Made on the message thread; the run
    is on the task's thread. */
class RevertThread : public InterfaceModuleFirmwareThread
{
public:
    RevertThread (const juce::String& title, QELXUInterfaces& interfaces, QELXUInterface::Ptr unit,
                  std::function<void (juce::Result)> onComplete);
    ~RevertThread() override;

private:
    void runThreadedTask() override;
};
