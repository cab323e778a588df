/*
 * Writes a QEL-T module's firmware into its extended flash. Each constructor builds a buffer of
 * whole sectors from the image, a file or a carried one, with a header of checksum, length and
 * version in front, and records any reason to refuse the image. The run then checks, in order,
 * that the unit is there, that the target is not gone, that it is not already up to date, that the
 * image has no error, and that no stop was asked for. Only then does it write the flash with the
 * real header last, reset the module and confirm the version the module reports.
 * setLeftWithoutFirmware marks the time during which the module holds no valid image.
 */
#include "TFirmwareWriterTask.h"

#include "TModuleDFU.h"

#include "FirmwareTimings.h"

#include <CalibrationBlock.h>
#include <TDMRegisters.h>

#include <vector>

namespace
{
// isTargetUpToDate and confirmRunningVersion both use this wait for the module to get ready and
// this poll interval.
constexpr int readyLimitMilliseconds = 3000;
constexpr int readyPollMilliseconds = 100;

// Low byte first. For example, 0x1234 stored in 2 bytes gives 0x34 and then 0x12.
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
    // A relative path gives an empty File that does not open. The bytes then stay empty, and
    // setImage refuses the image as empty.
    juce::MemoryBlock bytes;
    const auto file = juce::File::isAbsolutePath (filePath) ? juce::File (filePath) : juce::File();
    juce::FileInputStream in (file);
    if (in.openedOk())
        in.readIntoMemoryBlock (bytes, largestImage + 1); // one byte more shows a file too large

    const auto* data = static_cast<const juce::uint8*> (bytes.getData());
    const auto header = FirmwareImage::readHeader (data, bytes.getSize());
    const auto namedVersion = TModuleDFU::getFileVersion (filePath);
    // The version in the file's name wins when it is nonzero. Otherwise the header's version is
    // used, and with neither the version is 0.
    setImage (data, bytes.getSize(), (juce::uint16) (namedVersion != 0 || ! header ? namedVersion : header->version));

    // A whole QEL-T image, and the version its name gives is the one it holds.
    if (imageError.isEmpty())
        imageError = FirmwareImage::checkWholeImage (data, bytes.getSize(), UpdateTarget::tdmKind, "the " + moduleName());
    // A name whose version differs from the image's header is refused before anything is written.
    if (imageError.isEmpty() && namedVersion != 0 && namedVersion != header->version)
        imageError = "This firmware image holds version " + juce::String::toHexString ((int) header->version)
                     + ", but its name says " + juce::String::toHexString (namedVersion) + ". Nothing was written.";
    setStatus ("Writing to flash...");
}

TFirmwareWriterTask::TFirmwareWriterTask (const FirmwareImage& image, QELXUInterface::Ptr unit, int s,
                                          std::function<void (juce::Result)> onComplete)
    : FirmwareTask (std::move (unit), s, "Update QEL-T Module", std::move (onComplete))
{
    // A null image gives length 0, so setImage records it as empty.
    setImage (image.data, image.data != nullptr ? (size_t) image.size : 0, image.version);
    if (imageError.isEmpty())
        imageError = FirmwareImage::checkWholeImage (image.data, image.size, UpdateTarget::tdmKind, "the " + moduleName());
    setStatus ("Writing to flash...");
}

TFirmwareWriterTask::~TFirmwareWriterTask()
{
    stopThreadAndWait();
}

// Lays out the flash buffer with the CRC at 0-3, the length at 4-5, the version at 6-7 and the
// image at headerBytes. The header and image are rounded up to whole sectors, and the rest is
// padded with 0xFF. A refused image leaves the buffer empty and imageError set.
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

    // The CRC covers the 32-bit words from offset 4 onward. For example, 1000 bytes of header and
    // image give 1000 / 4 - 1 = 249 words, which cover bytes 4 to 999.
    const auto numWords = (length + headerBytes) / 4 - 1;
    std::vector<juce::uint32> words (numWords);
    for (size_t i = 0; i < numWords; ++i)
        words[i] = juce::ByteOrder::littleEndianInt (buffer + 4 + 4 * i);
    storeLittleEndian (buffer, calculateCRC (words.data(), (int) numWords), 4);
}

// When the buffer is smaller than a header, as it is after a refused image, this returns a default
// Header.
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

// Polls the module's state until it is ready. A state of no firmware, the time limit, or a pause
// that returns false all count as not up to date. Once the module is ready, it is up to date only
// if its version register reads and TModuleDFU::isOutOfDate does not say the running version is
// out of date against the image's version.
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

juce::String TFirmwareWriterTask::moduleName() const
{
    return UpdateTarget::kindName (UpdateTarget::tdmKind) + " module in the " + QELModule::getSlotName (slot);
}

// The image error is reported only after the target has been found present and not already up to
// date. A stop request is the last check before the flash is touched.
void TFirmwareWriterTask::runThreadedTask()
{
    auto unit = getUnit();
    if (unit == nullptr)
    {
        failWithoutTarget ("No QEL selected");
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
    // The module is reset only after every sector has been committed. Its version is confirmed
    // only after the reset succeeds.
    if (outcome.wasOk())
        outcome = unit->resetModule (slot);
    if (outcome.wasOk())
        confirmRunningVersion (*unit);
}

// Each page of the sector goes into the unit's sector buffer, and then the commit writes the
// sector. A write to the first sector from any bytes other than the flash buffer itself is the
// copy with the blanked header, so it marks the module as left without firmware before the commit.
juce::Result TFirmwareWriterTask::writeSector (QELXUInterface& unit, const juce::uint8* bytes, juce::uint32 sectorAddress)
{
    for (int page = 0; page < sectorBytes / pageBytes; ++page)
        if (auto r = unit.writeExtendedFlashSectorBuffer (page * pageBytes, bytes + page * pageBytes); r.failed())
            return r;
    // The flash changes with the commit: from the first one on, the image is not valid until
    // its header is written last.
    if (sectorAddress == firstSectorAddress && bytes != getFlashBuffer().getData())
        setLeftWithoutFirmware (true);
    return unit.commitExtendedFlashSector (sectorAddress);
}

void TFirmwareWriterTask::writeExtendedFlash()
{
    auto unit = getUnit();
    const auto size = flashBuffer.getSize();
    const auto* buffer = static_cast<const juce::uint8*> (flashBuffer.getData());
    // setImage makes the buffer a whole number of sectors, so this division is exact.
    const auto sectors = (int) (size / (size_t) sectorBytes);

    // The first sector with its header invalid, the others, then the first sector as it is.
    juce::HeapBlock<juce::uint8> firstSectorHeld (sectorBytes);
    std::memcpy (firstSectorHeld.get(), buffer, (size_t) sectorBytes);
    std::memset (firstSectorHeld.get(), 0xFF, headerBytes);

    bool anyCommitted = false;
    // There is one step per sector plus a final one. For example, 3 sectors write sector 0 with
    // the header blanked, then sectors 1 and 2, then sector 0 whole, with progress at 1/4, 2/4,
    // 3/4 and 1.
    for (int step = 0; step <= sectors; ++step)
    {
        const int sector = step < sectors ? step : 0;
        const auto* bytes = step == 0 ? firstSectorHeld.get() : buffer + sector * sectorBytes;
        if (auto r = writeSector (*unit, bytes, firstSectorAddress + (juce::uint32) (sector * sectorBytes)); r.failed())
        {
            outcome = r;
            // Best effort: whatever the failed write left, the header stays invalid.
            if (anyCommitted)
                writeSector (*unit, firstSectorHeld.get(), firstSectorAddress);
            return;
        }
        anyCommitted = true;
        setProgress ((double) (step + 1) / (double) (sectors + 1));
    }
    // The mark is cleared only after the real header has been committed by the last step.
    setLeftWithoutFirmware (false);
}

// Polls until the module is ready and reports the version in the header. A report of no firmware
// ends the wait as a definite read. A ready module with another version keeps being polled until
// the time limit.
void TFirmwareWriterTask::confirmRunningVersion (QELXUInterface& unit)
{
    const auto expected = getHeader().version;
    const auto limit = FirmwareTimings::timeout (readyLimitMilliseconds);
    const auto start = FirmwareTimings::now();
    // Starting from the no-firmware value lets the failure message show that value when the module
    // reported no firmware.
    juce::uint16 running = TDMRegisters::noFirmware;
    bool read = false;
    for (;;)
    {
        juce::uint16 state = 0;
        const bool stateRead = unit.getModuleRegister (slot, TDMRegisters::moduleState, state).wasOk();
        if (stateRead && state == TDMRegisters::noFirmware)
        {
            read = true;
            setLeftWithoutFirmware (true);
            break;
        }
        if (stateRead && state == TDMRegisters::moduleReady)
        {
            read = unit.getModuleRegister (slot, TDMRegisters::version, running).wasOk();
            if (read && running == expected)
            {
                setRunsNow ("The " + moduleName() + " now runs version " + juce::String::toHexString ((int) running) + ".");
                return;
            }
        }
        if (FirmwareTimings::now() - start >= limit || ! pause (readyPollMilliseconds))
            break;
    }

    // A module that never got ready or cannot be read says nothing against the image; one that
    // reports no firmware or another version does not run it.
    if (read)
        fail ("The image was written, but the " + moduleName() + " reports version " + juce::String::toHexString ((int) running)
              + ", not " + juce::String::toHexString ((int) expected) + ".");
    else
        setRunsNow ("The version that the " + moduleName() + " runs could not be read.");
}
