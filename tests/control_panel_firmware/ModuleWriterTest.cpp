// The module flash writer of the QEL-C and QEL-B modules and the QEL-T image writer against the
// simulated unit: the requests they send, their failures and what they leave behind.
#include "FirmwareTestSupport.h"

#include "ARMFirmwareWriterTask.h"
#include "FirmwareTimings.h"
#include "QELInterfaceModuleDFU.h"
#include "TFirmwareWriterTask.h"
#include "TModuleDFU.h"

namespace
{
constexpr int comboSlot = 1; // the default unit's QEL-C module
const std::string reset = "set a4 81 0 00";

// The flash requests of the writer (the session's own register reads left out).
std::vector<std::string> flashRequests (const std::vector<std::string>& requests)
{
    std::vector<std::string> flash;
    for (auto& r : requests)
        if (r.rfind ("set a4 81 ", 0) == 0 || r.rfind ("set a4 04 ", 0) == 0 || r.rfind ("set a4 85 ", 0) == 0
            || r.rfind ("get a4 85 ", 0) == 0)
            flash.push_back (r);
    return flash;
}

std::string hexOf (const juce::uint8* bytes, int count)
{
    return juce::String::toHexString (bytes, count, 0).toStdString();
}

FirmwareImage imageOf (const juce::MemoryBlock& bytes)
{
    return { static_cast<const juce::uint8*> (bytes.getData()), bytes.getSize(), 0x00C1 };
}

// The first chunk of an image as it goes first: its first eight bytes invalid.
std::string heldFirstChunk (const juce::MemoryBlock& image, int n)
{
    juce::MemoryBlock chunk (image.getData(), (size_t) n);
    std::memset (chunk.getData(), 0xFF, ARMFirmwareWriterTask::heldBackBytes);
    return hexOf (static_cast<const juce::uint8*> (chunk.getData()), n);
}
} // namespace

class ModuleWriterTest : public FirmwareTest
{
protected:
    juce::Result flash (const FirmwareImage& image, QELXUInterface::Ptr unit)
    {
        return runTask ([&] (Completion done) { return new ARMFirmwareWriterTask (unit, comboSlot, image, done); });
    }

    juce::String injected (const juce::String& control)
    {
        const juce::ScopedLock sl (host->interfaces.getDriverLock());
        return "Error setting " + control + ": " + host->interfaces.getDriverApi().getStatusText (qelsim::statusInjectedFault);
    }

    const juce::String leftWithoutFirmware { "\n\nThe QEL-C module in the Outer slot was left without firmware and must be updated again." };

    // A whole QEL-C image of 33 bytes, version c1.
    juce::MemoryBlock image33 = makeImage (33, 'C', 0x00C1);
    const juce::uint8* image33Bytes = static_cast<const juce::uint8*> (image33.getData());
};

// The image goes with its first bytes invalid, is read back, and only then gets its first bytes:
// until that last write the module would find no valid image at a reset. The module then runs
// the image's version, which the task reads and reports.
TEST_F (ModuleWriterTest, ThirtyThreeBytesInTwoChunksFirstBytesLast)
{
    start ("default");
    const auto result = flash (imageOf (image33), host->interfaces.getSelected());
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    const std::vector<std::string> expected {
        reset,
        reset,
        "set a4 04 0 002000",
        "set a4 85 32 " + heldFirstChunk (image33, 32),
        "set a4 04 0 202000",
        "set a4 85 1 " + hexOf (image33Bytes + 32, 1),
        "set a4 04 0 002000",
        "get a4 85 32 " + heldFirstChunk (image33, 32),
        "set a4 04 0 202000",
        "get a4 85 1 " + hexOf (image33Bytes + 32, 1),
        "set a4 04 0 002000",
        "set a4 85 32 " + hexOf (image33Bytes, 32),
        "set a4 04 0 002000",
        "get a4 85 32 " + hexOf (image33Bytes, 32),
        reset,
    };
    EXPECT_EQ (flashRequests (controlRequests (0xA4)), expected);
    auto& task = dynamic_cast<FirmwareTask&> (*lastTask);
    EXPECT_EQ (task.getStatusMessage(), "Rebooting module...");
    EXPECT_EQ (task.getRunsNow(), "The QEL-C module in the Outer slot now runs version c1.");
}

TEST_F (ModuleWriterTest, FailuresInvalidateTheImageAndResetTheModule)
{
    struct Case
    {
        const char* what;
        const char* entryPoint;
        int selector, onCall;
        juce::String outcome;
    };
    const Case cases[] = {
        { "address while writing", "AudioControlRequestSet", 0x04, 2, "Unable to set module flash address" },
        { "data write", "AudioControlRequestSet", 0x85, 2, "Unable to write module flash memory" },
        { "address while verifying", "AudioControlRequestSet", 0x04, 3, "Unable to set module flash address" },
        { "data read", "AudioControlRequestGet", 0x85, 1, "Unable to read module flash memory" },
        { "write of the first bytes", "AudioControlRequestSet", 0x85, 3, "Unable to write module flash memory" },
        { "read-back of the first bytes", "AudioControlRequestGet", 0x85, 3, "Unable to read module flash memory" },
    };
    start ("default");
    for (const auto& c : cases)
    {
        ASSERT_TRUE (control->clearFaults().ok());
        clearJournal();
        addFault (c.entryPoint, c.selector, -1, c.onCall);
        const auto result = flash (imageOf (image33), host->interfaces.getSelected());
        // The failure names the module, and says that the write begun leaves it without firmware.
        EXPECT_EQ (result.getErrorMessage(), c.outcome + " (the QEL-C module in the Outer slot)" + leftWithoutFirmware) << c.what;

        // Eight bytes of 0xFF at the image's start, then the reset; the reboot pauses still run.
        const auto requests = flashRequests (controlRequests (0xA4));
        ASSERT_GE (requests.size(), 3u) << c.what;
        const std::vector<std::string> tail (requests.end() - 3, requests.end());
        EXPECT_EQ (tail, (std::vector<std::string> { "set a4 04 0 002000", "set a4 85 8 ffffffffffffffff", reset })) << c.what;
        EXPECT_EQ (dynamic_cast<FirmwareTask&> (*lastTask).getStatusMessage(), "Rebooting module...") << c.what;
    }
}

TEST_F (ModuleWriterTest, ReadBackDifferingInItsLastByte)
{
    start ("default");
    qelsim::SimFault fault;
    fault.kind = qelsim::SimFault::Kind::corruptByte;
    fault.entryPoint = "AudioControlRequestGet";
    fault.selector = 0x85;
    fault.onCall = 2;
    fault.byteIndex = 0;
    addFault (fault);

    const auto result = flash (imageOf (image33), host->interfaces.getSelected());
    EXPECT_EQ (result.getErrorMessage(), "Write verification error (the QEL-C module in the Outer slot)" + leftWithoutFirmware);
    const auto requests = flashRequests (controlRequests (0xA4));
    ASSERT_GE (requests.size(), 3u);
    EXPECT_EQ (requests[requests.size() - 2], "set a4 85 8 ffffffffffffffff");
    EXPECT_EQ (requests.back(), reset);
}

TEST_F (ModuleWriterTest, FirstResetFailingEndsTheRunAtOnce)
{
    start ("default");
    addFault ("AudioControlRequestSet", 0x81, -1, 1);
    const auto result = flash (imageOf (image33), host->interfaces.getSelected());
    EXPECT_EQ (result.getErrorMessage(), injected ("module reset") + " (the QEL-C module in the Outer slot)") << "nothing written yet";
    EXPECT_EQ (flashRequests (controlRequests (0xA4)), std::vector<std::string> { reset });
}

TEST_F (ModuleWriterTest, CancelledFlashIsAFailureAndLeavesNoImage)
{
    ::setenv (FirmwareTimings::pauseOverrideVariable, "20", 1);
    start ("default");
    auto unit = host->interfaces.getSelected();
    const auto image = FirmwareImage::comboModule();
    auto outcome = std::make_shared<std::optional<juce::Result>>();
    Task::Ptr task = new ARMFirmwareWriterTask (unit, comboSlot, image, [outcome] (juce::Result r) { *outcome = r; });
    host->taskQueue.addTask (task);

    // Cancelled once a few chunks are written.
    ASSERT_TRUE (zelk::test::pumpUntil ([this] { return countCalls ("AudioControlRequestSet") > 8; }));
    task->cancel();
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return outcome->has_value(); }));
    EXPECT_EQ ((*outcome)->getErrorMessage(), "Module firmware update canceled (the QEL-C module in the Outer slot)" + leftWithoutFirmware);

    const auto requests = flashRequests (controlRequests (0xA4));
    ASSERT_GE (requests.size(), 3u);
    EXPECT_EQ (requests[requests.size() - 2], "set a4 85 8 ffffffffffffffff");
    EXPECT_EQ (requests.back(), reset);
}

TEST_F (ModuleWriterTest, RefusedBeforeAnythingIsWritten)
{
    start ("default");
    // The session's own reads of the unit first.
    ASSERT_TRUE (zelk::test::pumpUntil ([this] { return ! session->isReadingUnit(); }));
    clearJournal();
    auto unit = host->interfaces.getSelected();
    const auto tooLargeFile = makeFile ("T_module-0x0229.bin", 65536);
    const auto emptyFile = makeFile ("empty.bin", 0);
    const std::vector<juce::uint8> someBytes (16, 0);
    const FirmwareImage pastAddressSpace { someBytes.data(), 0x1000000 - 0x2000 + 1, 0x00C1 };

    struct Case
    {
        const char* what;
        std::function<Task::Ptr (Completion)> make;
        juce::String outcome;
    };
    const Case cases[] = {
        { "module writer without a unit", [&] (Completion d) { return new ARMFirmwareWriterTask (nullptr, 1, FirmwareImage::comboModule(), d); }, "No QEL selected" },
        { "QEL-T writer without a unit", [&] (Completion d) { return new TFirmwareWriterTask (FirmwareImage::tdmModule(), nullptr, 0, d); }, "No QEL selected" },
        { "module image past the address space", [&] (Completion d) { return new ARMFirmwareWriterTask (unit, 1, pastAddressSpace, d); }, "Firmware image too large for the module flash (the QEL-C module in the Outer slot). Nothing was written." },
        { "module file that cannot be read", [&] (Completion d) { return new ARMFirmwareWriterTask (unit, 1, stateFolder.getChildFile ("missing.bin").getFullPathName(), d); }, "Firmware image size is zero (the QEL-C module in the Outer slot). Nothing was written." },
        { "QEL-T file over 65535 bytes", [&] (Completion d) { return new TFirmwareWriterTask (tooLargeFile.getFullPathName(), unit, 0, d); }, "QEL-T firmware image too large (the module in the Center slot). Nothing was written." },
        { "empty QEL-T file", [&] (Completion d) { return new TFirmwareWriterTask (emptyFile.getFullPathName(), unit, 0, d); }, "QEL-T firmware image is empty (the module in the Center slot). Nothing was written." },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (runTask (c.make).getErrorMessage(), c.outcome) << c.what;
        EXPECT_TRUE (flashRequests (controlRequests (0xA4)).empty()) << c.what;
        EXPECT_TRUE (controlRequests (0xA1).empty()) << c.what;
    }
}

TEST_F (ModuleWriterTest, QELTImageWrittenSectorBySector)
{
    startWithUnit ({ { "slots", { { { "module", "QEL-T" }, { "reported", 6 }, { "actual", 6 } }, { { "module", "empty" } } } },
                     { "tdmImage", { { "version", "0x0200" }, { "length", 20740 } } } });
    auto unit = host->interfaces.getSelected();
    ASSERT_NE (unit, nullptr);
    // The session's own read of the module first.
    ASSERT_TRUE (zelk::test::pumpUntil ([this] { return host->taskQueue.getCurrentTask() == nullptr; }));
    clearJournal();

    const auto result = runTask ([&] (Completion d) { return new TFirmwareWriterTask (FirmwareImage::tdmModule(), unit, 0, d); });
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    const auto requests = controlRequests();
    std::vector<std::string> commits;
    int pages = 0;
    for (auto& r : requests)
    {
        if (r.rfind ("set a1 13 0 ", 0) == 0)
            commits.push_back (r.substr (12));
        pages += r.rfind ("set a1 12 ", 0) == 0 ? 1 : 0;
    }
    // The first sector goes first with its header invalid, and again, right, at the end.
    EXPECT_EQ (commits, (std::vector<std::string> { "00000300", "00100300", "00200300", "00300300", "00400300", "00500300", "00000300" }));
    EXPECT_EQ (pages, 7 * 64);
    const auto firstPage = std::find_if (requests.begin(), requests.end(), [] (auto& r) { return r.rfind ("set a1 12 0 ", 0) == 0; });
    ASSERT_NE (firstPage, requests.end());
    EXPECT_EQ (firstPage->substr (12, 16), "ffffffffffffffff");
    EXPECT_NE (std::find (requests.begin(), requests.end(), "set a4 01 0 00"), requests.end());
    EXPECT_TRUE (zelk::test::pumpUntil ([this] {
        return dynamic_cast<ThreadedModalDialogTask&> (*lastTask).getProgressBar().getProgress() == 1.0;
    }));

    // The module loads the new image and reports its version, which the task read.
    juce::uint16 version = 0;
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return unit->getModuleRegister (0, 0, version).wasOk() && version == 0x0228; }))
        << std::hex << version;
    EXPECT_EQ (dynamic_cast<FirmwareTask&> (*lastTask).getRunsNow(), "The QEL-T module in the Center slot now runs version 228.");

    // From a file the version comes from the name; a failing page ends the write with its text,
    // which names the module, and so does a failing reset.
    const auto file = makeFile ("T_module-0x0229.bin", 5000, 'T', 0x0229);
    EXPECT_TRUE (runTask ([&] (Completion d) { return new TFirmwareWriterTask (file.getFullPathName(), unit, 0, d); }).wasOk());
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return unit->getModuleRegister (0, 0, version).wasOk() && version == 0x0229; }))
        << std::hex << version;

    addFault ("AudioControlRequestSet", 0x12, -1, 5);
    EXPECT_EQ (runTask ([&] (Completion d) { return new TFirmwareWriterTask (FirmwareImage::tdmModule(), unit, 0, d); })
                   .getErrorMessage(),
               injected ("extended flash sector buffer") + " (the QEL-T module in the Center slot)");
    ASSERT_TRUE (control->clearFaults().ok());
    addFault ("AudioControlRequestSet", 0x01, -1, 1);
    EXPECT_EQ (runTask ([&] (Completion d) { return new TFirmwareWriterTask (FirmwareImage::tdmModule(), unit, 0, d); })
                   .getErrorMessage(),
               injected ("module reset") + " (the QEL-T module in the Center slot)");
}

// A QEL-T image whose write failed is not taken as current, also when the sectors it did not
// reach already hold the rest of the same image: the module's image was damaged only in its
// checksum, the write that would repair it fails after its first sector, and after the unit's
// next restart the module reports no firmware, so the update is offered again.
TEST_F (ModuleWriterTest, AQELTImageWhoseWriteFailedIsNotTakenAsCurrent)
{
    TFirmwareWriterTask carried (FirmwareImage::tdmModule(), nullptr, 0, {});
    juce::MemoryBlock damaged (carried.getFlashBuffer());
    damaged[0] = (char) (damaged[0] ^ 1);
    startWithUnit ({ { "slots", { { { "module", "QEL-T" }, { "reported", 6 }, { "actual", 6 } }, { { "module", "empty" } } } },
                     { "extendedFlash", { { { "address", "0x30000" }, { "hex", juce::String::toHexString (damaged.getData(), (int) damaged.getSize(), 0).toStdString() } } } } });
    auto unit = host->interfaces.getSelected();
    ASSERT_NE (unit, nullptr);
    ASSERT_TRUE (zelk::test::pumpUntil ([this] { return host->taskQueue.getCurrentTask() == nullptr; }));
    juce::uint16 version = 0;
    ASSERT_TRUE (unit->getModuleRegister (0, 0, version).wasOk());
    ASSERT_EQ (version, 0xFFFF);

    addFault ("AudioControlRequestSet", 0x13, -1, 2); // the second sector's commit
    const auto result = runTask ([&] (Completion d) { return new TFirmwareWriterTask (FirmwareImage::tdmModule(), unit, 0, d); });
    EXPECT_EQ (result.getErrorMessage(), injected ("extended flash sector buffer") + " (the QEL-T module in the Center slot)"
                                             + "\n\nThe QEL-T module in the Center slot was left without firmware and must be updated again.");
    ASSERT_TRUE (control->clearFaults().ok());

    const auto before = unit;
    ASSERT_TRUE (control->restart ("0").ok());
    ASSERT_TRUE (zelk::test::pumpUntil ([&] {
        unit = host->interfaces.getSelected();
        return unit != nullptr && unit != before;
    }));
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return unit->getModuleRegister (0, 0xD0, version).wasOk() && version != 1; }));
    ASSERT_TRUE (unit->getModuleRegister (0, 0, version).wasOk());
    EXPECT_EQ (version, 0xFFFF) << std::hex << version;
    EXPECT_TRUE (TModuleDFU::isOutOfDate (version, FirmwareImage::tdmModule().version));
}

// A module is written only with a whole image of its own kind (the kind its header names, the
// length its header gives), from the images the control panel carries and from a file the user
// chose alike, and only a QEL-C or QEL-B module is written at all: a refused image sends nothing
// to the module, and the refusal says so.
TEST_F (ModuleWriterTest, OnlyAWholeImageOfTheModulesKindIsWritten)
{
    start ("default"); // a QEL-A in the center slot, a QEL-C in the outer slot
    auto unit = host->interfaces.getSelected();
    const auto interfaceFile = makeFile ("fw_4837.bin", 4096);
    const auto qelB = FirmwareImage::bluetoothModule();
    const auto qelC = FirmwareImage::comboModule();
    const auto fileOf = [this] (const char* name, const void* bytes, size_t size) {
        auto file = stateFolder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes, size));
        return file.getFullPathName();
    };
    juce::Random random (60);
    juce::MemoryBlock noise (13200);
    random.fillBitsRandomly (noise.getData(), noise.getSize());
    juce::MemoryBlock padded (qelC.data, (size_t) qelC.size);
    padded.setSize (110524, true);

    const auto qelBFile = fileOf ("qel-b.bin", qelB.data, (size_t) qelB.size);
    const auto noiseFile = fileOf ("noise.bin", noise.getData(), noise.getSize());
    const auto cutFile = fileOf ("qel-c-cut.bin", qelC.data, 5000);
    const auto paddedFile = fileOf ("qel-c-padded.bin", padded.getData(), padded.getSize());
    const juce::String nothing (" Nothing was written.");

    struct Case
    {
        const char* what;
        std::function<Task::Ptr (Completion)> make;
        juce::String outcome;
    };
    const Case cases[] = {
        { "QEL-B image into the QEL-C module", [&] (Completion d) { return new ARMFirmwareWriterTask (unit, comboSlot, qelB, d); },
          "This firmware image is for a QEL-B module, not for the QEL-C module in the Outer slot." + nothing },
        { "QEL-B file into the QEL-C module", [&] (Completion d) { return new ARMFirmwareWriterTask (unit, comboSlot, qelBFile, d); },
          "This firmware image is for a QEL-B module, not for the QEL-C module in the Outer slot." + nothing },
        { "interface file into the QEL-C module", [&] (Completion d) { return new ARMFirmwareWriterTask (unit, comboSlot, interfaceFile.getFullPathName(), d); },
          "This firmware image is for the QEL interface, not for the QEL-C module in the Outer slot." + nothing },
        { "random bytes without a header", [&] (Completion d) { return new ARMFirmwareWriterTask (unit, comboSlot, noiseFile, d); },
          "This file is not a firmware image for the QEL-C module in the Outer slot: it does not begin with a firmware header." + nothing },
        { "image cut short", [&] (Completion d) { return new ARMFirmwareWriterTask (unit, comboSlot, cutFile, d); },
          "This firmware image for the QEL-C module in the Outer slot is not whole: its header gives 13200 bytes, the file holds 5000." + nothing },
        { "image padded", [&] (Completion d) { return new ARMFirmwareWriterTask (unit, comboSlot, paddedFile, d); },
          "This firmware image for the QEL-C module in the Outer slot is not whole: its header gives 13200 bytes, the file holds 110524." + nothing },
        { "QEL-C image into the QEL-A module", [&] (Completion d) { return new ARMFirmwareWriterTask (unit, 0, FirmwareImage::comboModule(), d); },
          "The Center slot holds no QEL-C or QEL-B module. Nothing was written." },
    };
    for (const auto& c : cases)
    {
        clearJournal();
        EXPECT_EQ (runTask (c.make).getErrorMessage(), c.outcome) << c.what;
        EXPECT_TRUE (dynamic_cast<FirmwareTask&> (*lastTask).refusedBeforeAnyRequest()) << c.what;
        EXPECT_TRUE (flashRequests (controlRequests (0xA4)).empty()) << c.what;
    }
}

// A file or image whose header is right (kind, version, length) but whose content is not what the
// image was made as is refused before any request, for every kind of target: random bytes behind
// a QEL-B header of a newer version, and each carried image (from the folder the build made them
// in) with one byte of its body changed.
TEST_F (ModuleWriterTest, AnImageIsCheckedByItsContent)
{
    start ("qel-tb"); // a QEL-T in the center slot, a QEL-B in the outer slot
    ASSERT_TRUE (zelk::test::pumpUntil ([this] { return ! session->isReadingUnit(); }));
    auto unit = host->interfaces.getSelected();
    const juce::File carried (ZELK_FIRMWARE_IMAGE_DIR);
    const auto altered = [this, &carried] (const char* source, const char* name) {
        juce::MemoryBlock bytes;
        EXPECT_TRUE (carried.getChildFile (source).loadFileAsData (bytes));
        bytes[bytes.getSize() / 2] ^= 0x01;
        auto file = stateFolder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file;
    };
    // A QEL-B header of version b4 and its own length over random bytes.
    juce::MemoryBlock b4 = makeImage (10524, 'B', 0x00B4);
    juce::Random (67).fillBitsRandomly (static_cast<char*> (b4.getData()) + FirmwareImage::headerBytes, b4.getSize() - FirmwareImage::headerBytes);
    const auto b4File = stateFolder.getChildFile ("qel-b-b4.bin");
    ASSERT_TRUE (b4File.replaceWithData (b4.getData(), b4.getSize()));
    const auto b3File = altered ("qel-b.bin", "qel-b-b3.bin");
    const auto tFile = altered ("qel-t.bin", "T_module-0x0228.bin");
    const auto interfaceFile = altered ("interface.bin", "fw_4837.bin");
    juce::MemoryBlock tBytes, interfaceBytes;
    ASSERT_TRUE (tFile.loadFileAsData (tBytes));
    ASSERT_TRUE (interfaceFile.loadFileAsData (interfaceBytes));
    const FirmwareImage tImage { static_cast<const juce::uint8*> (tBytes.getData()), tBytes.getSize(), 0x0228 };
    const FirmwareImage interfaceImage { static_cast<const juce::uint8*> (interfaceBytes.getData()), interfaceBytes.getSize(), 0x4837 };
    QELInterfaceModuleDFU interfaceUpdater (host->taskQueue, host->interfaces);

    const auto damaged = [] (const juce::String& target) {
        return "This firmware image for " + target + " is damaged: its content does not match the checksum in its header. Nothing was written.";
    };
    struct Case
    {
        const char* what;
        std::function<Task::Ptr (Completion)> make;
        juce::String outcome;
    };
    const Case cases[] = {
        { "QEL-B header b4 over random bytes", [&] (Completion d) { return new ARMFirmwareWriterTask (unit, 1, b4File.getFullPathName(), d); },
          damaged ("the QEL-B module in the Outer slot") },
        { "QEL-B image b3 with a byte changed", [&] (Completion d) { return new ARMFirmwareWriterTask (unit, 1, b3File.getFullPathName(), d); },
          damaged ("the QEL-B module in the Outer slot") },
        { "QEL-T file with a byte changed", [&] (Completion d) { return new TFirmwareWriterTask (tFile.getFullPathName(), unit, 0, d); },
          damaged ("the QEL-T module in the Center slot") },
        { "QEL-T image with a byte changed", [&] (Completion d) { return new TFirmwareWriterTask (tImage, unit, 0, d); },
          damaged ("the QEL-T module in the Center slot") },
        { "interface image with a byte changed", [&] (Completion d) { return interfaceUpdater.createTask (unit, -1, interfaceImage, d); },
          "This firmware image for the QEL interface is damaged: its content does not match the checksum in its header (the QEL with serial number "
              + unit->getDeviceInstanceId().fromLastOccurrenceOf ("\\", false, false) + "). Nothing was written." },
    };
    for (const auto& c : cases)
    {
        clearJournal();
        EXPECT_EQ (runTask (c.make).getErrorMessage(), c.outcome) << c.what;
        EXPECT_TRUE (dynamic_cast<FirmwareTask&> (*lastTask).refusedBeforeAnyRequest()) << c.what;
        EXPECT_TRUE (flashRequests (controlRequests (0xA4)).empty()) << c.what;
        EXPECT_TRUE (controlRequests (0xA1).empty()) << c.what;
        EXPECT_EQ (countCalls ("LoadFirmwareImageFromBuffer"), 0) << c.what;
        EXPECT_EQ (countCalls ("CloseDevice"), 0) << c.what << ": the unit was not taken off the list";
    }

    // An interface file is refused when it is chosen: no task is made.
    clearJournal();
    std::optional<juce::Result> refusal;
    interfaceUpdater.updateFromFile (unit, -1, interfaceFile.getFullPathName(), [&] (juce::Result r) { refusal = r; });
    ASSERT_TRUE (refusal.has_value());
    EXPECT_EQ (refusal->getErrorMessage(), damaged ("the QEL interface"));
    EXPECT_TRUE (controlRequests().empty());
}

// The unit restarted (a power cut, an unplugging) while a QEL-C flash writes or verifies: the
// failure names the module and its slot and says that it was left without firmware, which it is
// once the unit is back.
TEST_F (ModuleWriterTest, AFlashCutOffByARestartSaysTheModuleWasLeftWithoutFirmware)
{
    ::setenv (FirmwareTimings::pauseOverrideVariable, "2", 1);
    const std::pair<const char*, int> cases[] = { { "writing", 100 }, { "verifying", 413 + 100 } };
    for (const auto& [what, addressSets] : cases)
    {
        SCOPED_TRACE (what);
        start ("default");
        auto unit = host->interfaces.getSelected();
        ASSERT_NE (unit, nullptr);
        auto outcome = std::make_shared<std::optional<juce::Result>>();
        Task::Ptr task = new ARMFirmwareWriterTask (unit, comboSlot, FirmwareImage::comboModule(), [outcome] (juce::Result r) { *outcome = r; });
        host->taskQueue.addTask (task);
        const auto countAddressSets = [this] {
            int n = 0;
            for (auto& r : controlRequests (0xA4))
                n += r.rfind ("set a4 04 ", 0) == 0 ? 1 : 0;
            return n;
        };
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return countAddressSets() >= addressSets; }, std::chrono::seconds (60)));
        ASSERT_TRUE (control->restart ("0").ok());
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return outcome->has_value(); }, std::chrono::seconds (30)));
        const auto text = (*outcome)->getErrorMessage();
        EXPECT_TRUE (text.startsWith ("Unable to ")) << text;
        EXPECT_TRUE (text.contains ("(the QEL-C module in the Outer slot)")) << text;
        EXPECT_TRUE (text.endsWith ("\n\nThe QEL-C module in the Outer slot was left without firmware and must be updated again.")) << text;

        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return host->interfaces.getSelected() != nullptr && host->interfaces.getSelected() != unit; }));
        juce::uint16 version = 0;
        EXPECT_TRUE (host->interfaces.getSelected()->getModuleRegister (comboSlot, 0, version).wasOk());
        EXPECT_EQ (version, 0xFFFF);
        task = nullptr;
        session.reset();
        host.reset();
        ASSERT_TRUE (control->reset().ok());
        ASSERT_TRUE (control->unplug ("0").ok());
    }
}
