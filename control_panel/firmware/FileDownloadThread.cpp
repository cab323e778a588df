/*
 * Reads a user-chosen interface firmware file on the task's thread when the download asks for its
 * image. The file is refused unless its size is in range and it is a whole interface image whose
 * header version matches the version in the file's name. Only then are the bytes handed to the
 * driver. They live only inside loadFirmwareImage and are released when it returns.
 */
#include "FileDownloadThread.h"

#include "FirmwareImage.h"
#include "UpdateTarget.h"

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

    // Empty covers both a file that would not open and one that holds nothing.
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

    // The file may have changed since it was chosen.
    const auto namedVersion = (juce::uint32) file.getFileNameWithoutExtension().fromLastOccurrenceOf ("_", false, false).getHexValue32();
    // A name ending in "_4837" gives 0x4837 here, which imageRefusal compares with the header's
    // version.
    if (const auto refusal = imageRefusal (bytes, namedVersion); refusal.isNotEmpty())
    {
        fail (refusal);
        return statusImageUnavailable;
    }

    // The header is dereferenced without a check because imageRefusal has just passed
    // checkWholeImage, which needs a header to succeed.
    expectVersion (FirmwareImage::readHeader (static_cast<const juce::uint8*> (bytes.getData()), bytes.getSize())->version);
    return loadImageIntoDriver (static_cast<const juce::uint8*> (bytes.getData()), (juce::uint32) bytes.getSize());
}

juce::String FileDownloadThread::imageRefusal (const juce::MemoryBlock& bytes, juce::uint32 namedVersion)
{
    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    // The whole-image check comes first, so readHeader below always finds a header.
    if (auto refusal = FirmwareImage::checkWholeImage (data, bytes.getSize(), UpdateTarget::interfaceKind, "the QEL interface");
        refusal.isNotEmpty())
        return refusal;

    const auto held = FirmwareImage::readHeader (data, bytes.getSize())->version;
    // held is 16 bits while the name may give more digits: "_14837" gives 0x14837, which no header
    // version can match.
    if (held != namedVersion)
        return "This firmware image holds version " + juce::String::toHexString ((int) held) + ", but its name says "
               + juce::String::toHexString ((int) namedVersion) + ". Nothing was written.";
    return {};
}
