#include "DFUBase.h"

#include <TaskQueue.h>

void DFUBase::updateFromImage (QELXUInterface::Ptr unit, int slot, const FirmwareImage& image, Completion onComplete)
{
    if (auto task = createTask (std::move (unit), slot, image, std::move (onComplete)))
        taskQueue->addTask (task);
}

void DFUBase::updateFromFile (QELXUInterface::Ptr unit, int slot, const juce::String& filePath, Completion onComplete)
{
    if (auto task = createTask (std::move (unit), slot, filePath, std::move (onComplete)))
        taskQueue->addTask (task);
}
