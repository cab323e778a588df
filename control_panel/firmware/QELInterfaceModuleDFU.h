#pragma once

#include "DFUBase.h"

class QELXUInterfaces;

/** The interface module's updater: downloads an image (carried or from a file) through the
    driver's firmware process, and reverts the unit to its factory image. Message thread only. */
class QELInterfaceModuleDFU : public DFUBase
{
public:
    QELInterfaceModuleDFU (TaskQueue& queue, QELXUInterfaces& interfaces);

    Task::Ptr createTask (QELXUInterface::Ptr unit, int slot, const FirmwareImage& image, Completion onComplete) override;
    Task::Ptr createTask (QELXUInterface::Ptr unit, int slot, const juce::String& filePath, Completion onComplete) override;

    /** Queues the revert of the unit to its factory image. */
    void revertToFactoryImage (QELXUInterface::Ptr unit, Completion onComplete);

    /** Whether a firmware file suits every connected unit: the version after the last "_" of its
        name (bit 11 set: encrypted) must match each unit's lock state (bit 11 of its revision).
        A file of a size the driver takes must also be a whole interface image whose header
        holds the version its name gives. */
    juce::Result checkImageFile (const juce::String& filePath) const;

    /** Who keeps a record of an interface update in progress (message thread): told the unit's
        device instance id when a download or revert task is made, and an empty id when it has
        ended, whatever its outcome. */
    void recordUpdatesWith (std::function<void (const juce::String& unitId)> recorder) { record = std::move (recorder); }

private:
    /** onComplete, recorded: the update of `unit` is recorded now, and its end before onComplete. */
    Completion recorded (const QELXUInterface::Ptr& unit, Completion onComplete) const;

    QELXUInterfaces* const interfaces;
    std::function<void (const juce::String&)> record;
};
