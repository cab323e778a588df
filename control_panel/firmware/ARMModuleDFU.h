#pragma once

#include "DFUBase.h"

/** The updater of the QEL-C and QEL-B modules: programs the module's flash from a carried image
    or a file. Message thread only. */
class ARMModuleDFU : public DFUBase
{
public:
    using DFUBase::DFUBase;

    Task::Ptr createTask (QELXUInterface::Ptr unit, int slot, const FirmwareImage& image, Completion onComplete) override;
    Task::Ptr createTask (QELXUInterface::Ptr unit, int slot, const juce::String& filePath, Completion onComplete) override;
};
