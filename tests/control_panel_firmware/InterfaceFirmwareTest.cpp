// The interface module's firmware download and factory revert through the simulated driver's
// firmware process: outcomes, the calls made on every path out, the unit listed again, and the
// checks of a firmware file.
#include "FirmwareTestSupport.h"

#include "FileDownloadThread.h"
#include "FirmwareTimings.h"
#include "MemoryDownloadThread.h"
#include "QELInterfaceModuleDFU.h"
#include "RevertThread.h"

// Helpers that run the download, file download and revert tasks on the selected unit, and rebuild
// the text a failure is reported with.
class InterfaceFirmwareTest : public FirmwareTest
{
protected:
    juce::Result download (const juce::uint8* data, juce::uint64 size)
    {
        // Capturing by reference works because runTask calls the factory before download returns.
        // getSelected is read when the task is made, so it may be null; the task then reports "No
        // QEL selected".
        return runTask ([&] (Completion d) {
            return new MemoryDownloadThread (host->interfaces, host->interfaces.getSelected(), data, size, d);
        });
    }

    juce::Result downloadFile (const juce::File& file)
    {
        return runTask ([&] (Completion d) {
            return new FileDownloadThread (host->interfaces, host->interfaces.getSelected(), file, d);
        });
    }

    juce::Result revert()
    {
        return runTask ([&] (Completion d) {
            return new RevertThread ("Reverting QEL firmware...", host->interfaces, host->interfaces.getSelected(), d);
        });
    }

    juce::String statusText (TUsbAudioStatus status)
    {
        // Expected messages embed the driver's own text for a status, read under the driver lock,
        // instead of fixed strings.
        const juce::ScopedLock sl (host->interfaces.getDriverLock());
        return host->interfaces.getDriverApi().getStatusText (status);
    }

    void addDfuFault (qelsim::SimFault::Kind kind)
    {
        qelsim::SimFault fault;
        fault.kind = kind;
        // The fault reports this status, and the expected texts are built from statusText of the
        // same value.
        fault.status = 0xE0000123;
        addFault (fault);
    }

    /** A failure as reported: the unit named at the end of its first paragraph, followed by the
        power-cycle advice when the driver's process had started. */
    static juce::String reported (juce::String text, bool powerCycle = false, const juce::String& serial = "QEL000001")
    {
        // "A\n\nB" becomes "A (the QEL with serial number QEL000001)\n\nB"; text without a blank
        // line gets the suffix at its end. The advice is added only when it is absent, because
        // some expected texts already end with it.
        auto end = text.indexOf ("\n\n");
        if (end < 0)
            end = text.length();
        text = text.substring (0, end) + " (the QEL with serial number " + serial + ")" + text.substring (end);
        if (powerCycle && ! text.contains ("Please power cycle the QEL."))
            text += "\n\nPlease power cycle the QEL.";
        return text;
    }

    const FirmwareImage image = FirmwareImage::interfaceModule();
};

TEST_F (InterfaceFirmwareTest, DownloadFromMemoryAndTheUnitsReturn)
{
    start ("default");
    auto before = host->interfaces.getSelected();
    const auto id = before->getDeviceInstanceId();

    const auto result = download (image.data, image.size);
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();

    // One load of the built-in 65536-byte image, plus one start, one end and one unload, shows
    // that the download path ran exactly once.
    auto loads = readJournal ("LoadFirmwareImageFromBuffer");
    ASSERT_EQ (loads.size(), 1u);
    EXPECT_EQ (loads[0].length, 65536);
    EXPECT_EQ (countCalls ("StartDfuDownload"), 1);
    EXPECT_EQ (countCalls ("EndDfuProc"), 1);
    EXPECT_EQ (countCalls ("UnloadFirmwareImage"), 1);

    // The task's unit is the unit object listed after the reboot.
    auto after = dynamic_cast<FirmwareTask&> (*lastTask).getUnit();
    // A different object with the same instance id shows that the task took up the relisted unit.
    ASSERT_NE (after, nullptr);
    EXPECT_NE (after.get(), before.get());
    EXPECT_EQ (after->getDeviceInstanceId(), id);
    EXPECT_TRUE (waitForUnit());
}

TEST_F (InterfaceFirmwareTest, FileSizes)
{
    start ("default");
    struct Case
    {
        juce::String name;
        int size;
        juce::String outcome;
    };
    const juce::String missing = stateFolder.getChildFile ("missing_4837.bin").getFullPathName();
    // The sizes bracket the accepted range: 16384 and 131072 bytes pass, and one byte fewer or
    // more is refused. An empty file is reported as unloadable rather than too small.
    const Case cases[] = {
        { "small_4837.bin", 16383, "Firmware file too small" },
        { "large_4837.bin", 131073, "Firmware file too large" },
        { "empty_4837.bin", 0, "Unable to load firmware file " + stateFolder.getChildFile ("empty_4837.bin").getFullPathName() },
        { "least_4837.bin", 16384, {} },
        { "most_4837.bin", 131072, {} },
    };
    for (const auto& c : cases)
    {
        // The journal is cleared for each case, so the load and start counts are this case's own.
        clearJournal();
        const auto file = makeFile (c.name, (size_t) c.size);
        const auto result = downloadFile (file);
        // An accepted case expects an empty message; a refused one expects its text with the
        // serial added.
        EXPECT_EQ (result.getErrorMessage(), c.outcome.isEmpty() ? c.outcome : reported (c.outcome)) << c.name;

        const auto loads = readJournal ("LoadFirmwareImageFromBuffer");
        if (c.outcome.isEmpty())
        {
            ASSERT_EQ (loads.size(), 1u) << c.name;
            EXPECT_EQ (loads[0].length, c.size) << c.name;
        }
        else
        {
            // Nothing reached the driver, and the unit is listed again.
            EXPECT_TRUE (loads.empty()) << c.name;
            EXPECT_EQ (countCalls ("StartDfuDownload"), 0) << c.name;
        }
        // Each case has to leave the unit listed, so the next case still has a selected unit.
        EXPECT_TRUE (waitForUnit()) << c.name;
    }

    // A file that does not exist is reported the same way as an empty one.
    EXPECT_EQ (downloadFile (juce::File (missing)).getErrorMessage(), reported ("Unable to load firmware file " + missing));
}

TEST_F (InterfaceFirmwareTest, DownloadOutcomes)
{
    start ("default");
    // This text already ends with the advice, so reported does not add it a second time.
    const auto driverError = "Firmware download error: " + statusText (0xE0000123) + "\n\nPlease power cycle the QEL.";
    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        juce::String outcome;
        int starts, unloads;
        bool processStarted;
    };
    // When the driver refuses the image, nothing is unloaded. Once the image is loaded, it is
    // unloaded whether or not the download starts.
    const Case cases[] = {
        { "driver refuses the image", [this] { addFault ("LoadFirmwareImageFromBuffer"); },
          "Unable to load firmware image: " + statusText (qelsim::statusInjectedFault), 0, 0, false },
        { "download not started", [this] { addFault ("StartDfuDownload"); }, "Unable to start firmware download", 1, 1, false },
        { "process ends with an error", [this] { addDfuFault (qelsim::SimFault::Kind::dfuError); }, driverError, 1, 1, true },
        { "process never ends", [this] {
             // A lower timeout ends the never-finishing process quickly; the loop restores 3000
             // after each case.
             addDfuFault (qelsim::SimFault::Kind::dfuNeverFinishes);
             ::setenv (FirmwareTimings::timeoutOverrideVariable, "400", 1);
         },
          "Firmware download timed out", 1, 1, true },
    };
    for (const auto& c : cases)
    {
        // Faults are cleared and the unit awaited first, because the previous case may have left
        // it being relisted.
        ASSERT_TRUE (control->clearFaults().ok());
        ASSERT_TRUE (waitForUnit()) << c.what;
        clearJournal();
        c.arrange();
        const auto result = download (image.data, image.size);
        // Once the driver's process has started, every failure ends with the power-cycle advice.
        EXPECT_EQ (result.getErrorMessage(), reported (c.outcome, c.processStarted)) << c.what;
        EXPECT_EQ (countCalls ("StartDfuDownload"), c.starts) << c.what;
        // A loaded image is always unloaded.
        EXPECT_EQ (countCalls ("UnloadFirmwareImage"), c.unloads) << c.what;
        // EndDfuProc is expected only when a start was attempted and did not fail, meaning the
        // driver's process actually ran.
        EXPECT_EQ (countCalls ("EndDfuProc"), c.starts == 1 && c.outcome != "Unable to start firmware download" ? 1 : 0) << c.what;
        ::setenv (FirmwareTimings::timeoutOverrideVariable, "3000", 1);
    }
}

TEST_F (InterfaceFirmwareTest, CancelledDownload)
{
    ::setenv ("ZELKQEL_SIM_DFU_MS", "5000", 1);
    // The slowed simulated process (5000, set just above) gives time to cancel while it is still
    // running.
    start ("default");
    auto outcome = std::make_shared<std::optional<juce::Result>>();
    Task::Ptr task = new MemoryDownloadThread (host->interfaces, host->interfaces.getSelected(), image.data, image.size,
                                               [outcome] (juce::Result r) { *outcome = r; });
    host->taskQueue.addTask (task);
    // More than two status polls show that the process is under way before cancel is called.
    ASSERT_TRUE (zelk::test::pumpUntil ([this] { return countCalls ("GetDfuStatus") > 2; }));
    task->cancel();
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return outcome->has_value(); }));
    // A cancel after the start is reported like a failure, with the advice, and the process is
    // still ended and the image unloaded.
    EXPECT_EQ ((*outcome)->getErrorMessage(), reported ("Firmware download canceled", true));
    EXPECT_EQ (countCalls ("EndDfuProc"), 1);
    EXPECT_EQ (countCalls ("UnloadFirmwareImage"), 1);
}

TEST_F (InterfaceFirmwareTest, RevertOutcomes)
{
    start ("default");
    // A successful revert starts and ends the process and loads no image.
    EXPECT_TRUE (revert().wasOk());
    EXPECT_EQ (countCalls ("StartDfuRevertToFactoryImage"), 1);
    EXPECT_EQ (countCalls ("EndDfuProc"), 1);
    EXPECT_EQ (countCalls ("LoadFirmwareImageFromBuffer"), 0);

    struct Case
    {
        const char* what;
        std::function<void()> arrange;
        juce::String outcome;
    };
    const Case cases[] = {
        { "not started", [this] { addFault ("StartDfuRevertToFactoryImage"); }, "Unable to start firmware reversion" },
        { "ends with an error", [this] { addDfuFault (qelsim::SimFault::Kind::dfuError); },
          "Firmware reversion error: " + statusText (0xE0000123) + "\n\nPlease power cycle the QEL." },
        { "never ends", [this] {
             addDfuFault (qelsim::SimFault::Kind::dfuNeverFinishes);
             ::setenv (FirmwareTimings::timeoutOverrideVariable, "400", 1);
         },
          "Timed out waiting for QEL to reboot" },
    };
    for (const auto& c : cases)
    {
        ASSERT_TRUE (control->clearFaults().ok());
        ASSERT_TRUE (waitForUnit()) << c.what;
        clearJournal();
        c.arrange();
        // Every revert failure except a refused start gets the power-cycle advice.
        EXPECT_EQ (revert().getErrorMessage(), reported (c.outcome, c.outcome != "Unable to start firmware reversion")) << c.what;
        if (c.outcome == "Unable to start firmware reversion")
        {
            // A revert that never started leaves the unit selected without any wait.
            EXPECT_NE (host->interfaces.getSelected(), nullptr) << "listed again at once";
        }
        ::setenv (FirmwareTimings::timeoutOverrideVariable, "3000", 1);
    }
}

TEST_F (InterfaceFirmwareTest, NoUnitSelected)
{
    start ("");
    ASSERT_EQ (host->interfaces.getSelected(), nullptr);
    // With no unit there is no serial to add to the message, and nothing reaches the driver.
    EXPECT_EQ (download (image.data, image.size).getErrorMessage(), "No QEL selected");
    EXPECT_EQ (revert().getErrorMessage(), "No QEL selected");
    EXPECT_EQ (countCalls ("LoadFirmwareImageFromBuffer"), 0);
}

TEST_F (InterfaceFirmwareTest, DriverIndexOfTheUnitItself)
{
    // The first unit fails to open: the selected unit is first in the list but second for the driver.
    plugRevisions ({ 0x4837, 0x4837 });
    // Faults are cleared, then the first OpenDeviceByIndex call is made to fail, so the first
    // plugged unit is not opened during start.
    ASSERT_TRUE (control->clearFaults().ok());
    qelsim::SimFault fault;
    fault.entryPoint = "OpenDeviceByIndex";
    fault.onCall = 1;
    addFault (fault);
    start ("");
    auto unit = host->interfaces.getSelected();
    ASSERT_NE (unit, nullptr);
    // The unit is at list index 0 but device index 1; the driver has to be addressed by the device
    // index.
    ASSERT_EQ (host->interfaces.getSelectedIndex(), 0);
    ASSERT_EQ (unit->getDeviceIndex(), 1);
    // The open fault is removed before the start fault is added, so only the start fails.
    ASSERT_TRUE (control->clearFaults().ok());

    addFault ("StartDfuDownload");
    EXPECT_EQ (download (image.data, image.size).getErrorMessage(), reported ("Unable to start firmware download", false, "TEST2"));
    const auto starts = readJournal ("StartDfuDownload");
    ASSERT_EQ (starts.size(), 1u);
    // A unitIndex of 1 shows that the download went to the driver by the unit's own device index.
    EXPECT_EQ (starts[0].unitIndex, 1);
}

TEST_F (InterfaceFirmwareTest, ImageFileMatchesTheLockStateOfEveryUnit)
{
    plugRevisions ({ 0x4837, 0x4037 });
    start ("");
    QELInterfaceModuleDFU updater (host->taskQueue, host->interfaces);
    const auto locked = "Locked units can only be upgraded with encrypted firmware.";
    const auto unlocked = "Unlocked units can only be upgraded with unencrypted firmware.";
    const auto noVersion = "Cannot determine DFU image version";

    // Both units: the first that does not match decides.
    EXPECT_EQ (updater.checkImageFile ("/fw/fw_4837.bin").getErrorMessage(), unlocked);
    EXPECT_EQ (updater.checkImageFile ("/fw/fw_4037.bin").getErrorMessage(), locked);
    // Only the file name is read for a version: _4837 in a folder name does not count.
    EXPECT_EQ (updater.checkImageFile ("/fw_4837/firmware.bin").getErrorMessage(), noVersion);
    EXPECT_EQ (updater.checkImageFile ("firmware.bin").getErrorMessage(), noVersion);

    // A refused file reaches the completion at once and queues nothing.
    std::optional<juce::Result> outcome;
    // A refused file calls the completion before updateFromFile returns, so outcome is already
    // set.
    updater.updateFromFile (host->interfaces.getSelected(), -1, "/fw/firmware.bin", [&] (juce::Result r) { outcome = r; });
    ASSERT_TRUE (outcome.has_value());
    EXPECT_EQ (outcome->getErrorMessage(), noVersion);
    // No FirmwareTask became the queue's current task.
    EXPECT_EQ (dynamic_cast<FirmwareTask*> (host->taskQueue.getCurrentTask().get()), nullptr);
}

// A firmware file is checked by what it holds before anything reaches the unit: a whole interface
// image whose header holds the version its name gives. A refused file reaches the completion at
// once; nothing is loaded into the driver and the unit stays listed. A right file is downloaded
// and the task reads the version the unit runs once it is back.
TEST_F (InterfaceFirmwareTest, ImageFileCheckedByWhatItHolds)
{
    start ("default"); // revision 0x4837, a locked unit
    QELInterfaceModuleDFU updater (host->taskQueue, host->interfaces);
    const auto write = [this] (const char* name, const juce::MemoryBlock& bytes) {
        auto file = stateFolder.getChildFile (name);
        EXPECT_TRUE (file.replaceWithData (bytes.getData(), bytes.getSize()));
        return file.getFullPathName();
    };
    juce::MemoryBlock noHeader (65536);
    noHeader.fillWith (0x5A);
    auto longer = makeImage (65536);
    // Zero-filled growth leaves a valid 65536-byte image whose header still gives 65536, inside a
    // 70000-byte file.
    longer.setSize (70000, true);
    const juce::String nothing (" Nothing was written.");

    // Every name says 4837, and each file breaks one check: a different version, an older version,
    // no header, another kind, or a length mismatch.
    const std::pair<juce::String, juce::String> refused[] = {
        { write ("unlocked_4837.bin", makeImage (65536, 'I', 0x4037)), "This firmware image holds version 4037, but its name says 4837." + nothing },
        { write ("older_4837.bin", makeImage (65536, 'I', 0x4836)), "This firmware image holds version 4836, but its name says 4837." + nothing },
        { write ("noheader_4837.bin", noHeader), "This file is not a firmware image for the QEL interface: it does not begin with a firmware header." + nothing },
        { write ("module_4837.bin", makeImage (65536, 'C', 0x4837)), "This firmware image is for a QEL-C module, not for the QEL interface." + nothing },
        { write ("longer_4837.bin", longer), "This firmware image for the QEL interface is not whole: its header gives 65536 bytes, the file holds 70000." + nothing },
    };
    for (const auto& [path, text] : refused)
    {
        clearJournal();
        std::optional<juce::Result> outcome;
        updater.updateFromFile (host->interfaces.getSelected(), -1, path, [&] (juce::Result r) { outcome = r; });
        ASSERT_TRUE (outcome.has_value()) << path;
        EXPECT_EQ (outcome->getErrorMessage(), text) << path;
        EXPECT_EQ (dynamic_cast<FirmwareTask*> (host->taskQueue.getCurrentTask().get()), nullptr) << path;
        EXPECT_TRUE (readJournal ("LoadFirmwareImageFromBuffer").empty()) << path;
        // The unit stays listed after a refusal, so the next file is checked against it too.
        ASSERT_NE (host->interfaces.getSelected(), nullptr) << path;
    }

    // The file is read again when it is handed to the driver: a file changed meanwhile is refused.
    EXPECT_EQ (downloadFile (juce::File (write ("changed_4837.bin", makeImage (65536, 'I', 0x4037)))).getErrorMessage(),
               reported ("This firmware image holds version 4037, but its name says 4837") + "." + nothing);
    // The expected text above puts the serial suffix before the final period, which is why
    // reported gets the sentence without it.
    EXPECT_TRUE (readJournal ("LoadFirmwareImageFromBuffer").empty());
    ASSERT_TRUE (waitForUnit());

    // The built-in image under a name giving 4837 passes the check and then downloads.
    const auto carried = write ("Update_4837.bin", juce::MemoryBlock (image.data, (size_t) image.size));
    EXPECT_TRUE (updater.checkImageFile (carried).wasOk());
    const auto result = downloadFile (juce::File (carried));
    ASSERT_TRUE (result.wasOk()) << result.getErrorMessage();
    // The task reads back the version the unit runs once it has returned.
    EXPECT_EQ (dynamic_cast<FirmwareTask&> (*lastTask).getRunsNow(), "The QEL now runs version 4837.");
}

TEST_F (InterfaceFirmwareTest, ImageFileForOneUnit)
{
    // Each case pairs a unit revision with a file path; an empty outcome means the file is
    // accepted.
    const std::tuple<int, const char*, const char*> cases[] = {
        { 0x4837, "/fw/fw_4837.bin", "" },
        { 0x4037, "/fw/fw_4837.bin", "Unlocked units can only be upgraded with unencrypted firmware." },
        { 0x4837, "/fw/fw_4037.bin", "Locked units can only be upgraded with encrypted firmware." },
        { 0x4037, "/fw/Update_v2_4037.bin", "" },
    };
    for (const auto& [revision, path, outcome] : cases)
    {
        // The simulator is reset and unit "0" unplugged, so only the one unit of this revision is
        // listed.
        ASSERT_TRUE (control->reset().ok());
        ASSERT_TRUE (control->unplug ("0").ok());
        plugRevisions ({ revision });
        start ("");
        QELInterfaceModuleDFU updater (host->taskQueue, host->interfaces);
        EXPECT_EQ (updater.checkImageFile (path).getErrorMessage(), juce::String (outcome)) << path;
        // The session and host are dropped in that order, so the next start builds fresh ones.
        session.reset();
        host.reset();
    }
}

TEST_F (InterfaceFirmwareTest, UnitReturnAfterTheProcess)
{
    // The default unit is USB\VID_2B5A&PID_0100\QEL000001; a unit that came back under another
    // id is listed all the same, so the cases follow one another (the last leaves no unit).
    struct Case
    {
        const char* what;
        qelsim::SimFault::Kind kind;
        std::string instanceId;
        juce::String outcome;
        const char* serial; // of the unit the download is for
    };
    // The cases share one unit in order. The first returns under another product id and is
    // accepted. The third returns under serial QEL000099 and is not recognised, yet stays listed,
    // so the fourth download is for QEL000099.
    const Case cases[] = {
        { "another product number's last digit", qelsim::SimFault::Kind::dfuInstanceId, "USB\\VID_2B5A&PID_0101\\QEL000001", {}, "QEL000001" },
        { "zero total bytes", qelsim::SimFault::Kind::dfuZeroTotal, {}, "Zero total firmware bytes", "QEL000001" },
        { "another serial segment", qelsim::SimFault::Kind::dfuInstanceId, "USB\\VID_2B5A&PID_0100\\QEL000099", "Firmware operation timed out", "QEL000001" },
        { "stays away", qelsim::SimFault::Kind::dfuStaysAway, {}, "Firmware operation timed out", "QEL000099" },
    };
    ::setenv (FirmwareTimings::timeoutOverrideVariable, "1500", 1);
    // The timeout is lowered before start, so the waits for the unit to return are shorter.
    start ("default");
    for (const auto& c : cases)
    {
        ASSERT_TRUE (control->clearFaults().ok());
        ASSERT_TRUE (waitForUnit()) << c.what;
        qelsim::SimFault fault;
        fault.kind = c.kind;
        fault.instanceId = c.instanceId;
        addFault (fault);
        EXPECT_EQ (download (image.data, image.size).getErrorMessage(),
                   c.outcome.isEmpty() ? c.outcome : reported (c.outcome, true, c.serial))
            << c.what;
        if (c.outcome.isEmpty())
        {
            // On success, the task's unit carries the instance id the unit came back with.
            EXPECT_EQ (dynamic_cast<FirmwareTask&> (*lastTask).getUnit()->getDeviceInstanceId(), juce::String (c.instanceId));
        }
    }
}
