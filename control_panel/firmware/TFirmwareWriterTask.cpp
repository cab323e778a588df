#include "TFirmwareWriterTask.h"

#include "TModuleDFU.h"

#include "FirmwareTimings.h"

#include <CalibrationBlock.h>
#include <TDMRegisters.h>

#include <vector>

namespace
{
constexpr int readyLimitMilliseconds = 3000;
constexpr int readyPollMilliseconds = 100;

void storeLittleEndian (juce::uint8* at, juce::uint32 value, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        at[i] = (juce::uint8) (value >> (8 * i));
}
} // namespace

TFirmwareWriterTask::TFirmwareWriterTask (const juce::String& filePath, QELXUInterface::Ptr unit, int s,
                                          std::function<void (juce::Result)> onComplete)
    : FirmwareTask (std::move (unit), s, "Update QEL-T Module", std::move (onComplete))
{
    juce::MemoryBlock bytes;
    const auto file = juce::File::isAbsolutePath (filePath) ? juce::File (filePath) : juce::File();
    juce::FileInputStream in (file);
    if (in.openedOk())
        in.readIntoMemoryBlock (bytes, largestImage + 1); // one byte more shows a file too large

    setImage (static_cast<const juce::uint8*> (bytes.getData()), bytes.getSize(),
              (juce::uint16) TModuleDFU::getFileVersion (filePath));
    setStatus ("Writing to flash...");
}

TFirmwareWriterTask::TFirmwareWriterTask (const FirmwareImage& image, QELXUInterface::Ptr unit, int s,
                                          std::function<void (juce::Result)> onComplete)
    : FirmwareTask (std::move (unit), s, "Update QEL-T Module", std::move (onComplete))
{
    setImage (image.data, image.data != nullptr ? (size_t) image.size : 0, image.version);
    setStatus ("Writing to flash...");
}

TFirmwareWriterTask::~TFirmwareWriterTask()
{
    stopThreadAndWait();
}

void TFirmwareWriterTask::setImage (const juce::uint8* bytes, size_t length, juce::uint16 version)
{
    flashBuffer.reset();
    imageError.clear();

    if (length == 0 || bytes == nullptr)
    {
        imageError = "QEL-T firmware image is empty";
        return;
    }
    if (length > (size_t) largestImage)
    {
        imageError = "QEL-T firmware image too large";
        return;
    }

    const size_t size = (length + headerBytes + sectorBytes - 1) / sectorBytes * sectorBytes;
    flashBuffer.setSize (size);
    flashBuffer.fillWith (0xFF);

    auto* buffer = static_cast<juce::uint8*> (flashBuffer.getData());
    storeLittleEndian (buffer + 4, (juce::uint32) length, 2);
    storeLittleEndian (buffer + 6, version, 2);
    std::memcpy (buffer + headerBytes, bytes, length);

    const auto numWords = (length + headerBytes) / 4 - 1;
    std::vector<juce::uint32> words (numWords);
    for (size_t i = 0; i < numWords; ++i)
        words[i] = juce::ByteOrder::littleEndianInt (buffer + 4 + 4 * i);
    storeLittleEndian (buffer, calculateCRC (words.data(), (int) numWords), 4);
}

TFirmwareWriterTask::Header TFirmwareWriterTask::getHeader() const
{
    Header header;
    if (flashBuffer.getSize() < (size_t) headerBytes)
        return header;
    const auto* buffer = static_cast<const juce::uint8*> (flashBuffer.getData());
    header.checksum = juce::ByteOrder::littleEndianInt (buffer);
    header.length = juce::ByteOrder::littleEndianShort (buffer + 4);
    header.version = juce::ByteOrder::littleEndianShort (buffer + 6);
    return header;
}

bool TFirmwareWriterTask::isTargetUpToDate (juce::uint16 version)
{
    auto unit = getUnit();
    if (unit == nullptr)
        return false;

    // A module reset by an update just before is still starting and reports no version yet.
    const auto limit = FirmwareTimings::timeout (readyLimitMilliseconds);
    const auto start = FirmwareTimings::now();
    for (;;)
    {
        juce::uint16 state = 0;
        if (unit->getModuleRegister (slot, TDMRegisters::moduleState, state).wasOk())
        {
            if (state == TDMRegisters::noFirmware)
                return false;
            if (state == TDMRegisters::moduleReady)
                break;
        }
        if (FirmwareTimings::now() - start >= limit || ! pause (readyPollMilliseconds))
            return false;
    }

    juce::uint16 running = TDMRegisters::noFirmware;
    return unit->getModuleRegister (slot, TDMRegisters::version, running).wasOk()
           && ! TModuleDFU::isOutOfDate (running, version);
}

void TFirmwareWriterTask::runThreadedTask()
{
    auto unit = getUnit();
    if (unit == nullptr)
    {
        fail ("No QEL selected");
        return;
    }
    if (endsAsTargetGone())
        return;
    if (endsAsUpToDate())
        return;
    if (imageError.isNotEmpty())
    {
        refuse (imageError);
        return;
    }
    if (endsOnStopRequest ("TDM firmware update canceled"))
        return;

    writeExtendedFlash();
    if (outcome.failed())
        return;

    outcome = unit->resetModule (slot);
}

void TFirmwareWriterTask::writeExtendedFlash()
{
    auto unit = getUnit();
    const auto size = flashBuffer.getSize();
    const auto* position = static_cast<const juce::uint8*> (flashBuffer.getData());
    auto remaining = size;
    auto sectorAddress = firstSectorAddress;

    while (remaining > 0)
    {
        for (int page = 0; page < sectorBytes / pageBytes; ++page)
        {
            if (auto r = unit->writeExtendedFlashSectorBuffer (page * pageBytes, position); r.failed())
            {
                outcome = r;
                return;
            }
            position += pageBytes;
        }

        if (auto r = unit->commitExtendedFlashSector (sectorAddress); r.failed())
        {
            outcome = r;
            return;
        }

        remaining -= (size_t) sectorBytes;
        setProgress (1.0 - (double) remaining / (double) size);
        sectorAddress += (juce::uint32) sectorBytes;
    }
}
