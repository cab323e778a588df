/*
 * Both ways of starting a module update make the same ARMFirmwareWriterTask from the unit, slot
 * and completion; only the source of the image differs.
 */
#include "ARMModuleDFU.h"

#include "ARMFirmwareWriterTask.h"

Task::Ptr ARMModuleDFU::createTask (QELXUInterface::Ptr unit, int slot, const FirmwareImage& image, Completion onComplete)
{
    return new ARMFirmwareWriterTask (std::move (unit), slot, image, std::move (onComplete));
}

Task::Ptr ARMModuleDFU::createTask (QELXUInterface::Ptr unit, int slot, const juce::String& filePath, Completion onComplete)
{
    return new ARMFirmwareWriterTask (std::move (unit), slot, filePath, std::move (onComplete));
}
