#pragma once

#include "FirmwareImage.h"
#include "FirmwareTask.h"

/** Writes a QEL-T module image into the interface's extended flash from address 0x30000, behind
    a header with its checksum, length and version, sector by sector, and then resets the module.
    The flash buffer is built when the task is made. Made on the message thread; the run is on
    the task's thread. */
class TFirmwareWriterTask : public FirmwareTask
{
public:
    static constexpr juce::uint32 firstSectorAddress = 0x30000;
    static constexpr int sectorBytes = 4096;
    static constexpr int pageBytes = 64;
    static constexpr int headerBytes = 8;
    static constexpr int largestImage = 0xFFFF; // the header keeps the length in 16 bits

    /** The header at the start of the flash buffer, little-endian. */
    struct Header
    {
        juce::uint32 checksum = 0;
        juce::uint16 length = 0;
        juce::uint16 version = 0;
    };

    /** From a file chosen by the user; the version comes from the file's name. */
    TFirmwareWriterTask (const juce::String& filePath, QELXUInterface::Ptr unit, int slot,
                         std::function<void (juce::Result)> onComplete);
    /** From the image the control panel carries. */
    TFirmwareWriterTask (const FirmwareImage& image, QELXUInterface::Ptr unit, int slot,
                         std::function<void (juce::Result)> onComplete);
    ~TFirmwareWriterTask() override;

    /** Builds the flash buffer: header, image, 0xFF up to a whole number of sectors. An image of
        no bytes or of more than the header can describe builds nothing and fails the run. */
    void setImage (const juce::uint8* bytes, size_t length, juce::uint16 version);

    const juce::MemoryBlock& getFlashBuffer() const noexcept { return flashBuffer; }
    Header getHeader() const;

private:
    void runThreadedTask() override;
    /** Waits (up to the module's start-up time) for the module to report that it is ready or
        has no firmware, then reads its version register. A module that does not get ready, or
        whose registers cannot be read, counts as out of date. */
    bool isTargetUpToDate (juce::uint16 version) override;
    void writeExtendedFlash();

    juce::MemoryBlock flashBuffer;
    juce::String imageError;
};
