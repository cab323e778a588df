/*
 * Runs the module flash update on the task's thread. It first passes the inherited gates (target
 * present, not already up to date), then checks that the image fits and matches the module. It
 * then resets the module, writes the image and reads it back chunk by chunk, and finally checks
 * the version the module reports. writeFlash and verifyFlash share forEachChunk, which sets each
 * chunk's flash address before handing the chunk on; a chunk callback that fails records the
 * failure and stops the walk. The member outcome carries the first failure through the run, so
 * each later step checks it (and threadShouldExit()) before going on.
 */
#include "ARMFirmwareWriterTask.h"

#include "FirmwareTimings.h"

#include <ModuleSessionConfiguration.h>

namespace
{
constexpr int moduleVersionRegister = 0;           // of the QEL-C and QEL-B modules alike
constexpr juce::uint16 noFirmwareVersion = 0xFFFF; // what a module without firmware answers
constexpr int startLimitMilliseconds = 3000;
constexpr int startPollMilliseconds = 100;
// The image may fill the flash from the base address up to the 24-bit limit: 0x1000000 - 0x2000 =
// 0xFFE000 bytes, that is 16,769,024.
constexpr juce::int64 largestImage = ARMFirmwareWriterTask::flashAddressLimit - ARMFirmwareWriterTask::flashBaseAddress;
}

ARMFirmwareWriterTask::ARMFirmwareWriterTask (QELXUInterface::Ptr unit, int s, const juce::String& filePath,
                                              std::function<void (juce::Result)> onComplete)
    : FirmwareTask (std::move (unit), s, "Update Module", std::move (onComplete))
{
    // Only an absolute path is opened; a relative one gives a default File that does not open, so
    // the image stays empty and the run refuses it as size zero.
    const auto file = juce::File::isAbsolutePath (filePath) ? juce::File (filePath) : juce::File();
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return;

    // An image that would run past the module's address space is refused unread.
    if (in.getTotalLength() > largestImage)
        imageTooLarge = true;
    else
        in.readIntoMemoryBlock (image, largestImage + 1);

    // Reading at most one byte past the limit is enough for this check to tell an image that fits
    // exactly from one that is larger.
    imageTooLarge = imageTooLarge || (juce::int64) image.getSize() > largestImage;
}

ARMFirmwareWriterTask::ARMFirmwareWriterTask (QELXUInterface::Ptr unit, int s, const FirmwareImage& firmware,
                                              std::function<void (juce::Result)> onComplete)
    : FirmwareTask (std::move (unit), s, "Update Combo Module", std::move (onComplete))
{
    // A carried image is held to the same limit; a null data pointer leaves the image empty, which
    // the run refuses as size zero.
    if (firmware.size > (juce::uint64) largestImage)
        imageTooLarge = true;
    else if (firmware.data != nullptr)
        image.append (firmware.data, (size_t) firmware.size);
}

ARMFirmwareWriterTask::~ARMFirmwareWriterTask()
{
    // Stops the task's thread before the image and other members go away, since the run reads
    // them.
    stopThreadAndWait();
}

bool ARMFirmwareWriterTask::isTargetUpToDate (juce::uint16 version)
{
    auto unit = getUnit();
    juce::uint16 running = 0;
    // Any failure to reach the unit or read the register counts as out of date, so the update goes
    // ahead.
    return unit != nullptr && unit->getModuleRegister (slot, moduleVersionRegister, running).wasOk()
           && ! ModuleSessionConfiguration::isRegisterVersionOutOfDate (running, version);
}

void ARMFirmwareWriterTask::runThreadedTask()
{
    auto unit = getUnit();
    if (unit == nullptr)
    {
        failWithoutTarget ("No QEL selected");
        return;
    }
    // The inherited checks for a gone target and an up-to-date module come before the image is
    // looked at; size, emptiness and kind follow in that order.
    if (endsAsTargetGone())
        return;
    if (endsAsUpToDate())
        return;
    if (imageTooLarge)
    {
        refuse ("Firmware image too large for the module flash");
        return;
    }
    if (image.isEmpty())
    {
        refuse ("Firmware image size is zero");
        return;
    }
    const auto* bytes = static_cast<const juce::uint8*> (image.getData());
    const auto size = (juce::uint32) image.getSize();
    // The refusal depends on the kind of module now in the slot, so an image of another kind is
    // refused before anything is sent.
    if (const auto refusal = imageRefusal (bytes, size, UpdateTarget::moduleKindIn (*unit, slot), slot); refusal.isNotEmpty())
    {
        refuse (refusal);
        return;
    }
    if (endsOnStopRequest ("Module firmware update canceled"))
        return;

    setStatus ("Preparing module...");
    // Two resets, each followed by a 100 ms pause; the first one that fails becomes the outcome
    // and ends the run with nothing written.
    for (int i = 0; i < 2; ++i)
    {
        if (auto reset = unit->resetModule (slot); reset.failed())
        {
            outcome = reset;
            return;
        }
        pause (100);
    }

    if (threadShouldExit())
    {
        // Nothing written yet: the module keeps its image.
        fail ("Module firmware update canceled");
        unit->resetModule (slot);
        return;
    }

    // The image with its first bytes invalid until the rest has verified: a module reset
    // meanwhile, whatever ended the update, finds no image it takes as valid.
    juce::MemoryBlock held (image);
    // Only the copy is altered: image keeps the true first bytes for the final rewrite and for the
    // expected version in confirmRunningVersion.
    std::memset (held.getData(), 0xFF, heldBackBytes);
    const auto* heldBytes = static_cast<const juce::uint8*> (held.getData());
    // Writes go in whole chunks, so the first eight bytes are made right by rewriting the entire
    // first chunk: bytes 0 to 32 of a 100-byte image.
    const auto firstChunkEnd = juce::jmin ((juce::uint32) chunkBytes, size);

    // From the first write on, the module would start without firmware until the image is whole.
    setStatus ("Writing module flash...");
    setLeftWithoutFirmware (true);
    // Chunks of at most 32 bytes: a 100-byte image goes as 32, 32, 32 and 4 bytes at flash
    // addresses 0x2000, 0x2020, 0x2040 and 0x2060.
    writeFlash (heldBytes, 0, size);

    setStatus ("Verifying module flash...");
    // The read-back is compared with the held copy, so the 0xFF bytes at the start are what it
    // expects.
    if (outcome.wasOk())
        verifyFlash (heldBytes, 0, size);

    // The whole image is in place: its first bytes now make it valid.
    if (outcome.wasOk() && ! threadShouldExit())
        writeFlash (bytes, 0, firstChunkEnd);
    if (outcome.wasOk() && ! threadShouldExit())
        verifyFlash (bytes, 0, firstChunkEnd);

    // A stop that comes after the last write still fails the run, so the image is invalidated
    // below even though it is whole.
    if (outcome.wasOk() && threadShouldExit())
        fail ("Module firmware update canceled");
    if (outcome.wasOk())
        setLeftWithoutFirmware (false);

    // Any failure, a stop included, sets the first eight bytes back to 0xFF, since the write may
    // already have reached the true first chunk.
    if (outcome.failed())
        invalidateImage (*unit);

    // This reset is made whatever the outcome, so the module starts from what its flash now holds.
    unit->resetModule (slot);

    setStatus ("Rebooting module...");
    setProgress (0.0);
    // Three 500 ms pauses cover the reboot, with the bar showing 0, 0.33 and 0.66; it ends at 0.66
    // here.
    const double steps[] = { 0.0, 0.33, 0.66 };
    for (auto step : steps)
    {
        pause (500);
        setProgress (step);
    }

    // Only a run that wrote and verified the image asks which version the module now runs.
    if (outcome.wasOk())
        confirmRunningVersion (*unit);
}

juce::String ARMFirmwareWriterTask::moduleName (const QELXUInterface& unit) const
{
    return "the " + UpdateTarget::kindName (UpdateTarget::moduleKindIn (unit, slot)) + " module in the "
           + QELModule::getSlotName (slot);
}

juce::String ARMFirmwareWriterTask::imageRefusal (const juce::uint8* bytes, juce::uint64 size, char moduleKind, int slot)
{
    const auto where = QELModule::getSlotName (slot);
    // Any kind other than combo or bluetooth, including 0 for an empty slot, is refused before the
    // image bytes are looked at.
    if (moduleKind != UpdateTarget::comboKind && moduleKind != UpdateTarget::bluetoothKind)
        return "The " + where + " holds no QEL-C or QEL-B module.";

    return FirmwareImage::checkWholeImage (bytes, size, moduleKind,
                                           "the " + UpdateTarget::kindName (moduleKind) + " module in the " + where);
}

void ARMFirmwareWriterTask::confirmRunningVersion (QELXUInterface& unit)
{
    // The expected version comes from the header of the true image, not the held copy.
    const auto expected = FirmwareImage::readHeader (static_cast<const juce::uint8*> (image.getData()), image.getSize())->version;
    const auto limit = FirmwareTimings::timeout (startLimitMilliseconds);
    const auto start = FirmwareTimings::now();
    juce::uint16 running = 0;
    bool read = false;
    // Polls every 100 ms until the module reports that version; the loop stops at the 3000 ms
    // limit or when pause() returns false.
    for (;;)
    {
        read = unit.getModuleRegister (slot, moduleVersionRegister, running).wasOk();
        if (read && running == expected)
        {
            const auto name = moduleName (unit);
            // The name starts in lower case for use mid-sentence, so its first letter is raised:
            // "the QEL-C …" becomes "The QEL-C …". Versions print in hex, e.g. 0x1A3 as 1a3.
            setRunsNow (name.substring (0, 1).toUpperCase() + name.substring (1) + " now runs version "
                        + juce::String::toHexString ((int) running) + ".");
            return;
        }
        if (FirmwareTimings::now() - start >= limit || ! pause (startPollMilliseconds))
            break;
    }

    // A module that cannot be read says nothing against the verified image; one that reports
    // another version does not run it.
    const auto name = moduleName (unit);
    // read and running hold the last attempt only; a module that answers 0xFFFF is marked as left
    // without firmware even though the image verified.
    if (read && running == noFirmwareVersion)
        setLeftWithoutFirmware (true);
    if (read)
        fail ("The image was written and verified, but " + name + " reports version " + juce::String::toHexString ((int) running)
              + ", not " + juce::String::toHexString ((int) expected) + ".");
    else
        setRunsNow ("The version that " + name + " runs could not be read.");
}

void ARMFirmwareWriterTask::forEachChunk (const juce::uint8* bytes, juce::uint32 begin, juce::uint32 end,
                                          const std::function<bool (QELXUInterface&, const juce::uint8*, int)>& chunkDone)
{
    const auto size = (juce::uint32) image.getSize();
    // A stop request ends the walk between chunks without touching outcome; the run checks
    // threadShouldExit() itself afterwards.
    for (juce::uint32 offset = begin; offset < end && ! threadShouldExit();)
    {
        auto unit = getUnit();
        if (unit->setModuleFlashAddress (flashBase + offset).failed())
        {
            fail ("Unable to set module flash address");
            return;
        }

        // The last chunk is shorter when the range is not a multiple of 32.
        const auto n = juce::jmin ((juce::uint32) chunkBytes, end - offset);
        if (! chunkDone (*unit, bytes + offset, (int) n))
            return;

        pause (20);
        // Progress is the chunk's start offset over the whole image size, so during the
        // first-chunk rewrite it shows 0.
        setProgress ((double) offset / size);
        offset += n;
    }
}

void ARMFirmwareWriterTask::writeFlash (const juce::uint8* bytes, juce::uint32 begin, juce::uint32 end)
{
    forEachChunk (bytes, begin, end, [this] (QELXUInterface& unit, const juce::uint8* chunk, int n) {
        if (unit.writeModuleFlashData (slot, chunk, n).wasOk())
            return true;

        fail ("Unable to write module flash memory");
        return false;
    });
}

void ARMFirmwareWriterTask::verifyFlash (const juce::uint8* bytes, juce::uint32 begin, juce::uint32 end)
{
    forEachChunk (bytes, begin, end, [this] (QELXUInterface& unit, const juce::uint8* chunk, int n) {
        // n is at most chunkBytes, as forEachChunk caps it, so this buffer holds any chunk.
        juce::uint8 readBack[chunkBytes] = {};
        if (unit.readModuleFlashData (slot, readBack, n).failed())
        {
            fail ("Unable to read module flash memory");
            return false;
        }

        // A mismatch in any byte of the chunk fails the run.
        if (std::memcmp (readBack, chunk, (size_t) n) != 0)
        {
            fail ("Write verification error");
            return false;
        }
        return true;
    });
}

void ARMFirmwareWriterTask::invalidateImage (QELXUInterface& unit)
{
    // The outcome stays the earlier failure whatever these two calls answer.
    if (unit.setModuleFlashAddress (flashBase).wasOk())
    {
        const juce::uint8 erased[8] = { 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF };
        unit.writeModuleFlashData (slot, erased, 8);
    }
    // The 500 ms pause comes before the module reset that the run makes next.
    pause (500);
}
