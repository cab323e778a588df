// The module flash writer of the QEL-C and QEL-B modules and the QEL-T image writer against the
// simulated unit: the requests they send, their failures and what they leave behind.
#include "FirmwareTestSupport.h"

#include "ARMFirmwareWriterTask.h"
#include "FirmwareTimings.h"
#include "TFirmwareWriterTask.h"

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

FirmwareImage imageOf (const std::vector<juce::uint8>& bytes)
{
    return { bytes.data(), bytes.size(), 0x00C1 };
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

    std::vector<juce::uint8> image33 = [] {
        std::vector<juce::uint8> bytes (33);
        for (size_t i = 0; i < bytes.size(); ++i)
            bytes[i] = (juce::uint8) (0x40 + i);
        return bytes;
    }();
};

TEST_F (ModuleWriterTest, ThirtyThreeBytesInTwoChunks)
{
    start ("default");
    const auto result = flash (imageOf (image33), host->interfaces.getSelected());
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    const std::vector<std::string> expected {
        reset,
        reset,
        "set a4 04 0 002000",
        "set a4 85 32 " + hexOf (image33.data(), 32),
        "set a4 04 0 202000",
        "set a4 85 1 " + hexOf (image33.data() + 32, 1),
        "set a4 04 0 002000",
        "get a4 85 32 " + hexOf (image33.data(), 32),
        "set a4 04 0 202000",
        "get a4 85 1 " + hexOf (image33.data() + 32, 1),
        reset,
    };
    EXPECT_EQ (flashRequests (controlRequests (0xA4)), expected);
    EXPECT_EQ (dynamic_cast<FirmwareTask&> (*lastTask).getStatusMessage(), "Rebooting module...");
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
    };
    start ("default");
    for (const auto& c : cases)
    {
        ASSERT_TRUE (control->clearFaults().ok());
        clearJournal();
        addFault (c.entryPoint, c.selector, -1, c.onCall);
        const auto result = flash (imageOf (image33), host->interfaces.getSelected());
        EXPECT_EQ (result.getErrorMessage(), c.outcome) << c.what;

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
    EXPECT_EQ (result.getErrorMessage(), "Write verification error");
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
    EXPECT_EQ (result.getErrorMessage(), injected ("module reset"));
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
    EXPECT_EQ ((*outcome)->getErrorMessage(), "Module firmware update canceled");

    const auto requests = flashRequests (controlRequests (0xA4));
    ASSERT_GE (requests.size(), 3u);
    EXPECT_EQ (requests[requests.size() - 2], "set a4 85 8 ffffffffffffffff");
    EXPECT_EQ (requests.back(), reset);
}

TEST_F (ModuleWriterTest, RefusedBeforeAnythingIsWritten)
{
    start ("default");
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
        { "module image past the address space", [&] (Completion d) { return new ARMFirmwareWriterTask (unit, 1, pastAddressSpace, d); }, "Firmware image too large for the module flash" },
        { "module file that cannot be read", [&] (Completion d) { return new ARMFirmwareWriterTask (unit, 1, stateFolder.getChildFile ("missing.bin").getFullPathName(), d); }, "Firmware image size is zero" },
        { "QEL-T file over 65535 bytes", [&] (Completion d) { return new TFirmwareWriterTask (tooLargeFile.getFullPathName(), unit, 0, d); }, "QEL-T firmware image too large" },
        { "empty QEL-T file", [&] (Completion d) { return new TFirmwareWriterTask (emptyFile.getFullPathName(), unit, 0, d); }, "QEL-T firmware image is empty" },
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
    EXPECT_EQ (commits, (std::vector<std::string> { "00000300", "00100300", "00200300", "00300300", "00400300", "00500300" }));
    EXPECT_EQ (pages, 6 * 64);
    EXPECT_EQ (requests.back(), "set a4 01 0 00");
    EXPECT_TRUE (zelk::test::pumpUntil ([this] {
        return dynamic_cast<ThreadedModalDialogTask&> (*lastTask).getProgressBar().getProgress() == 1.0;
    }));

    // The module loads the new image and reports its version.
    juce::uint16 version = 0;
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return unit->getModuleRegister (0, 0, version).wasOk() && version == 0x0228; }))
        << std::hex << version;

    // From a file the version comes from the name; a failing page ends the write with its text.
    const auto file = makeFile ("T_module-0x0229.bin", 5000);
    EXPECT_TRUE (runTask ([&] (Completion d) { return new TFirmwareWriterTask (file.getFullPathName(), unit, 0, d); }).wasOk());
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return unit->getModuleRegister (0, 0, version).wasOk() && version == 0x0229; }))
        << std::hex << version;

    addFault ("AudioControlRequestSet", 0x12, -1, 5);
    EXPECT_EQ (runTask ([&] (Completion d) { return new TFirmwareWriterTask (FirmwareImage::tdmModule(), unit, 0, d); })
                   .getErrorMessage(),
               injected ("extended flash sector buffer"));
    ASSERT_TRUE (control->clearFaults().ok());
    addFault ("AudioControlRequestSet", 0x01, -1, 1);
    EXPECT_EQ (runTask ([&] (Completion d) { return new TFirmwareWriterTask (FirmwareImage::tdmModule(), unit, 0, d); })
                   .getErrorMessage(),
               injected ("module reset"));
}

// A module is written only with an image of its own kind (the kind its header names), from the
// images the control panel carries and from a file the user chose alike, and only a QEL-C or
// QEL-B module is written at all: a refused image sends nothing to the module.
TEST_F (ModuleWriterTest, AnImageOfAnotherKindIsRefused)
{
    start ("default"); // a QEL-A in the center slot, a QEL-C in the outer slot
    auto unit = host->interfaces.getSelected();
    const auto interfaceFile = makeFile ("fw_4837.bin", 4096);
    const auto qelBFile = stateFolder.getChildFile ("qel-b.bin");
    const auto qelB = FirmwareImage::bluetoothModule();
    ASSERT_TRUE (qelBFile.replaceWithData (qelB.data, (size_t) qelB.size));

    struct Case
    {
        const char* what;
        std::function<Task::Ptr (Completion)> make;
        juce::String outcome;
    };
    const Case cases[] = {
        { "QEL-B image into the QEL-C module", [&] (Completion d) { return new ARMFirmwareWriterTask (unit, comboSlot, qelB, d); },
          "This firmware image is for a QEL-B module, not for the QEL-C module in the Outer slot." },
        { "QEL-B file into the QEL-C module", [&] (Completion d) { return new ARMFirmwareWriterTask (unit, comboSlot, qelBFile.getFullPathName(), d); },
          "This firmware image is for a QEL-B module, not for the QEL-C module in the Outer slot." },
        { "interface file into the QEL-C module", [&] (Completion d) { return new ARMFirmwareWriterTask (unit, comboSlot, interfaceFile.getFullPathName(), d); },
          "This firmware image is for the QEL interface, not for the QEL-C module in the Outer slot." },
        { "QEL-C image into the QEL-A module", [&] (Completion d) { return new ARMFirmwareWriterTask (unit, 0, FirmwareImage::comboModule(), d); },
          "The Center slot holds no QEL-C or QEL-B module." },
    };
    for (const auto& c : cases)
    {
        clearJournal();
        EXPECT_EQ (runTask (c.make).getErrorMessage(), c.outcome) << c.what;
        EXPECT_TRUE (flashRequests (controlRequests (0xA4)).empty()) << c.what;
    }

    // A QEL-B module takes the QEL-B image and no other; an image without a header cannot be told apart.
    EXPECT_EQ (ARMFirmwareWriterTask::imageKindRefusal ('B', 'B', 1), juce::String());
    EXPECT_EQ (ARMFirmwareWriterTask::imageKindRefusal (0, 'B', 1), juce::String());
    EXPECT_EQ (ARMFirmwareWriterTask::imageKindRefusal ('C', 'B', 0), "This firmware image is for a QEL-C module, not for the QEL-B module in the Center slot.");
    EXPECT_EQ (ARMFirmwareWriterTask::imageKindRefusal ('T', 'B', 1), "This firmware image is for a QEL-T module, not for the QEL-B module in the Outer slot.");
    EXPECT_EQ (ARMFirmwareWriterTask::imageKindRefusal ('B', 'T', 1), "The Outer slot holds no QEL-C or QEL-B module.");
}
