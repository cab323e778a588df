#pragma once

#include "FirmwareImage.h"
#include "FirmwareTask.h"

/** Writes a QEL-T module image into the interface's extended flash from address 0x30000, behind
    a header with its checksum, length and version, sector by sector, resets the module and reads
    the version it then runs. Only a whole QEL-T image is written. The first sector goes first
    with its header invalid and again, right, once every other sector is written, so a write that
    ends early in any way leaves no image that the module takes as valid. The flash buffer is
    built when the task is made. Made on the message thread; the run is on the task's thread. */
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

    /** From a file chosen by the user: a whole QEL-T image whose version, when its name gives
        one, is the one its header holds. */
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
    /** Writes one sector of `bytes` at `sectorAddress`: 64 pages, then the commit. */
    juce::Result writeSector (QELXUInterface& unit, const juce::uint8* bytes, juce::uint32 sectorAddress);
    /** After the reset: waits until the module is ready and reports the image's version, and
        keeps what it runs now. A module that reports no firmware or another version fails the
        run, saying what it reports; one that never gets ready or cannot be read is only said
        to be so. */
    void confirmRunningVersion (QELXUInterface& unit);
    /** "QEL-T module in the Outer slot" */
    juce::String moduleName() const;

    juce::MemoryBlock flashBuffer;
    juce::String imageError;
};
