// The QEL-T configuration: the composition of its two registers from the tree and back, and
// against the simulated unit the wait for a ready module, the read, the write and the load.
#include "SessionTestSupport.h"

#include "SessionDocument.h"
#include "TDMSessionConfiguration.h"

#include <cstdlib>
#include <optional>

namespace
{
// Remembers each report to the listeners with the version it could see then.
struct RegistersListener : ModuleSessionConfiguration::Listener
{
    void moduleRegistersChanged (ModuleSessionConfiguration* configuration) override
    {
        versions.add (configuration->getFirmwareVersion());
    }
    juce::Array<int> versions;
};

nlohmann::json tdmSlot (const nlohmann::json& extra = nlohmann::json::object())
{
    nlohmann::json slot { { "module", "QEL-T" }, { "reported", 6 }, { "actual", 6 } };
    slot.merge_patch (extra);
    return slot;
}

nlohmann::json tdmUnit (const nlohmann::json& slot, bool withImage = true)
{
    nlohmann::json unit { { "slots", { slot, { { "module", "empty" } } } } };
    if (withImage)
        unit["tdmImage"] = { { "version", "0x0228" }, { "length", 20740 } };
    return unit;
}

std::vector<int> channelsOf (const std::vector<qelsim::SimJournalEntry>& entries)
{
    std::vector<int> channels;
    for (auto& entry : entries)
        channels.push_back (entry.channel);
    return channels;
}
} // namespace

class TDMConfigurationTest : public SessionTest
{
protected:
    void SetUp() override
    {
        ::setenv (TDMSessionConfiguration::pauseOverrideVariable, "10", 1);
        SessionTest::SetUp();
    }

    void TearDown() override
    {
        SessionTest::TearDown();
        ::unsetenv (TDMSessionConfiguration::pauseOverrideVariable);
        ::unsetenv (TDMSessionConfiguration::readyLimitOverrideVariable);
    }

    bool waitForIdle()
    {
        return zelk::test::pumpUntil ([this] { return host->taskQueue.getCurrentTask() == nullptr; });
    }

    // A configuration of slot 0 made outside the session, for the composition tests.
    TDMSessionConfiguration::Ptr makeConfiguration() { return new TDMSessionConfiguration (*host, 0, session->status); }

    // Puts the tree back to its defaults without touching the module.
    static void setDefaults (TDMSessionConfiguration& tdm)
    {
        const auto defaults = TDMSessionConfiguration::createDefaultTree();
        for (int i = 0; i < defaults.getNumChildren(); ++i)
            tdm.getTree().getChild (i).copyPropertiesFrom (defaults.getChild (i), nullptr);
    }
};

TEST_F (TDMConfigurationTest, RegistersComposedFromTheTree)
{
    start ("qel-t2");
    auto tdm = makeConfiguration();
    auto control = tdm->getTree().getChildWithName (ids.ControlRegister);
    auto fsync = tdm->getTree().getChildWithName (ids.FsyncFormatRegister);

    struct Case
    {
        const char* what;
        std::vector<std::pair<juce::Identifier, juce::var>> controlSettings, fsyncSettings;
        juce::uint16 control, fsync;
    };
    const std::vector<Case> cases {
        { "defaults", {}, {}, 0x020F, 0x2000 },
        { "source, input shift 3", { { ids.CLOCK_SINK, false }, { ids.InputShiftEnabled, true }, { ids.InputShiftBits, 3 }, { ids.OutputShiftBits, 5 } }, {}, 0x308F, 0x2000 },
        { "sink, output shift 0 clamps to 1", { { ids.OutputShiftEnabled, true }, { ids.OutputShiftBits, 0 } }, {}, 0x128F, 0x2000 },
        { "sink, output shift 9 clamps to 7", { { ids.OutputShiftEnabled, true }, { ids.OutputShiftBits, 9 } }, {}, 0x728F, 0x2000 },
        { "shift amount without shift", { { ids.OutputShiftBits, 4 } }, {}, 0x020F, 0x2000 },
        { "half-bit delays by side", { { ids.InputPhaseDelay, true }, { ids.OutputPhaseDelay, false }, { ids.SCLK_POL, true }, { ids.DebugOutput, true }, { ids.LogicLevelToggle, true } }, {}, 0x863F, 0x2000 },
        { "frame 100 is a 256-bit frame", { { ids.BitsPerFrame, 100 } }, {}, 0x020F, 0x2000 },
        { "24-bit words with a 64-bit frame", { { ids.BitsPerFrame, 64 }, { ids.BitsPerWord, 24 } }, {}, 0x0206, 0x2000 },
        { "frame 128", { { ids.BitsPerFrame, 128 } }, {}, 0x020B, 0x2000 },
        { "WIDTH 0", {}, { { ids.WIDTH, 0 } }, 0x020F, 0x0100 },
        { "WIDTH 200", {}, { { ids.WIDTH, 200 } }, 0x020F, 0x8000 },
        { "POSITION -5", {}, { { ids.POSITION, -5 } }, 0x020F, 0x2000 },
        { "POSITION 300", {}, { { ids.POSITION, 300 } }, 0x020F, 0x20FF },
    };

    for (const auto& c : cases)
    {
        setDefaults (*tdm);
        for (auto& [name, value] : c.controlSettings)
            control.setProperty (name, value, nullptr);
        for (auto& [name, value] : c.fsyncSettings)
            fsync.setProperty (name, value, nullptr);
        EXPECT_EQ (tdm->getControlRegisterValue(), c.control) << c.what;
        EXPECT_EQ (tdm->getFsyncFormatRegisterValue(), c.fsync) << c.what;
    }
    control.setProperty (ids.BitsPerFrame, 100, nullptr);
    EXPECT_EQ (tdm->getBitsPerFrame(), 256);

    // A frame change limits the pulse width and allows 24-bit words only in 256-bit frames.
    setDefaults (*tdm);
    control.setProperty (ids.BitsPerWord, 24, nullptr);
    fsync.setProperty (ids.WIDTH, 100, nullptr);
    control.setProperty (ids.InputShiftEnabled, true, nullptr);
    control.setProperty (ids.BitsPerWord, 24, nullptr);
    control.setProperty (ids.BitsPerFrame, 64, nullptr);
    EXPECT_EQ ((int) fsync[ids.WIDTH], 32);
    EXPECT_EQ ((int) control[ids.BitsPerWord], 32);
    control.setProperty (ids.BitsPerFrame, 256, nullptr);
    control.setProperty (ids.InputShiftEnabled, true, nullptr);
    control.setProperty (ids.BitsPerWord, 24, nullptr);
    EXPECT_FALSE ((bool) control[ids.InputShiftEnabled]);
}

TEST_F (TDMConfigurationTest, RegistersDecodedIntoTheTree)
{
    start ("qel-t2");
    auto tdm = makeConfiguration();
    auto control = tdm->getTree().getChildWithName (ids.ControlRegister);
    auto fsync = tdm->getTree().getChildWithName (ids.FsyncFormatRegister);

    // Clock source with a delayed input: only the source side's shift and phase are read.
    tdm->setControlRegisterValue (0x30BB);
    EXPECT_EQ ((int) control[ids.BitsPerWord], 32);
    EXPECT_EQ ((int) control[ids.BitsPerFrame], 128);
    EXPECT_FALSE ((bool) control[ids.CLOCK_SINK]);
    EXPECT_TRUE ((bool) control[ids.InputShiftEnabled]);
    EXPECT_EQ ((int) control[ids.InputShiftBits], 3);
    EXPECT_TRUE ((bool) control[ids.OutputPhaseDelay]);
    EXPECT_TRUE ((bool) control[ids.SCLK_POL]);
    EXPECT_FALSE ((bool) control[ids.OutputShiftEnabled]);
    EXPECT_EQ ((int) control[ids.OutputShiftBits], 1);
    EXPECT_EQ (tdm->getControlRegisterValue(), 0x30BB);

    // Shift bits 0 read as 1; 24-bit words in a 64-bit frame read as 32; unused bits are lost.
    tdm->setControlRegisterValue (0x028F);
    EXPECT_EQ ((int) control[ids.OutputShiftBits], 1);
    tdm->setControlRegisterValue (0x0206);
    EXPECT_EQ ((int) control[ids.BitsPerWord], 32);
    EXPECT_EQ ((int) control[ids.BitsPerFrame], 64);
    tdm->setControlRegisterValue (0x0B4E);
    EXPECT_EQ ((int) control[ids.BitsPerWord], 24);
    EXPECT_EQ (tdm->getControlRegisterValue(), 0x020E);

    // FSYNC: position within the frame, width 1 for 0 and at most half the frame.
    tdm->setControlRegisterValue (0x0207);
    tdm->setFsyncFormatRegisterValue (0xC8FF);
    EXPECT_EQ ((int) fsync[ids.POSITION], 63);
    EXPECT_EQ ((int) fsync[ids.WIDTH], 32);
    tdm->setFsyncFormatRegisterValue (0x0005);
    EXPECT_EQ ((int) fsync[ids.WIDTH], 1);
    EXPECT_EQ ((int) fsync[ids.POSITION], 5);
}

TEST_F (TDMConfigurationTest, ReadOfAReadyModuleFillsTheTreeAndTellsListeners)
{
    plugUnit (tdmUnit (tdmSlot ({ { "registers", { { "1", "0x30BB" }, { "2", "0x1005" } } } })));
    start ("");
    auto tdm = session->getTDMSessionConfiguration (0);
    ASSERT_NE (tdm, nullptr);
    EXPECT_EQ (tdm->getFirmwareVersion(), 0xFFFF);
    EXPECT_EQ (tdm->getFirmwareVersionText(), "");
    RegistersListener listener;
    tdm->addListener (&listener);

    ASSERT_TRUE (waitForIdle());
    EXPECT_EQ (listener.versions, juce::Array<int> (0x228));
    EXPECT_EQ (tdm->getFirmwareVersionText(), "228");
    EXPECT_EQ (tdm->getLastControlRegister(), 0x30BB);
    EXPECT_EQ (tdm->getLastFsyncFormatRegister(), 0x1005);
    EXPECT_EQ (tdm->getControlRegisterValue(), 0x30BB);
    EXPECT_EQ (tdm->getFsyncFormatRegisterValue(), 0x1005);
    EXPECT_EQ (session->status.getText(), "");
    for (auto* line : { "TDMConfiguration::buildTreeFromHardware 1", "TDMConfiguration::readRegisters",
                        "ReadControlFsyncTask::runThreadedTask", "   TDM version register 228",
                        "   Read TDM control register 30bb", "      Read TDM FSYNC register 1005" })
        EXPECT_TRUE (logger.contains (line)) << line << " in " << logger.joined();

    // The write sends the composed values; it changes neither the copies nor the version.
    clearJournal();
    logger.clear();
    tdm->getTree().getChildWithName (ids.FsyncFormatRegister).setProperty (ids.POSITION, 7, nullptr);
    juce::Result written = juce::Result::fail ("not yet");
    tdm->writeControlFsync ([&written] (juce::Result r) { written = r; });
    ASSERT_TRUE (waitForIdle());
    EXPECT_TRUE (written.wasOk()) << written.getErrorMessage();
    EXPECT_EQ (controlSets(), (std::vector<std::string> { "a4 03 1 bb30", "a4 03 2 0710" }));
    EXPECT_EQ (logger.joined(), "Write control register 30bb|   Write FSYNC register 1007");
    EXPECT_EQ (tdm->getLastFsyncFormatRegister(), 0x1005);
    tdm->removeListener (&listener);
}

TEST_F (TDMConfigurationTest, ModuleAnsweringAllOnesIsReadAtOnce)
{
    plugUnit (tdmUnit (tdmSlot(), false));
    start ("");
    auto tdm = session->getTDMSessionConfiguration (0);
    ASSERT_NE (tdm, nullptr);
    ASSERT_TRUE (waitForIdle());
    tdm->getTree().getChildWithName (ids.ControlRegister).setProperty (ids.BitsPerFrame, 64, nullptr);
    clearJournal();

    bool done = false;
    tdm->readRegisters (false, [&done] (juce::Result r) { done = r.wasOk(); });
    ASSERT_TRUE (waitForIdle());
    EXPECT_TRUE (done);
    EXPECT_EQ (channelsOf (readJournal ("AudioControlRequestGet")), (std::vector<int> { 0xD0, 0 }));
    EXPECT_EQ (tdm->getFirmwareVersion(), 0xFFFF);
    EXPECT_EQ (tdm->getLastControlRegister(), 0xFFFF);
    EXPECT_EQ (tdm->getBitsPerFrame(), 64);
}

TEST_F (TDMConfigurationTest, ReadWaitsForTheModuleAndGivesUpAfterTheLimit)
{
    plugUnit (tdmUnit (tdmSlot ({ { "readyDelayMs", 300 } })));
    start ("");
    auto tdm = session->getTDMSessionConfiguration (0);
    ASSERT_TRUE (waitForIdle());
    RegistersListener listener;
    tdm->addListener (&listener);

    // After a reset the module needs its time; the read waits for it.
    ASSERT_TRUE (host->interfaces.getSelected()->resetModule (0).wasOk());
    clearJournal();
    juce::Result result = juce::Result::fail ("not yet");
    tdm->readRegisters (false, [&result] (juce::Result r) { result = r; });
    ASSERT_TRUE (waitForIdle());
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    EXPECT_GT (channelsOf (readJournal ("AudioControlRequestGet")).size(), 4u);
    EXPECT_EQ (listener.versions, juce::Array<int> (0x228));

    // A module that is not ready within the limit: nothing read, the version kept, and the
    // listeners are told all the same.
    ::setenv (TDMSessionConfiguration::readyLimitOverrideVariable, "150", 1);
    ASSERT_TRUE (host->interfaces.getSelected()->resetModule (0).wasOk());
    tdm->readRegisters (false, [&result] (juce::Result r) { result = r; });
    ASSERT_TRUE (waitForIdle());
    EXPECT_EQ (result.getErrorMessage(), "TDM module not loaded");
    EXPECT_EQ (listener.versions, juce::Array<int> (0x228, 0x228));
    tdm->removeListener (&listener);
}

TEST_F (TDMConfigurationTest, LoadedTreeIsWrittenOnceTheVersionIsRead)
{
    plugUnit (tdmUnit (tdmSlot()));
    start ("");
    auto tdm = session->getTDMSessionConfiguration (0);
    ASSERT_TRUE (waitForIdle());
    RegistersListener listener;
    tdm->addListener (&listener);
    auto control = tdm->getTree().getChildWithName (ids.ControlRegister);
    control.setProperty (ids.CLOCK_SINK, false, nullptr);

    // A "TDM" element without "ControlRegister": that child keeps the defaults.
    clearJournal();
    juce::ValueTree stored (ids.TDM, {}, { juce::ValueTree (ids.FsyncFormatRegister, { { ids.WIDTH, 8 }, { ids.POSITION, 3 } }) });
    tdm->loadFromTree (stored);
    EXPECT_TRUE ((bool) control[ids.CLOCK_SINK]);
    EXPECT_TRUE (listener.versions.isEmpty()); // not before the version is read
    ASSERT_TRUE (zelk::test::pumpUntil ([this] { return controlSets().size() == 2; }));
    ASSERT_TRUE (waitForIdle());
    EXPECT_EQ (controlSets(), (std::vector<std::string> { "a4 03 1 0f02", "a4 03 2 0308" }));
    EXPECT_EQ (channelsOf (readJournal ("AudioControlRequestGet")), (std::vector<int> { 0xD0, 0 }));
    EXPECT_EQ (listener.versions, juce::Array<int> (0x228));

    clearJournal();
    tdm->loadFromTree (juce::ValueTree (ids.ComboModule));
    EXPECT_EQ (session->status.getText(), "Invalid file format");
    ASSERT_TRUE (waitForIdle());
    EXPECT_TRUE (readJournal ("AudioControlRequest").empty());
    tdm->removeListener (&listener);
}

TEST_F (TDMConfigurationTest, StoppedReadAndDestroyedConfigurationChangeNothing)
{
    plugUnit (tdmUnit (tdmSlot ({ { "registers", { { "1", "0x30BB" }, { "2", "0x1005" } } } })));
    start ("");
    ASSERT_TRUE (waitForIdle());

    // Without automatic firmware updates the read's failure is shown.
    host->settings.getTree().setProperty (ids.AutoFirmwareUpdate, false, nullptr);
    ::setenv (TDMSessionConfiguration::pauseOverrideVariable, "300", 1);
    refreshSession();
    auto tdm = session->getTDMSessionConfiguration (0);
    ASSERT_NE (tdm, nullptr);
    RegistersListener listener;
    tdm->addListener (&listener);

    // Stopped after the version, before the registers: no setting, but the version read stands,
    // and told.
    const auto progress = host->taskQueue.getModuleTree (0);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return (double) progress["Progress"] >= 0.3; }));
    host->taskQueue.getCurrentTask()->cancel();
    ASSERT_TRUE (waitForIdle());
    EXPECT_EQ (tdm->getFirmwareVersion(), 0x228);
    EXPECT_TRUE (tdm->hasFirmwareVersion());
    EXPECT_EQ (tdm->getLastControlRegister(), 0xFFFF);
    EXPECT_EQ (tdm->getControlRegisterValue(), 0x020F);
    EXPECT_EQ (listener.versions, juce::Array<int> (0x228));
    EXPECT_EQ (session->status.getText(), "The settings of the QEL-T module in the Center slot could not be read (ReadControlFsyncTask early exit)");
    tdm->removeListener (&listener);

    // A refresh replaces the configuration while its read runs: the read ends without it.
    juce::WeakReference<TDMSessionConfiguration> first (tdm.get());
    tdm = nullptr;
    refreshSession();
    EXPECT_EQ (first.get(), nullptr);
    refreshSession();
    ASSERT_TRUE (waitForIdle());
    EXPECT_EQ (session->getTDMSessionConfiguration (0)->getControlRegisterValue(), 0x30BB);
}

TEST_F (TDMConfigurationTest, ASaveWaitsForTheReadAndRefreshesStopTheReadsTheyReplace)
{
    ::setenv (TDMSessionConfiguration::pauseOverrideVariable, "50", 1);
    plugUnit (tdmUnit (tdmSlot ({ { "registers", { { "1", "0x30BB" }, { "2", "0x1005" } } } })));
    start ("");
    host->settings.getTree().setProperty (ids.AutoFirmwareUpdate, false, nullptr);

    // Outside changes while the module is read: each read of a replaced configuration stops
    // without a word (no "early exit" shown) and without telling listeners; one read is left.
    for (int change = 0; change < 10; ++change)
    {
        refreshSession();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (5);
    }

    // A save made now waits for that read and holds the module's framing (128-bit frames).
    std::optional<juce::FileBasedDocument::SaveResult> answer;
    const auto target = stateFolder.getChildFile ("tdm.qelsession");
    session->getDocument()->saveAsAsync (target, false, false, false, [&] (auto result) { answer = result; });
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return answer.has_value(); }));
    EXPECT_EQ (*answer, juce::FileBasedDocument::savedOk);
    EXPECT_TRUE (target.loadFileAsString().contains ("BitsPerFrame=\"128\"")) << target.loadFileAsString();
    EXPECT_EQ (session->getTDMSessionConfiguration (0)->getControlRegisterValue(), 0x30BB);
    EXPECT_EQ (session->status.getText(), "");

    const int controlReads = countModuleReads (0x03, 1);
    EXPECT_GE (controlReads, 1);
    EXPECT_LE (controlReads, 2) << "reads of the control register";
}

TEST_F (TDMConfigurationTest, AStoredTreeAppliedBeforeTheReadEndsIsWhatReachesTheModule)
{
    // The session file is opened while the module's first read is still queued: the read must
    // not put the module's old framing back into the tree before the stored one is written.
    plugUnit (tdmUnit (tdmSlot ({ { "registers", { { "1", "0x30BB" }, { "2", "0x1005" } } } })));
    start ("");
    auto stored = session->getTree().createCopy();
    auto storedControl = stored.getChildWithName (ids.Modules).getChild (0).getChildWithName (ids.ControlRegister);
    storedControl.setProperty (ids.BitsPerFrame, 64, nullptr);
    session->loadFromTree (stored);
    ASSERT_TRUE (waitForIdle());

    auto tdm = session->getTDMSessionConfiguration (0);
    EXPECT_EQ (tdm->getBitsPerFrame(), 64);
    juce::uint16 control = 0;
    ASSERT_TRUE (host->interfaces.getSelected()->getModuleRegister (0, 1, control).wasOk());
    EXPECT_EQ (control, tdm->getControlRegisterValue());
    EXPECT_EQ (control & 0x000C, 0x0004) << "64-bit frames";
}

TEST_F (TDMConfigurationTest, AModuleThatNeverGetsReadyIsNotWrittenAndASaveLeavesItOut)
{
    plugUnit (tdmUnit (tdmSlot ({ { "readyDelayMs", 60000 } })));
    start ("");
    ASSERT_TRUE (waitForIdle());
    host->settings.getTree().setProperty (ids.AutoFirmwareUpdate, false, nullptr);

    // After a reset the module stays busy past the wait's limit: its read fails.
    ::setenv (TDMSessionConfiguration::readyLimitOverrideVariable, "100", 1);
    ASSERT_TRUE (host->interfaces.getSelected()->resetModule (0).wasOk());
    refreshSession();
    auto tdm = session->getTDMSessionConfiguration (0);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return tdm->hasUnreadTree(); }));
    EXPECT_EQ (tdm->getTreeReadFailure(), "TDM module not loaded");

    // "Update" writes nothing composed from the defaults.
    clearJournal();
    std::optional<juce::Result> written;
    tdm->writeControlFsync ([&] (juce::Result r) { written = r; });
    ASSERT_TRUE (written.has_value());
    EXPECT_TRUE (written->failed());
    ASSERT_TRUE (waitForIdle());
    EXPECT_TRUE (controlSets().empty());

    // A save reads the module again and, when that fails too, writes the rest and says why.
    std::optional<juce::FileBasedDocument::SaveResult> answer;
    const auto target = stateFolder.getChildFile ("unready.qelsession");
    session->getDocument()->saveAsAsync (target, false, false, false, [&] (auto result) { answer = result; });
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return answer.has_value(); }));
    EXPECT_EQ (*answer, juce::FileBasedDocument::savedOk);
    EXPECT_FALSE (target.loadFileAsString().contains ("<TDM")) << target.loadFileAsString();
    EXPECT_TRUE (session->status.getText().endsWith ("could not be read from the unit (TDM module not loaded)"))
        << session->status.getText();
}

TEST_F (TDMConfigurationTest, AStoredElementRefusedWhileTheReadWaitsLeavesTheModuleUnread)
{
    // The module is still loading when a stored tree whose QEL-T slot holds a QEL-C element is
    // applied: nothing is written, so the tree holds none of the module's values.
    ::setenv (TDMSessionConfiguration::readyLimitOverrideVariable, "300", 1);
    plugUnit (tdmUnit (tdmSlot ({ { "readyDelayMs", 3600000 } })));
    start ("");
    auto tdm = session->getTDMSessionConfiguration (0);
    ASSERT_TRUE (tdm->isReadingTree());

    session->loadFromTree (treeWithModule (0, juce::ValueTree (ids.ComboModule)));
    EXPECT_EQ (session->status.getText(), "Invalid file format");
    EXPECT_FALSE (tdm->holdsModuleValues());
    EXPECT_TRUE (tdm->isReadingTree()) << "the module is read anew";

    clearJournal();
    std::optional<juce::Result> written;
    tdm->writeControlFsync ([&] (juce::Result r) { written = r; });
    ASSERT_TRUE (written.has_value());
    EXPECT_TRUE (written->failed());
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return tdm->hasUnreadTree(); }));
    EXPECT_TRUE (controlSets().empty());
}

TEST_F (TDMConfigurationTest, ASessionOpenedOntoAModuleThatNeverGetsReadyIsNotTakenForItsValues)
{
    ::setenv (TDMSessionConfiguration::readyLimitOverrideVariable, "200", 1);
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "100");
    plugUnit (tdmUnit (tdmSlot ({ { "readyDelayMs", 3600000 }, { "registers", { { "1", "0x10BF" }, { "2", "0x1005" } } } })));
    start ("");
    host->settings.getTree().setProperty (ids.AutoFirmwareUpdate, false, nullptr);
    auto tdm = session->getTDMSessionConfiguration (0);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return tdm->hasUnreadTree(); }));

    // A session whose TDM element differs from the defaults the tab shows.
    auto stored = session->getTree().createCopy();
    auto storedTdm = stored.getChildWithName (ids.Modules).getChild (0);
    storedTdm.getChildWithName (ids.ControlRegister).setProperty (ids.BitsPerFrame, 64, nullptr);
    storedTdm.getChildWithName (ids.FsyncFormatRegister).setProperty (ids.POSITION, 7, nullptr);
    clearJournal();
    session->loadFromTree (stored);
    EXPECT_FALSE (tdm->holdsModuleValues());
    EXPECT_TRUE (tdm->isReadingTree()) << "a save waits for the stored tree's write";

    // Never written: the tree goes back to what it showed, the status says so.
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return tdm->wasStoredTreeNotApplied(); }));
    EXPECT_FALSE (tdm->holdsModuleValues());
    EXPECT_EQ (tdm->getBitsPerFrame(), 256);
    EXPECT_EQ (tdm->getFsyncFormatRegisterValue(), 0x2000);
    EXPECT_EQ (session->status.getText(), "The settings for the QEL-T module in the Center slot were not applied (TDM module not loaded)");
    EXPECT_TRUE (moduleSets (0x03).empty());

    // The module is read again, and a save leaves it out rather than write the file's values.
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return countModuleReads (0x03, 0xD0) > 0 && tdm->isReadingTree(); }));
    const auto saved = saveSessionAs ("never-ready.qelsession");
    ASSERT_TRUE (saved.isNotEmpty()) << "saved";
    EXPECT_FALSE (saved.contains ("<TDM")) << saved;
    EXPECT_TRUE (moduleSets (0x03).empty());
}

TEST_F (TDMConfigurationTest, AModuleWithoutFirmwareIsNotWrittenNorReadWhileHidden)
{
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "50");
    const zelk::test::ScopedEnvironmentVariable hold (ModuleSessionConfiguration::noFirmwareHoldOverrideVariable, "0");
    plugUnit (tdmUnit (tdmSlot(), false));
    start ("");
    auto tdm = session->getTDMSessionConfiguration (0);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return tdm->hasNoFirmware(); }));
    EXPECT_TRUE (tdm->isModuleNotLoaded());

    // Hidden (the program in the tray), nothing is read; nothing is ever written to it.
    host->shown = false;
    session->sessionShownChanged (false);
    ASSERT_TRUE (waitForIdle());
    clearJournal();
    session->loadFromTree (session->getTree().createCopy());
    EXPECT_EQ (session->status.getText(), "The settings for the QEL-T module in the Center slot were not applied (the module has no firmware)");
    EXPECT_FALSE (zelk::test::pumpUntil ([&] { return countModuleReads (0x03, 0xD0) > 0 || tdm->isReadingTree(); },
                                         std::chrono::milliseconds (500)));
    EXPECT_TRUE (moduleSets (0x03).empty());
}

// The unit is read again (an outside change) while a session file's QEL-T settings wait to be
// written: the configuration that takes the slot writes them after its own read, and the one it
// replaced writes nothing more, whether a panel still holds it or not. The tree then shows what
// the module has, and that is the file's framing.
TEST_F (TDMConfigurationTest, AStoredTreeBeingWrittenWhenTheUnitIsReadAgainIsWrittenByTheNewConfiguration)
{
    plugUnit (tdmUnit (tdmSlot ({ { "registers", { { "1", "0x30BB" }, { "2", "0x1005" } } } })));
    start ("");
    host->settings.getTree().setProperty (ids.AutoFirmwareUpdate, false, nullptr);
    for (const bool heldByAPanel : { true, false })
    {
        SCOPED_TRACE (heldByAPanel ? "held by a panel" : "held by nothing");
        ASSERT_TRUE (waitForIdle());
        auto replaced = session->getTDMSessionConfiguration (0);
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return replaced->holdsModuleValues() && ! replaced->isReadingTree(); }));
        ASSERT_TRUE (host->interfaces.getSelected()->setModuleRegister (0, 1, 0x30BB).wasOk());

        auto stored = session->getTree().createCopy();
        auto storedControl = stored.getChildWithName (ids.Modules).getChild (0).getChildWithName (ids.ControlRegister);
        storedControl.setProperty (ids.BitsPerFrame, 64, nullptr);
        session->loadFromTree (stored);
        ASSERT_EQ (replaced->getReadState(), ModuleSessionConfiguration::ReadState::applying);
        if (! heldByAPanel)
            replaced = nullptr;
        refreshSession();

        auto tdm = session->getTDMSessionConfiguration (0);
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return tdm->holdsModuleValues() && ! tdm->isReadingTree(); }));
        ASSERT_TRUE (waitForIdle());
        EXPECT_EQ (tdm->getBitsPerFrame(), 64) << "the file's framing";
        juce::uint16 control = 0;
        ASSERT_TRUE (host->interfaces.getSelected()->getModuleRegister (0, 1, control).wasOk());
        EXPECT_EQ (control, tdm->getControlRegisterValue()) << "the module has what the tree shows";
    }
}
