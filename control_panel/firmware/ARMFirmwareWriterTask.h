#pragma once

#include "FirmwareImage.h"
#include "FirmwareTask.h"

/** Writes a microcontroller image into the flash of a QEL-C or QEL-B module through the module
    extension unit: two module resets, the image from flash address 0x2000 in chunks of at most
    32 bytes, a read-back that verifies it, and a last reset. A write that failed, did not verify
    or was cancelled leaves no valid image behind: its first eight bytes are set to 0xFF. Made on
    the message thread; the run is on the task's thread. */
class ARMFirmwareWriterTask : public FirmwareTask
{
public:
    static constexpr juce::uint32 flashBaseAddress = 0x2000;
    static constexpr juce::uint32 flashAddressLimit = 0x1000000; // module flash addresses are 24-bit
    static constexpr int chunkBytes = 32;

    /** From a file chosen by the user ("Update Module"); the file is read whole now. */
    ARMFirmwareWriterTask (QELXUInterface::Ptr unit, int slot, const juce::String& filePath,
                           std::function<void (juce::Result)> onComplete);
    /** From an image the control panel carries ("Update Combo Module"); its bytes are copied. */
    ARMFirmwareWriterTask (QELXUInterface::Ptr unit, int slot, const FirmwareImage& image,
                           std::function<void (juce::Result)> onComplete);
    ~ARMFirmwareWriterTask() override;

    const juce::MemoryBlock& getImageBytes() const noexcept { return image; }

    /** Empty when an image whose header names `imageKind` (0: no header) may be written to the
        module of `moduleKind` (0: none of these) in the slot: a QEL-C or QEL-B module, and an
        image of its own kind or without a header. Else the refusal, which names both. */
    static juce::String imageKindRefusal (char imageKind, char moduleKind, int slot);

private:
    void runThreadedTask() override;
    /** Reads the module's version register: up to date when it is not older than `version` by
        the rule of the automatic check (all ones or 0x80B0 count as no firmware). */
    bool isTargetUpToDate (juce::uint16 version) override;
    /** Walks the image in chunks from the flash base: sets each chunk's flash address, then
        hands the chunk to chunkDone, which returns false (after its fail()) to stop. */
    void forEachChunk (const std::function<bool (QELXUInterface&, const juce::uint8*, int)>& chunkDone);
    /** Empty when the slot holds a QEL-C or QEL-B module and the image's header, if it has
        one, names that kind; else the refusal. */
    juce::String checkImageKind (const QELXUInterface& unit) const;
    void writeFlash();
    void verifyFlash();
    void invalidateImage (QELXUInterface& unit);

    const juce::uint32 flashBase = flashBaseAddress;
    juce::MemoryBlock image;
    bool imageTooLarge = false;
};
