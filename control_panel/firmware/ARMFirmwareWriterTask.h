#pragma once

#include "FirmwareImage.h"
#include "FirmwareTask.h"

/** Writes a microcontroller image into the flash of a QEL-C or QEL-B module through the module
    extension unit: two module resets, the image from flash address 0x2000 in chunks of at most
    32 bytes, a read-back that verifies it, a last reset, and a read of the version the module
    then runs. Only a whole image of the module's own kind is written. Its first eight bytes are
    written invalid (0xFF) with the body and made right last, once the rest has verified, so an
    update that ends early in any way (a failure, a stop, the program killed, the unit unplugged)
    leaves no image that the module takes as valid. Made on the message thread; the run is on
    the task's thread. */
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

    /** The bytes at the image's start that are written invalid until the rest has verified. */
    static constexpr int heldBackBytes = 8;

    /** Empty when `bytes` may be written to the module of `moduleKind` (0: none of these) in the
        slot: a QEL-C or QEL-B module, and a whole image of its own kind (FirmwareImage::
        checkWholeImage). Else the refusal, which names the module and its slot. */
    static juce::String imageRefusal (const juce::uint8* bytes, juce::uint64 size, char moduleKind, int slot);

private:
    void runThreadedTask() override;
    /** Reads the module's version register: up to date when it is not older than `version` by
        the rule of the automatic check (all ones or 0x80B0 count as no firmware). */
    bool isTargetUpToDate (juce::uint16 version) override;
    /** Walks `bytes` (laid out as the image) in chunks from `begin` to `end`, at the flash base
        plus their offset: sets each chunk's flash address, then hands the chunk to chunkDone,
        which returns false (after its fail()) to stop. */
    void forEachChunk (const juce::uint8* bytes, juce::uint32 begin, juce::uint32 end,
                       const std::function<bool (QELXUInterface&, const juce::uint8*, int)>& chunkDone);
    void writeFlash (const juce::uint8* bytes, juce::uint32 begin, juce::uint32 end);
    void verifyFlash (const juce::uint8* bytes, juce::uint32 begin, juce::uint32 end);
    void invalidateImage (QELXUInterface& unit);
    /** After the last reset: waits (up to the module's start-up time) until the module reports the
        image's version, and keeps what it runs now. A module that reports another version fails
        the run, saying what it reports; one that cannot be read is only said to be so. */
    void confirmRunningVersion (QELXUInterface& unit);
    /** "the QEL-C module in the Center slot" */
    juce::String moduleName (const QELXUInterface& unit) const;

    const juce::uint32 flashBase = flashBaseAddress;
    juce::MemoryBlock image;
    bool imageTooLarge = false;
};
