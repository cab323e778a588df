/*
 * Feeds the carried interface image to DownloadThread. The refusal check runs checkWholeImage for
 * the interface kind, and the load hands the bytes to the driver with their header's version as
 * the expected one.
 */
#include "MemoryDownloadThread.h"

#include "FirmwareImage.h"
#include "UpdateTarget.h"

MemoryDownloadThread::MemoryDownloadThread (QELXUInterfaces& list, QELXUInterface::Ptr unit, const juce::uint8* bytes,
                                            juce::uint64 count, std::function<void (juce::Result)> onComplete)
    : DownloadThread (list, std::move (unit), std::move (onComplete)), data (bytes), size (count)
{
}

MemoryDownloadThread::~MemoryDownloadThread()
{
    stopThreadAndWait();
}

juce::String MemoryDownloadThread::refusalBeforeWriting() const
{
    if (size >= ((juce::uint64) 1 << 32))
        return {}; // said by the load, as the driver takes no more than 32 bits of length
    return FirmwareImage::checkWholeImage (data, size, UpdateTarget::interfaceKind, "the QEL interface");
}

TUsbAudioStatus MemoryDownloadThread::loadFirmwareImage()
{
    if (size >= ((juce::uint64) 1 << 32))
    {
        fail ("Firmware data too large");
        return statusImageUnavailable;
    }
    // When the header cannot be read, no version is expected and the load still goes ahead.
    if (const auto header = FirmwareImage::readHeader (data, size))
        expectVersion (header->version);
    return loadImageIntoDriver (data, (juce::uint32) size);
}
