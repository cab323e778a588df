/*
 * Makes the QEL-T module's update tasks, from the carried image or a file, and gives two version
 * checks: one read from an image file's name, one comparing a module's reported version with a
 * required one.
 */
#include "TModuleDFU.h"

#include "TFirmwareWriterTask.h"

Task::Ptr TModuleDFU::createTask (QELXUInterface::Ptr unit, int slot, const FirmwareImage& image, Completion onComplete)
{
    return new TFirmwareWriterTask (image, std::move (unit), slot, std::move (onComplete));
}

Task::Ptr TModuleDFU::createTask (QELXUInterface::Ptr unit, int slot, const juce::String& filePath, Completion onComplete)
{
    return new TFirmwareWriterTask (filePath, std::move (unit), slot, std::move (onComplete));
}

int TModuleDFU::getFileVersion (const juce::String& filePath)
{
    juce::StringArray tokens;
    tokens.addTokens (FirmwareTask::fileNameOf (filePath), "_-. ", "");

    for (const auto& token : tokens)
        if (token.startsWith ("0x"))
            return token.substring (2).getHexValue32();
    return 0;
}

bool TModuleDFU::isOutOfDate (int moduleVersion, juce::uint16 requiredVersion)
{
    const auto v = (juce::uint16) moduleVersion;
    // Counted from requiredVersion with 16-bit wrap: with 0x0228 required, 0x0228 and 0xFFFE give
    // 0 and 0xFDD6, not above 0xFDD6, so current; 0xFFFF gives 0xFDD7 and 0x0227 gives 0xFFFF,
    // both out of date.
    return (juce::uint16) (v - requiredVersion) > (juce::uint16) (0xFFFE - requiredVersion);
}
