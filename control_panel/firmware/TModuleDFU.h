#pragma once

#include "DFUBase.h"

/** The updater of the QEL-T module: writes its image into the interface's extended flash from a
    carried image or a file. Message thread only (getFileVersion: any thread). */
class TModuleDFU : public DFUBase
{
public:
    using DFUBase::DFUBase;

    Task::Ptr createTask (QELXUInterface::Ptr unit, int slot, const FirmwareImage& image, Completion onComplete) override;
    Task::Ptr createTask (QELXUInterface::Ptr unit, int slot, const juce::String& filePath, Completion onComplete) override;

    /** The version in a QEL-T image file's name: the first token (split at "_", "-", "." and " ")
        that begins with "0x", read as hexadecimal; 0 when there is none. */
    static int getFileVersion (const juce::String& filePath);

    /** Whether a QEL-T module reporting `moduleVersion` needs the image of `requiredVersion`:
        below it, or 0xFFFF (no firmware); current from there up to 0xFFFE. Any thread. */
    static bool isOutOfDate (int moduleVersion, juce::uint16 requiredVersion);
};
