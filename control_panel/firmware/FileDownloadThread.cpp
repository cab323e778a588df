#include "FileDownloadThread.h"

FileDownloadThread::FileDownloadThread (QELXUInterfaces& list, QELXUInterface::Ptr unit, const juce::File& f,
                                        std::function<void (juce::Result)> onComplete)
    : DownloadThread (list, std::move (unit), std::move (onComplete)), file (f)
{
}

FileDownloadThread::~FileDownloadThread()
{
    stopThreadAndWait();
}

TUsbAudioStatus FileDownloadThread::loadFirmwareImage()
{
    // A file too large to be an image is refused before it is read, and the read never takes
    // more than one byte past the largest size, whatever the file grew to meanwhile.
    if (file.getSize() > maximumFileBytes)
    {
        fail ("Firmware file too large");
        return statusImageUnavailable;
    }

    juce::MemoryBlock bytes;
    juce::FileInputStream in (file);
    if (in.openedOk())
        in.readIntoMemoryBlock (bytes, maximumFileBytes + 1);

    if (bytes.isEmpty())
    {
        fail ("Unable to load firmware file " + file.getFullPathName());
        return statusImageUnavailable;
    }
    if ((juce::int64) bytes.getSize() > maximumFileBytes)
    {
        fail ("Firmware file too large");
        return statusImageUnavailable;
    }
    if ((juce::int64) bytes.getSize() < minimumFileBytes)
    {
        fail ("Firmware file too small");
        return statusImageUnavailable;
    }

    return loadImageIntoDriver (static_cast<const juce::uint8*> (bytes.getData()), (juce::uint32) bytes.getSize());
}
