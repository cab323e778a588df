// The firmware coordinator against the simulated unit: which question the automatic check asks,
// the QEL-T question after the module's registers were read, and the report of a finished
// update followed by the next check.
#include "FirmwareTestSupport.h"

#include "FirmwareTask.h"
#include "FirmwareTimings.h"
#include "QELFirmware.h"

#include <ComboSessionConfiguration.h>
#include <TDMSessionConfiguration.h>

#include <algorithm>

namespace
{
const juce::String interfaceQuestion = "The firmware for this QEL is out of date. Update to version 4837?";
const juce::String comboQuestion = "The firmware for your QEL-C module is out of date. Update to version c1?";
const juce::String bluetoothQuestion = "The firmware for your QEL-B module is out of date. Update to version b3?";
const juce::String tdmQuestion = "The firmware for your QEL-T module is out of date. Update to version 228?";
const juce::String unreadComboQuestion = "The firmware version of your QEL-C module could not be read. Update it to version c1?";
const juce::String unreadTDMQuestion = "The firmware version of your QEL-T module could not be read. Update it to version 228?";
const juce::String unreadBluetoothQuestion = "The firmware version of your QEL-B module could not be read. Update it to version b3?";
const juce::String noFirmwareComboQuestion = "Your QEL-C module has no firmware. Update it to version c1?";
const juce::String noFirmwareTDMQuestion = "Your QEL-T module has no firmware. Update it to version 228?";

/** Every read of a module register of the slot fails (channel -1), or only that register's. */
qelsim::SimFault registerReadFault (int slot, int reg = -1, int onCall = 0)
{
    qelsim::SimFault fault;
    fault.entryPoint = "AudioControlRequestGet";
    fault.unitId = 0xA4;
    fault.selector = (slot << 7) | 3;
    fault.channel = reg;
    fault.onCall = onCall;
    return fault;
}

const juce::String interfaceDone = "Firmware update complete.\n\nThe QEL now runs version 4837.";
const juce::String unreadDone = "Module firmware update complete.\n\nThe version that the QEL-C module in the Outer slot runs could not be read.";

juce::String comboDone (const char* slot)
{
    return "Module firmware update complete.\n\nThe QEL-C module in the " + juce::String (slot) + " slot now runs version c1.";
}

nlohmann::json qelCSlot (const char* version)
{
    return { { "module", "QEL-C" }, { "reported", 7 }, { "actual", 7 }, { "registers", { { "0", version } } } };
}

nlohmann::json qelBSlot (const char* version)
{
    return { { "module", "QEL-B" }, { "reported", 10 }, { "actual", 10 }, { "registers", { { "0", version } } } };
}

nlohmann::json qelTSlot()
{
    return { { "module", "QEL-T" }, { "reported", 6 }, { "actual", 6 } };
}

nlohmann::json emptySlot()
{
    return { { "module", "empty" } };
}
} // namespace

class QELFirmwareTest : public FirmwareTest
{
protected:
    void startUnit (const char* revision, nlohmann::json slot0, nlohmann::json slot1, nlohmann::json extra = nlohmann::json::object())
    {
        nlohmann::json unit { { "firmwareRevision", revision }, { "slots", { slot0, slot1 } } };
        unit.merge_patch (extra);
        startWithUnit (unit);
        host->settings.getTree().setProperty (ids.AutoFirmwareUpdate, true, nullptr);
        firmware = std::make_unique<QELFirmware> (*host, *session, [this] { ++heartbeatStarts; });
    }

    void SetUp() override
    {
        // A module's answers of no firmware count as soon as they have been given three times in
        // a row, not after 30 s.
        ::setenv (ModuleSessionConfiguration::noFirmwareHoldOverrideVariable, "0", 1);
        FirmwareTest::SetUp();
    }

    void TearDown() override
    {
        firmware.reset();
        FirmwareTest::TearDown();
        ::unsetenv (ModuleSessionConfiguration::noFirmwareHoldOverrideVariable);
    }

    /** Before a case's own unit: drops the coordinator, the session and the host, and leaves the
        simulator with no unit, fault or journal. */
    void startOver()
    {
        firmware.reset();
        session.reset();
        host.reset();
        ASSERT_TRUE (control->reset().ok());
        ASSERT_TRUE (control->unplug ("0").ok());
    }

    bool waitForIdle()
    {
        return zelk::test::pumpUntil ([this] { return host->taskQueue.getCurrentTask() == nullptr; });
    }

    /** Runs the check and the queue until it is idle or a dialog waits; the open dialog's text. */
    juce::String check()
    {
        firmware->checkFirmwareUpdate();
        return settle();
    }

    juce::String settle()
    {
        zelk::test::pumpUntil ([this] { return host->taskQueue.getCurrentTask() == nullptr || openDialog().isNotEmpty(); },
                               std::chrono::seconds (30));
        return openDialog();
    }

    /** As settle, and waits for the module reads too: the open dialog's text once a dialog
        waits, or none once the queue is idle and no module reads its registers or is to be read
        again after an answer of no firmware that has not held yet. */
    juce::String settleReads()
    {
        const auto readsEnded = [this] {
            for (int slot = 0; slot < 2; ++slot)
                if (auto configuration = session->getModuleConfiguration (slot); configuration != nullptr && configuration->isVersionUnsettled())
                    return false;
            return host->taskQueue.getCurrentTask() == nullptr;
        };
        zelk::test::pumpUntil ([&] { return openDialog().isNotEmpty() || readsEnded(); }, std::chrono::seconds (30));
        return openDialog();
    }

    std::unique_ptr<QELFirmware> firmware;
    int heartbeatStarts = 0;
};

TEST_F (QELFirmwareTest, QuestionOfTheCheck)
{
    // A module without firmware counts as such once it has answered so at its reads again.
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "50");
    struct Case
    {
        const char* what;
        const char* revision;
        nlohmann::json slot0, slot1;
        bool automatic;
        juce::String question;
    };
    const Case cases[] = {
        { "automatic updates off", "0x4000", qelCSlot ("0x00B0"), emptySlot(), false, {} },
        { "interface 0x4836", "0x4836", qelCSlot ("0x00B0"), emptySlot(), true, interfaceQuestion },
        { "interface 0x4837, modules current", "0x4837", qelCSlot ("0x00C1"), qelBSlot ("0x00B3"), true, {} },
        { "old QEL-C in the outer slot", "0x4837", emptySlot(), qelCSlot ("0x00C0"), true, comboQuestion },
        { "QEL-C without firmware", "0x4837", qelCSlot ("0xFFFF"), emptySlot(), true, noFirmwareComboQuestion },
        { "two old QEL-C", "0x4837", qelCSlot ("0x00C0"), qelCSlot ("0x00C0"), true,
          "The firmware for your QEL-C module in the Center slot is out of date. Update to version c1?" },
        { "two QEL-C, the outer one without firmware", "0x4837", qelCSlot ("0x00C1"), qelCSlot ("0xFFFF"), true,
          "Your QEL-C module in the Outer slot has no firmware. Update it to version c1?" },
        { "two QEL-B whose versions cannot be told", "0x4837", qelBSlot ("0x00B3"), qelBSlot ("0x00B0"), true,
          "The firmware for your QEL-B module in the Outer slot is out of date. Update to version b3?" },
        { "old QEL-C before old QEL-B", "0x4837", qelCSlot ("0x00C0"), qelBSlot ("0x00B0"), true, comboQuestion },
        { "old QEL-B after a current QEL-C", "0x4837", qelCSlot ("0x00C1"), qelBSlot ("0x00B2"), true, bluetoothQuestion },
        { "QEL-T first ends the scan", "0x4837", qelTSlot(), qelCSlot ("0x00C0"), true, {} },
    };
    for (const auto& c : cases)
    {
        startOver();
        startUnit (c.revision, c.slot0, c.slot1, { { "tdmImage", { { "version", "0x0228" }, { "length", 20740 } } } });
        host->settings.getTree().setProperty (ids.AutoFirmwareUpdate, c.automatic, nullptr);
        firmware->checkFirmwareUpdate();
        EXPECT_EQ (settleReads(), c.question) << c.what;
        EXPECT_LE (dialogTexts().size(), 1u) << c.what;
    }
}

TEST_F (QELFirmwareTest, QELTVersionAfterItsRegistersWereRead)
{
    const std::pair<const char*, bool> cases[] = { { "0x0227", true }, { "0x0228", false }, { "0xFFFE", false } };
    for (const auto& [version, asks] : cases)
    {
        startOver();
        startUnit ("0x4837", qelTSlot(), qelCSlot ("0x00C0"),
                   { { "tdmImage", { { "version", version }, { "length", 20740 } } } });
        firmware->checkFirmwareUpdate();
        ASSERT_TRUE (waitForIdle() || openDialog().isNotEmpty());
        EXPECT_EQ (settle(), asks ? tdmQuestion : juce::String()) << version;
        EXPECT_TRUE (logger.contains ("QELFirmware::moduleRegistersChanged()"));
    }

    // A module without firmware reports 0xFFFF, at its first read and at those that follow it:
    // the question says it has none.
    startOver();
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "50");
    startUnit ("0x4837", qelTSlot(), emptySlot(), { { "tdmImage", { { "version", "0x0228" }, { "length", 20740 }, { "corrupt", true } } } });
    firmware->checkFirmwareUpdate();
    EXPECT_EQ (settleReads(), noFirmwareTDMQuestion);

    // A module that never reports ready is offered the image too, that is how it is recovered;
    // but its version was not read, and the question says so.
    startOver();
    const zelk::test::ScopedEnvironmentVariable shortReady (TDMSessionConfiguration::readyLimitOverrideVariable, "150");
    auto neverReady = qelTSlot();
    neverReady["readyDelayMs"] = 600000;
    startUnit ("0x4837", neverReady, emptySlot(), { { "tdmImage", { { "version", "0x0228" }, { "length", 20740 } } } });
    firmware->checkFirmwareUpdate();
    EXPECT_EQ (settle(), unreadTDMQuestion);
}

TEST_F (QELFirmwareTest, DontUpdateAsksAgainAtTheNextCheck)
{
    startUnit ("0x4837", qelCSlot ("0x00C0"), emptySlot());
    ASSERT_EQ (check(), comboQuestion);
    ASSERT_TRUE (answer (0));
    EXPECT_TRUE (waitForIdle());
    EXPECT_EQ (countCalls ("AudioControlRequestSet"), 0);
    EXPECT_EQ (check(), comboQuestion);
}

TEST_F (QELFirmwareTest, FailedUpdateIsReportedAsAWarning)
{
    ::setenv (FirmwareTimings::pauseOverrideVariable, "1", 1);
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "50");
    startUnit ("0x4837", qelCSlot ("0x00C0"), emptySlot());
    addFault ("AudioControlRequestSet", 0x05, -1, 1);
    ASSERT_EQ (check(), comboQuestion);
    ASSERT_TRUE (answer (1));

    // The failure text with the warning icon, naming the module and saying what the failed flash
    // left, then the question again, about the module whose image the failed flash has erased.
    const juce::String failure ("Unable to write module flash memory (the QEL-C module in the Center slot)\n\nThe QEL-C module in the Center slot was left without firmware and must be updated again.");
    ASSERT_EQ (settle(), failure);
    EXPECT_EQ (host->presenter->icons, std::vector<int> { 2 });
    ASSERT_TRUE (answer (1));
    EXPECT_EQ (settleReads(), noFirmwareComboQuestion);
    EXPECT_EQ (heartbeatStarts, 1);
    EXPECT_TRUE (logger.contains ("QELFirmware::firmwareDone Module firmware update complete. result:'" + failure + "'"));
}

// With a module of the same kind in each slot, a failed flash says which module failed.
TEST_F (QELFirmwareTest, AFailureOfOneOfTwoModulesOfAKindNamesItsSlot)
{
    const zelk::test::ScopedEnvironmentVariable pauses (FirmwareTimings::pauseOverrideVariable, "1");
    startUnit ("0x4837", qelCSlot ("0x00C0"), qelCSlot ("0x00C1"));
    ASSERT_EQ (check(), "The firmware for your QEL-C module in the Center slot is out of date. Update to version c1?");

    // The first read-back of the center module's flash differs from what was written.
    qelsim::SimFault fault;
    fault.kind = qelsim::SimFault::Kind::corruptByte;
    fault.entryPoint = "AudioControlRequestGet";
    fault.selector = 0x05;
    fault.onCall = 1;
    fault.byteIndex = 0;
    addFault (fault);
    ASSERT_TRUE (answer (1));
    EXPECT_EQ (settle(), "Write verification error (the QEL-C module in the Center slot)\n\nThe QEL-C module in the Center slot was left without firmware and must be updated again.");
}

// Waits for the simulated unit's image rule (a unit that runs the version it was given).
TEST_F (QELFirmwareTest, UpdateFromTheQuestionUntilCurrent)
{
    ::setenv (FirmwareTimings::pauseOverrideVariable, "1", 1);
    startUnit ("0x4836", emptySlot(), qelCSlot ("0x00C0"));

    ASSERT_EQ (check(), interfaceQuestion);
    ASSERT_TRUE (answer (1));
    ASSERT_EQ (settle(), interfaceDone);
    EXPECT_EQ (host->presenter->icons, std::vector<int> { 3 });
    ASSERT_TRUE (answer (1));

    // The unit came back with the carried version: the module's question follows.
    ASSERT_EQ (settle(), comboQuestion);
    EXPECT_EQ (host->interfaces.getSelected()->getFirmwareRevision(), 0x4837u);
    ASSERT_TRUE (answer (1));
    ASSERT_EQ (settle(), comboDone ("Outer"));
    ASSERT_TRUE (answer (1));
    EXPECT_EQ (settle(), juce::String());
    ASSERT_NE (session->getComboSessionConfiguration (1), nullptr);
    EXPECT_EQ (session->getComboSessionConfiguration (1)->getFirmwareVersion(), 0x00C1);
}

// A module slow to start after its own update answers "no firmware" (every register 0xFFFF) for
// a while: the rebuild after the update asks nothing until the module has answered, and then
// nothing, since it runs the new version.
TEST_F (QELFirmwareTest, TheRebuildAfterAModulesUpdateAsksNothingWhileTheModuleStarts)
{
    ::setenv (FirmwareTimings::pauseOverrideVariable, "1", 1);
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "1000");
    auto slow = qelCSlot ("0x00C0");
    slow["readyDelayMs"] = 1500;
    startUnit ("0x4837", slow, emptySlot());

    firmware->checkFirmwareUpdate();
    ASSERT_EQ (settleReads(), comboQuestion);
    ASSERT_TRUE (answer (1));
    ASSERT_EQ (settle(), comboDone ("Center"));
    ASSERT_TRUE (answer (1));
    EXPECT_EQ (settleReads(), juce::String()) << "asked again before the module had started";
    const auto texts = dialogTexts();
    EXPECT_EQ (std::count (texts.begin(), texts.end(), comboQuestion), 1);
    ASSERT_NE (session->getComboSessionConfiguration (0), nullptr);
    EXPECT_EQ (session->getComboSessionConfiguration (0)->getFirmwareVersion(), 0x00C1);
    EXPECT_FALSE (session->getComboSessionConfiguration (0)->hasNoFirmware());
}

// The control panel checks again on every new main window (a second start of the program):
// while the question waits, and after the update, no second question and no second download.
TEST_F (QELFirmwareTest, RepeatedChecksOfferAnUpdateOnce)
{
    ::setenv (FirmwareTimings::pauseOverrideVariable, "1", 1);
    startUnit ("0x4836", emptySlot(), qelCSlot ("0x00C1"));

    ASSERT_EQ (check(), interfaceQuestion);
    EXPECT_EQ (check(), interfaceQuestion);
    EXPECT_EQ (check(), interfaceQuestion);
    EXPECT_EQ (dialogTexts().size(), 1u);

    ASSERT_TRUE (answer (1));
    ASSERT_EQ (settle(), interfaceDone);
    ASSERT_TRUE (answer (1));
    EXPECT_EQ (settle(), juce::String());
    EXPECT_EQ (check(), juce::String());
    EXPECT_EQ (countCalls ("StartDfuDownload"), 1);
    EXPECT_EQ (dialogTexts(), (std::vector<juce::String> { interfaceQuestion, interfaceDone }));

    // "Don't update" ends the wait: the next check asks again.
    startOver();
    startUnit ("0x4837", qelCSlot ("0x00C0"), emptySlot());
    ASSERT_EQ (check(), comboQuestion);
    EXPECT_EQ (check(), comboQuestion);
    ASSERT_TRUE (answer (0));
    EXPECT_EQ (check(), comboQuestion);
    EXPECT_EQ (dialogTexts().size(), 2u);

    // The module is flashed once, however often the check runs while the flash waits or runs.
    ASSERT_TRUE (answer (1));
    firmware->checkFirmwareUpdate();
    ASSERT_EQ (settle(), comboDone ("Center"));
    firmware->checkFirmwareUpdate();
    ASSERT_TRUE (answer (1));
    EXPECT_EQ (settle(), juce::String());
    const auto requests = controlRequests (0xA4);
    EXPECT_EQ (std::count (requests.begin(), requests.end(), "set a4 04 0 002000"), 4) << "one write and one read-back, of the image and of its first bytes";
}

// An update offered by the check, overtaken by the user's own download of a file: when its turn
// comes the unit already runs the offered version, and nothing more is written or reported.
TEST_F (QELFirmwareTest, AnOfferedUpdateWritesNothingToAUnitThatHasItMeanwhile)
{
    ::setenv (FirmwareTimings::pauseOverrideVariable, "1", 1);
    startUnit ("0x4836", emptySlot(), qelCSlot ("0x00C1"));
    ASSERT_EQ (check(), interfaceQuestion);

    const auto file = makeFile ("fw_4837.bin", 65536);
    auto& updater = firmware->getInterfaceUpdater();
    updater.updateFromFile (host->interfaces.getSelected(), -1, file.getFullPathName(),
                            [this] (juce::Result result) { firmware->firmwareDone ("Firmware update complete.", result); });
    ASSERT_TRUE (answer (1));

    ASSERT_EQ (settle(), interfaceDone);
    ASSERT_TRUE (answer (1));
    EXPECT_EQ (settle(), juce::String());
    EXPECT_EQ (countCalls ("StartDfuDownload"), 1);
    EXPECT_EQ (dialogTexts(), (std::vector<juce::String> { interfaceQuestion, interfaceDone }));
    EXPECT_EQ (host->interfaces.getSelected()->getFirmwareRevision(), 0x4837u);
}

// Just before it writes, an offered update reads the target's version again: a target that no
// longer needs the image is not written, and the update ends as up to date instead of complete.
TEST_F (QELFirmwareTest, AnOfferedUpdateReadsTheVersionAgainBeforeWriting)
{
    ::setenv (FirmwareTimings::pauseOverrideVariable, "1", 1);
    enum Target
    {
        interface,
        module,
        tdm
    };
    struct Case
    {
        const char* what;
        Target target;
        const char* revision;
        nlohmann::json slot0;
        const char* tdmImageVersion;
        bool writes;
    };
    const Case cases[] = {
        { "interface at 0x4837", interface, "0x4837", emptySlot(), "0x0228", false },
        { "interface at 0x4836", interface, "0x4836", emptySlot(), "0x0228", true },
        { "QEL-C at c1", module, "0x4837", qelCSlot ("0x00C1"), "0x0228", false },
        { "QEL-C at c0", module, "0x4837", qelCSlot ("0x00C0"), "0x0228", true },
        { "QEL-C without firmware", module, "0x4837", qelCSlot ("0xFFFF"), "0x0228", true },
        { "QEL-T at 228", tdm, "0x4837", qelTSlot(), "0x0228", false },
        { "QEL-T at 227", tdm, "0x4837", qelTSlot(), "0x0227", true },
    };
    for (const auto& c : cases)
    {
        startOver();
        startUnit (c.revision, c.slot0, emptySlot(), { { "tdmImage", { { "version", c.tdmImageVersion }, { "length", 20740 } } } });

        auto unit = host->interfaces.getSelected();
        std::optional<juce::Result> completed;
        bool upToDate = false;
        const auto onComplete = [&] (juce::Result r) { completed = r; };
        const auto onUpToDate = [&] { upToDate = true; };
        if (c.target == interface)
            firmware->getInterfaceUpdater().updateOutOfDateFromImage (unit, -1, FirmwareImage::interfaceModule(), onComplete, onUpToDate);
        else if (c.target == module)
            firmware->getARMModuleUpdater().updateOutOfDateFromImage (unit, 0, FirmwareImage::comboModule(), onComplete, onUpToDate);
        else
            firmware->getTModuleUpdater().updateOutOfDateFromImage (unit, 0, FirmwareImage::tdmModule(), onComplete, onUpToDate);
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return completed.has_value() || upToDate; }, std::chrono::seconds (60))) << c.what;

        int writes = countCalls ("StartDfuDownload");
        for (auto& request : controlRequests())
            writes += request.rfind ("set a4 04 ", 0) == 0 || request.rfind ("set a1 13 ", 0) == 0 ? 1 : 0;
        EXPECT_EQ (writes > 0, c.writes) << c.what;
        EXPECT_EQ (upToDate, ! c.writes) << c.what;
        if (completed)
        {
            EXPECT_TRUE (completed->wasOk()) << c.what << ": " << completed->getErrorMessage();
        }
        if (c.target == interface && ! c.writes)
        {
            EXPECT_EQ (countCalls ("LoadFirmwareImageFromBuffer"), 0) << c.what;
        }
    }
}

namespace
{
const char* const firstUnitId = "USB\\VID_2B5A&PID_0100\\QEL000031";
const char* const secondUnitId = "USB\\VID_2B5A&PID_0100\\QEL000032";
} // namespace

// A question is carried out only on the unit and the module it was asked about: the unit is
// swapped while the question waits, and "Update" then writes nothing, says what has gone, and
// the unit now connected gets its own question.
TEST_F (QELFirmwareTest, AnAnswerAfterTheUnitWasSwappedWritesNothing)
{
    ::setenv (FirmwareTimings::pauseOverrideVariable, "1", 1);
    struct Case
    {
        const char* what;
        const char* revision;
        nlohmann::json slot1;
        juce::String question;
        const char* newRevision;
        const char* newId;
        nlohmann::json newSlot1;
        juce::String message, newQuestion;
    };
    const Case cases[] = {
        { "another unit with a QEL-B where the QEL-C was", "0x4837", qelCSlot ("0x00C0"), comboQuestion, "0x4837", secondUnitId,
          qelBSlot ("0x00B2"), "The QEL this update was for is no longer connected.", bluetoothQuestion },
        { "the same unit back with a QEL-B in place of its QEL-C", "0x4837", qelCSlot ("0x00C0"), comboQuestion, "0x4837", firstUnitId,
          qelBSlot ("0x00B2"), "The QEL-C module this update was for is no longer in the Outer slot.", bluetoothQuestion },
        { "another unit with an old interface too", "0x4836", qelCSlot ("0x00C1"), interfaceQuestion, "0x4830", secondUnitId,
          qelBSlot ("0x00B3"), "The QEL this update was for is no longer connected.", interfaceQuestion },
    };
    for (const auto& c : cases)
    {
        startOver();
        startUnit (c.revision, emptySlot(), c.slot1, { { "instanceId", firstUnitId } });
        ASSERT_EQ (check(), c.question) << c.what;

        // Unplugged, and another unit (or the same one, its module swapped) plugged in.
        ASSERT_TRUE (control->unplug ("0").ok());
        ASSERT_TRUE (zelk::test::pumpUntil ([this] { return host->interfaces.getSelected() == nullptr; })) << c.what;
        plugUnit ({ { "firmwareRevision", c.newRevision }, { "instanceId", c.newId }, { "slots", { emptySlot(), c.newSlot1 } } });
        ASSERT_TRUE (waitForUnit()) << c.what;
        session->refresh();
        clearJournal();

        ASSERT_TRUE (answer (1)) << c.what;
        EXPECT_EQ (settle(), c.message) << c.what;
        EXPECT_EQ (host->presenter->icons.back(), 2) << c.what;
        // The new unit is asked its own question once its module's version has been read.
        ASSERT_TRUE (answer (1)) << c.what;
        EXPECT_EQ (settleReads(), c.newQuestion) << c.what;
        EXPECT_EQ (countCalls ("LoadFirmwareImageFromBuffer") + countCalls ("StartDfuDownload") + countCalls ("AudioControlRequestSet"), 0)
            << c.what;
    }
}

// The same check when the task starts: an update queued for a unit or module that has gone by
// then fails with the message and writes nothing, whichever kind of update it is.
TEST_F (QELFirmwareTest, AnOfferedUpdateWhoseTargetHasGoneWritesNothing)
{
    ::setenv (FirmwareTimings::pauseOverrideVariable, "1", 1);
    const nlohmann::json tdmImage { { "version", "0x0227" }, { "length", 20740 } };
    startUnit ("0x4836", qelTSlot(), qelCSlot ("0x00C0"), { { "instanceId", firstUnitId }, { "tdmImage", tdmImage } });
    auto& interfaces = host->interfaces;
    auto firstUnit = interfaces.getSelected();
    const UpdateTarget interfaceTarget (interfaces, firstUnit, -1, 0);
    const UpdateTarget comboTarget (interfaces, firstUnit, 1, UpdateTarget::comboKind);
    const UpdateTarget tdmTarget (interfaces, firstUnit, 0, UpdateTarget::tdmKind);
    // The QEL-B in place of the QEL-C is another module: the same unit again, its QEL-C swapped.
    const UpdateTarget bluetoothTarget (interfaces, firstUnit, 1, UpdateTarget::bluetoothKind);
    EXPECT_EQ (bluetoothTarget.findMissing(), "The QEL-B module this update was for is no longer in the Outer slot.");
    EXPECT_EQ (comboTarget.findMissing(), juce::String());

    ASSERT_TRUE (control->unplug ("0").ok());
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return interfaces.getSelected() == nullptr; }));
    plugUnit ({ { "firmwareRevision", "0x4830" }, { "instanceId", secondUnitId }, { "slots", { qelTSlot(), qelBSlot ("0x00B2") } }, { "tdmImage", tdmImage } });
    ASSERT_TRUE (waitForUnit());
    auto secondUnit = interfaces.getSelected();
    ASSERT_TRUE (zelk::test::pumpUntil ([this] { return host->taskQueue.getCurrentTask() == nullptr; }));
    clearJournal();

    struct Case
    {
        const char* what;
        DFUBase& updater;
        int slot;
        FirmwareImage image;
        const UpdateTarget& target;
    };
    const Case cases[] = {
        { "interface", firmware->getInterfaceUpdater(), -1, FirmwareImage::interfaceModule(), interfaceTarget },
        { "QEL-C", firmware->getARMModuleUpdater(), 1, FirmwareImage::comboModule(), comboTarget },
        { "QEL-T", firmware->getTModuleUpdater(), 0, FirmwareImage::tdmModule(), tdmTarget },
    };
    for (const auto& c : cases)
    {
        std::optional<juce::Result> completed;
        c.updater.updateOutOfDateFromImage (
            secondUnit, c.slot, c.image, [&] (juce::Result r) { completed = r; }, [] {}, c.target);
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return completed.has_value(); })) << c.what;
        // It names what it was for; nothing was written, so nothing was left without firmware.
        EXPECT_TRUE (completed->getErrorMessage().startsWith ("The QEL this update was for is no longer connected (the ")) << c.what;
        EXPECT_FALSE (completed->getErrorMessage().contains ("left without firmware")) << c.what;
    }
    EXPECT_EQ (countCalls ("LoadFirmwareImageFromBuffer") + countCalls ("StartDfuDownload") + countCalls ("AudioControlRequestSet"), 0);
}

// A failed interface download leaves the unit away until it has enumerated again (the device
// list rescans 1 s after its arrival; 3 s here, so that a busy machine still checks before the
// unit is back), so the check after the warning finds no unit. The unit's return brings the
// question back once; a download that keeps failing brings it back once per failure, never more.
TEST_F (QELFirmwareTest, AFailedDownloadIsOfferedAgainWhenItsUnitIsBack)
{
    ::setenv (FirmwareTimings::pauseOverrideVariable, "1", 1);
    arrivalSettleMilliseconds = 3000;
    const std::pair<qelsim::SimFault::Kind, const char*> cases[] = {
        { qelsim::SimFault::Kind::dfuError, "Firmware download error: " },
        { qelsim::SimFault::Kind::dfuZeroTotal, "Zero total firmware bytes" },
    };
    for (const auto& [kind, warning] : cases)
    {
        startOver();
        startUnit ("0x4836", emptySlot(), qelCSlot ("0x00C1"));
        qelsim::SimFault fault;
        fault.kind = kind;
        addFault (fault);

        ASSERT_EQ (check(), interfaceQuestion);
        for (int failure = 1; failure <= 2; ++failure)
        {
            ASSERT_TRUE (answer (1));
            ASSERT_TRUE (settle().startsWith (warning)) << warning << ": " << openDialog();
            // A download that ends in an error leaves the unit away until it is listed again. One
            // that fails at its first progress report may list the unit again before the driver
            // has taken it away, so the check then finds it and asks at once.
            if (kind == qelsim::SimFault::Kind::dfuError)
            {
                EXPECT_EQ (host->interfaces.getSelected(), nullptr) << warning << ": the unit was back before the check";
            }
            ASSERT_TRUE (answer (1));
            ASSERT_TRUE (zelk::test::pumpUntil ([this] { return openDialog() == interfaceQuestion; }, std::chrono::seconds (15)))
                << warning << ": no question after failure " << failure;
        }
        EXPECT_EQ (dialogTexts().size(), 5u) << warning;
        EXPECT_EQ (countCalls ("StartDfuDownload"), 2) << warning;
    }
}

// The program quits (the queue stops its task) while an offered update reads the target's version
// again: the QEL-T module's read waits up to 3 s for a module that is still starting, the other
// reads are held up here by the driver lock. The task ends there: nothing is written, and the
// unit stays listed.
TEST_F (QELFirmwareTest, AStopDuringTheVersionReadWritesNothing)
{
    ::setenv (FirmwareTimings::pauseOverrideVariable, "1", 1);
    ::setenv (TDMSessionConfiguration::readyLimitOverrideVariable, "150", 1);
    auto startingQELT = qelTSlot();
    startingQELT["readyDelayMs"] = 600000;
    struct Case
    {
        const char* what;
        const char* revision;
        nlohmann::json slot0;
        int target;
        FirmwareImage image;
    };
    const Case cases[] = {
        { "interface", "0x4836", emptySlot(), -1, FirmwareImage::interfaceModule() },
        { "QEL-C", "0x4837", qelCSlot ("0x00C0"), 0, FirmwareImage::comboModule() },
        { "QEL-B", "0x4837", qelBSlot ("0x00B2"), 0, FirmwareImage::bluetoothModule() },
        { "QEL-T", "0x4837", startingQELT, 0, FirmwareImage::tdmModule() },
    };
    for (const auto& c : cases)
    {
        startOver();
        startUnit (c.revision, c.slot0, emptySlot(), { { "tdmImage", { { "version", "0x0227" }, { "length", 20740 } } } });
        const bool waitsForReady = c.image.version == FirmwareImage::tdmModule().version;
        DFUBase& updater = c.target < 0    ? (DFUBase&) firmware->getInterfaceUpdater()
                           : waitsForReady ? (DFUBase&) firmware->getTModuleUpdater()
                                           : (DFUBase&) firmware->getARMModuleUpdater();

        // The session's own register reads come first.
        ASSERT_TRUE (waitForIdle()) << c.what;
        std::optional<juce::Result> completed;
        bool upToDate = false;
        {
            std::optional<juce::ScopedLock> heldRead;
            if (! waitsForReady)
                heldRead.emplace (host->interfaces.getDriverLock());

            updater.updateOutOfDateFromImage (
                host->interfaces.getSelected(), c.target, c.image,
                [&] (juce::Result r) { completed = r; }, [&] { upToDate = true; });
            const auto running = [this] {
                auto* task = dynamic_cast<FirmwareTask*> (host->taskQueue.getCurrentTask().get());
                return task != nullptr && task->isThreadRunning();
            };
            ASSERT_TRUE (zelk::test::pumpUntil (running)) << c.what;
            clearJournal();
            if (waitsForReady)
            {
                ASSERT_TRUE (zelk::test::pumpUntil ([this] {
                    for (const auto& request : controlRequests (0xA4))
                        if (request.rfind ("get a4 03 208 ", 0) == 0) // the module's state
                            return true;
                    return false;
                })) << c.what;
            }
            host->taskQueue.getCurrentTask()->cancel();
        }
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return completed.has_value() || upToDate; }, std::chrono::seconds (30))) << c.what;

        ASSERT_TRUE (completed.has_value()) << c.what;
        EXPECT_TRUE (completed->getErrorMessage().contains ("canceled (the ")) << c.what << ": " << completed->getErrorMessage();
        EXPECT_FALSE (completed->getErrorMessage().contains ("left without firmware")) << c.what << ": " << completed->getErrorMessage();
        std::vector<std::string> writes;
        for (const auto& request : controlRequests())
            if (request.rfind ("set ", 0) == 0)
                writes.push_back (request);
        EXPECT_TRUE (writes.empty()) << c.what << ": " << writes.size() << " writes, the first " << (writes.empty() ? std::string() : writes.front());
        EXPECT_EQ (countCalls ("LoadFirmwareImageFromBuffer") + countCalls ("StartDfuDownload"), 0) << c.what;
        EXPECT_NE (host->interfaces.getSelected(), nullptr) << c.what;
    }
    ::unsetenv (TDMSessionConfiguration::readyLimitOverrideVariable);
}

// The question says what was read: a version read that failed is read again (with the module's
// other registers, or on its own for a QEL-T module) before anything is asked; a version read
// once decides, whatever the registers after it gave; a version that still cannot be read is
// asked about as such, never as out of date.
TEST_F (QELFirmwareTest, TheQuestionSaysWhatWasRead)
{
    const zelk::test::ScopedEnvironmentVariable shortReady (TDMSessionConfiguration::readyLimitOverrideVariable, "150");
    const nlohmann::json currentTDM { { "tdmImage", { { "version", "0x0228" }, { "length", 20740 } } } };
    const nlohmann::json oldTDM { { "tdmImage", { { "version", "0x0227" }, { "length", 20740 } } } };
    struct Case
    {
        const char* what;
        nlohmann::json slot0, slot1, extra;
        std::optional<qelsim::SimFault> fault;
        juce::String question;
    };
    const Case cases[] = {
        { "QEL-C whose every register read fails", emptySlot(), qelCSlot ("0x00C1"), {}, registerReadFault (1), unreadComboQuestion },
        { "QEL-C at c1 whose first version read fails", emptySlot(), qelCSlot ("0x00C1"), {}, registerReadFault (1, 0, 1), {} },
        { "QEL-C at c0 whose first version read fails", emptySlot(), qelCSlot ("0x00C0"), {}, registerReadFault (1, 0, 1), comboQuestion },
        { "QEL-C at c1 whose serial number read fails", qelCSlot ("0x00C1"), emptySlot(), {}, registerReadFault (0, 1), {} },
        { "current QEL-T whose control register read fails", qelTSlot(), emptySlot(), currentTDM, registerReadFault (0, 1), {} },
        { "old QEL-T whose control register read fails", qelTSlot(), emptySlot(), oldTDM, registerReadFault (0, 1), tdmQuestion },
        { "QEL-T whose version read fails", qelTSlot(), emptySlot(), currentTDM, registerReadFault (0, 0), unreadTDMQuestion },
        { "QEL-T at 228 whose first version read fails", qelTSlot(), emptySlot(), currentTDM, registerReadFault (0, 0, 1), {} },
        { "QEL-B whose version read fails", emptySlot(), qelBSlot ("0x00B3"), {}, registerReadFault (1), unreadBluetoothQuestion },
        { "QEL-B at b3 whose first version read fails", emptySlot(), qelBSlot ("0x00B3"), {}, registerReadFault (1, 0, 1), {} },
    };
    for (const auto& c : cases)
    {
        startOver();
        if (c.fault)
            addFault (*c.fault);
        startUnit ("0x4837", c.slot0, c.slot1, c.extra.is_null() ? nlohmann::json::object() : c.extra);
        firmware->checkFirmwareUpdate();
        EXPECT_EQ (settleReads(), c.question) << c.what;
        EXPECT_LE (dialogTexts().size(), 1u) << c.what;
    }
}

// An update answered from the question about a version that could not be read: the read's own
// failure is not shown besides the question (nor, closed, before the flash); the rebuild after
// it cannot read the version either, and does not ask again.
TEST_F (QELFirmwareTest, AnUnreadVersionIsNotAskedAgainByTheRebuildAfterItsUpdate)
{
    addFault (registerReadFault (1));
    startUnit ("0x4837", emptySlot(), qelCSlot ("0x00C1"));
    ASSERT_EQ (check(), unreadComboQuestion);
    EXPECT_EQ (session->status.getText(), juce::String()) << "the failure the commands would show too";
    ASSERT_TRUE (answer (1));
    ASSERT_EQ (settle(), unreadDone);
    ASSERT_TRUE (answer (1));
    EXPECT_EQ (settleReads(), juce::String());
    EXPECT_EQ (session->status.getText(), juce::String());
    EXPECT_NE (logger.joined().find ("QELFirmware: not asked again"), std::string::npos);
    EXPECT_EQ (dialogTexts(), (std::vector<juce::String> { unreadComboQuestion, unreadDone }));
}

// A module flash cut off because the unit was unplugged and another plugged in meanwhile says
// that the unit it was for has gone, not which request failed: the update offered by the check,
// and the update from a file.
TEST_F (QELFirmwareTest, AFlashCutOffByASwapSaysTheUnitHasGone)
{
    const zelk::test::ScopedEnvironmentVariable pauses (FirmwareTimings::pauseOverrideVariable, "300");
    for (const bool fromFile : { false, true })
    {
        SCOPED_TRACE (fromFile ? "from a file" : "offered");
        startOver();
        startUnit ("0x4837", emptySlot(), qelCSlot ("0x00C0"), { { "instanceId", firstUnitId } });
        if (fromFile)
        {
            const auto image = FirmwareImage::comboModule();
            const auto file = stateFolder.getChildFile ("module_c1.bin");
            ASSERT_TRUE (file.replaceWithData (image.data, (size_t) image.size));
            firmware->getARMModuleUpdater().updateFromFile (
                host->interfaces.getSelected(), 1, file.getFullPathName(),
                [this] (juce::Result r) { firmware->firmwareDone ("Firmware update complete", r); },
                [this] (juce::Result r) { firmware->firmwareRefused (r); });
        }
        else
        {
            ASSERT_EQ (check(), comboQuestion);
            ASSERT_TRUE (answer (1));
        }

        const auto chunksWritten = [this] {
            const auto requests = controlRequests (0xA4);
            return std::count_if (requests.begin(), requests.end(), [] (const std::string& r) { return r.rfind ("set a4 85 ", 0) == 0; });
        };
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return chunksWritten() >= 10; }, std::chrono::seconds (30)));
        ASSERT_TRUE (control->unplug ("0").ok());
        plugUnit ({ { "instanceId", secondUnitId }, { "slots", { emptySlot(), qelCSlot ("0x00C1") } } });

        EXPECT_EQ (settle(), juce::String ("The QEL this update was for is no longer connected (the QEL-C module in the Outer slot).\n\n"
                                           "The QEL-C module in the Outer slot was left without firmware and must be updated again."));
        EXPECT_EQ (host->presenter->icons.back(), 2);
        EXPECT_LT (chunksWritten(), 413) << "the flash was not cut off";
    }
}

// A file refused before any request reaches the unit goes to the refusal's own callback, which
// leaves the session alone; a file that reached the unit, also one whose write failed, ends
// through the completion, which rebuilds the session.
TEST_F (QELFirmwareTest, AFileRefusedBeforeAnyRequestEndsAsRefused)
{
    startUnit ("0x4837", emptySlot(), qelCSlot ("0x00C1"));
    const auto empty = makeFile ("module.bin", 0);
    const auto image = makeFile ("module_c1.bin", 40, 'C', 0x00C1);
    addFault ("AudioControlRequestSet", 0x85, -1, 1);
    struct Case
    {
        const char* what;
        DFUBase& updater;
        int slot;
        juce::File file;
        bool refused;
        juce::String text;
    };
    const Case cases[] = {
        { "interface file without a version", firmware->getInterfaceUpdater(), -1, stateFolder.getChildFile ("noversion.bin"), true,
          "Cannot determine DFU image version" },
        { "empty module file", firmware->getARMModuleUpdater(), 1, empty, true,
          "Firmware image size is zero (the QEL-C module in the Outer slot). Nothing was written." },
        { "module file whose write fails", firmware->getARMModuleUpdater(), 1, image, false,
          "Unable to write module flash memory (the QEL-C module in the Outer slot)\n\nThe QEL-C module in the Outer slot was left without firmware and must be updated again." },
    };
    for (const auto& c : cases)
    {
        std::optional<juce::Result> completed, refused;
        c.updater.updateFromFile (
            host->interfaces.getSelected(), c.slot, c.file.getFullPathName(), [&] (juce::Result r) { completed = r; },
            [&] (juce::Result r) { refused = r; });
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return completed.has_value() || refused.has_value(); })) << c.what;
        EXPECT_EQ (refused.has_value(), c.refused) << c.what;
        EXPECT_EQ ((refused ? *refused : *completed).getErrorMessage(), c.text) << c.what;
    }
}

// A QEL-C without firmware updated from its question: once the update is done, nothing holds the
// question any more: its dialog would stay on the window, and its answer would hold the unit object
// it was asked on (and so its driver handle and notification thread) after the rebuilds replaced it.
TEST_F (QELFirmwareTest, AFinishedUpdateOfAModuleWithoutFirmwareLeavesNothingBehind)
{
    ::setenv (FirmwareTimings::pauseOverrideVariable, "1", 1);
    startUnit ("0x4837", emptySlot(), qelCSlot ("0xFFFF"));
    firmware->checkFirmwareUpdate();
    ASSERT_EQ (settleReads(), noFirmwareComboQuestion);
    ASSERT_TRUE (answer (1));
    ASSERT_EQ (settle(), comboDone ("Outer"));
    ASSERT_TRUE (answer (1));
    EXPECT_EQ (settleReads(), juce::String());

    for (auto& dialog : host->presenter->dialogs)
    {
        if (dialog->message == noFirmwareComboQuestion)
        {
            EXPECT_EQ (dialog->getReferenceCount(), 1) << "the question is still held";
        }
    }
}

// An interface download that hangs: while it runs, the settings file on disk holds the unit (what
// a program killed then leaves behind); its time-out says to power-cycle the QEL and names it,
// and the record goes. A start with the file the kill left, the unit still away, says that it was
// being updated and how to bring it back, and says so again at the next start until the unit is
// back; a start that finds it drops the record.
TEST_F (QELFirmwareTest, AnInterfaceUpdateCutOffSaysHowToBringTheUnitBack)
{
    ::setenv (FirmwareTimings::pauseOverrideVariable, "1", 1);
    ::setenv (FirmwareTimings::timeoutOverrideVariable, "1500", 1);
    const juce::String unitId ("USB\\VID_2B5A&PID_0100\\QEL000001");
    const juce::Identifier key ("InterfaceUpdateUnit");
    startUnit ("0x4836", emptySlot(), emptySlot(), { { "instanceId", unitId.toStdString() } });
    qelsim::SimFault hang;
    hang.kind = qelsim::SimFault::Kind::dfuNeverFinishes;
    addFault (hang);

    const auto settingsFile = host->settings.getFile();
    const auto killedFile = stateFolder.getChildFile ("settings-when-killed.xml");
    ASSERT_EQ (check(), interfaceQuestion);
    ASSERT_TRUE (answer (1));
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return countCalls ("StartDfuDownload") == 1 && host->interfaces.getSelected() == nullptr; }));
    ASSERT_TRUE (settingsFile.loadFileAsString().contains ("InterfaceUpdateUnit")) << "the record is not on disk while the download runs";
    ASSERT_TRUE (settingsFile.copyFileTo (killedFile));

    EXPECT_EQ (settle(), "Firmware download timed out (the QEL with serial number QEL000001)\n\nPlease power cycle the QEL.");
    EXPECT_FALSE (host->settings.getTree().hasProperty (key));
    EXPECT_FALSE (settingsFile.loadFileAsString().contains ("InterfaceUpdateUnit"));

    // As after a kill: the program saves nothing on its way out.
    const auto startAgain = [&] {
        firmware.reset();
        session.reset();
        host.reset();
        EXPECT_TRUE (killedFile.copyFileTo (settingsFile));
        start ({});
        firmware = std::make_unique<QELFirmware> (*host, *session, [] {});
        return settle();
    };
    EXPECT_EQ (startAgain(), QELFirmware::interruptedUpdateNotice (unitId));
    EXPECT_TRUE (QELFirmware::interruptedUpdateNotice (unitId).contains ("QEL000001"));
    EXPECT_TRUE (QELFirmware::interruptedUpdateNotice (unitId).contains ("power cycle"));
    EXPECT_EQ (startAgain(), QELFirmware::interruptedUpdateNotice (unitId)) << "said again while the unit is away";

    ASSERT_TRUE (control->clearFaults().ok());
    std::vector<qelsim::SimUnitInfo> away;
    ASSERT_TRUE (control->listAwayUnits (away).ok());
    ASSERT_EQ (away.size(), 1u);
    ASSERT_TRUE (control->bringBack (away[0].key).ok());
    EXPECT_EQ (startAgain(), juce::String());
    EXPECT_FALSE (host->settings.getTree().hasProperty (key));
    EXPECT_FALSE (settingsFile.loadFileAsString().contains ("InterfaceUpdateUnit")) << "the record stays after its unit is back";
}
