#include "ARMFirmwareWriterTask.h"

#include <ModuleSessionConfiguration.h>

namespace
{
constexpr int moduleVersionRegister = 0; // of the QEL-C and QEL-B modules alike
constexpr juce::int64 largestImage = ARMFirmwareWriterTask::flashAddressLimit - ARMFirmwareWriterTask::flashBaseAddress;
}

ARMFirmwareWriterTask::ARMFirmwareWriterTask (QELXUInterface::Ptr unit, int s, const juce::String& filePath,
                                              std::function<void (juce::Result)> onComplete)
    : FirmwareTask (std::move (unit), s, "Update Module", std::move (onComplete))
{
    const auto file = juce::File::isAbsolutePath (filePath) ? juce::File (filePath) : juce::File();
    juce::FileInputStream in (file);
    if (! in.openedOk())
        return;

    // An image that would run past the module's address space is refused unread.
    if (in.getTotalLength() > largestImage)
        imageTooLarge = true;
    else
        in.readIntoMemoryBlock (image, largestImage + 1);

    imageTooLarge = imageTooLarge || (juce::int64) image.getSize() > largestImage;
}

ARMFirmwareWriterTask::ARMFirmwareWriterTask (QELXUInterface::Ptr unit, int s, const FirmwareImage& firmware,
                                              std::function<void (juce::Result)> onComplete)
    : FirmwareTask (std::move (unit), s, "Update Combo Module", std::move (onComplete))
{
    if (firmware.size > (juce::uint64) largestImage)
        imageTooLarge = true;
    else if (firmware.data != nullptr)
        image.append (firmware.data, (size_t) firmware.size);
}

ARMFirmwareWriterTask::~ARMFirmwareWriterTask()
{
    stopThreadAndWait();
}

bool ARMFirmwareWriterTask::isTargetUpToDate (juce::uint16 version)
{
    auto unit = getUnit();
    juce::uint16 running = 0;
    return unit != nullptr && unit->getModuleRegister (slot, moduleVersionRegister, running).wasOk()
           && ! ModuleSessionConfiguration::isRegisterVersionOutOfDate (running, version);
}

void ARMFirmwareWriterTask::runThreadedTask()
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
    if (const auto refusal = checkImageKind (*unit); refusal.isNotEmpty())
    {
        refuse (refusal);
        return;
    }
    if (endsOnStopRequest ("Module firmware update canceled"))
        return;

    setStatus ("Preparing module...");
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

    setStatus ("Writing module flash...");
    writeFlash();

    setStatus ("Verifying module flash...");
    if (outcome.wasOk())
        verifyFlash();

    if (outcome.wasOk() && threadShouldExit())
        fail ("Module firmware update canceled");

    if (outcome.failed())
        invalidateImage (*unit);

    unit->resetModule (slot);

    setStatus ("Rebooting module...");
    setProgress (0.0);
    const double steps[] = { 0.0, 0.33, 0.66 };
    for (auto step : steps)
    {
        pause (500);
        setProgress (step);
    }
}

juce::String ARMFirmwareWriterTask::checkImageKind (const QELXUInterface& unit) const
{
    return imageKindRefusal (FirmwareImage::kindOf (static_cast<const juce::uint8*> (image.getData()), image.getSize()),
                             UpdateTarget::moduleKindIn (unit, slot), slot);
}

juce::String ARMFirmwareWriterTask::imageKindRefusal (char imageKind, char moduleKind, int slot)
{
    const auto where = QELModule::getSlotName (slot);
    if (moduleKind != UpdateTarget::comboKind && moduleKind != UpdateTarget::bluetoothKind)
        return "The " + where + " holds no QEL-C or QEL-B module.";

    if (imageKind == 0 || imageKind == moduleKind)
        return {};

    const auto imageName = UpdateTarget::kindName (imageKind);
    const auto imageTarget = imageKind == UpdateTarget::interfaceKind ? "the " + imageName
                             : imageName.isNotEmpty()                 ? "a " + imageName + " module"
                                                                      : juce::String ("another kind of target");
    return "This firmware image is for " + imageTarget + ", not for the " + UpdateTarget::kindName (moduleKind)
           + " module in the " + where + ".";
}

void ARMFirmwareWriterTask::forEachChunk (const std::function<bool (QELXUInterface&, const juce::uint8*, int)>& chunkDone)
{
    const auto size = (juce::uint32) image.getSize();
    const auto* bytes = static_cast<const juce::uint8*> (image.getData());

    for (juce::uint32 offset = 0; offset < size && ! threadShouldExit();)
    {
        auto unit = getUnit();
        if (unit->setModuleFlashAddress (flashBase + offset).failed())
        {
            fail ("Unable to set module flash address");
            return;
        }

        const auto n = juce::jmin ((juce::uint32) chunkBytes, size - offset);
        if (! chunkDone (*unit, bytes + offset, (int) n))
            return;

        pause (20);
        setProgress ((double) offset / size);
        offset += n;
    }
}

void ARMFirmwareWriterTask::writeFlash()
{
    forEachChunk ([this] (QELXUInterface& unit, const juce::uint8* chunk, int n) {
        if (unit.writeModuleFlashData (slot, chunk, n).wasOk())
            return true;

        fail ("Unable to write module flash memory");
        return false;
    });
}

void ARMFirmwareWriterTask::verifyFlash()
{
    forEachChunk ([this] (QELXUInterface& unit, const juce::uint8* chunk, int n) {
        juce::uint8 readBack[chunkBytes] = {};
        if (unit.readModuleFlashData (slot, readBack, n).failed())
        {
            fail ("Unable to read module flash memory");
            return false;
        }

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
    pause (500);
}
