// The QEL-C configuration against the simulated unit: the register writes of its setters, the
// read task and its "Updating" flag, the status poll with the over-current latch.
#include "SessionTestSupport.h"

#include "ComboSessionConfiguration.h"
#include "SessionDocument.h"
#include "UnitChangeLock.h"

#include <cstdlib>
#include <optional>

namespace
{
constexpr double rangeZeroStep = 6.25e-8;

// The default scenario holds the QEL-C in the outer slot: its register writes as journalled.
std::string comboWrite (int reg, juce::uint16 value)
{
    return juce::String::formatted ("a4 83 %d %02x%02x", reg, value & 0xFF, value >> 8).toStdString();
}
} // namespace

class ComboConfigurationTest : public SessionTest
{
protected:
    void SetUp() override
    {
        ::setenv (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable, "0", 1);
        SessionTest::SetUp();
    }

    void TearDown() override
    {
        SessionTest::TearDown();
        ::unsetenv (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable);
    }

    // Starts the default unit and waits for the combo read to end.
    ComboSessionConfiguration::Ptr startCombo()
    {
        start ("default");
        auto combo = session->getComboSessionConfiguration (1);
        EXPECT_NE (combo, nullptr);
        EXPECT_TRUE (waitForRead());
        clearJournal();
        return combo;
    }

    bool waitForRead()
    {
        return zelk::test::pumpUntil ([this] {
            return host->taskQueue.getCurrentTask() == nullptr && ! (bool) updating();
        });
    }

    juce::var updating() const { return host->taskQueue.getModuleTree (1)[ids.Updating]; }
};

TEST_F (ComboConfigurationTest, ReadTaskFillsTheTreeAndCopiesFromTheModule)
{
    start ("default", false, false);
    auto combo = session->getComboSessionConfiguration (1);
    ASSERT_NE (combo, nullptr);
    EXPECT_EQ (session->getModuleConfiguration (1)->getTree(), session->getTree().getChildWithName (ids.Modules).getChild (1));
    EXPECT_TRUE ((bool) updating());
    // Unknown until the task, off the message thread, has read them: the version too.
    EXPECT_EQ (combo->getFirmwareVersionText(), "");
    EXPECT_FALSE (combo->getRegisterCopy (3).has_value());

    ASSERT_TRUE (waitForRead());
    EXPECT_EQ (combo->getFirmwareVersionText(), "c1");
    EXPECT_EQ (combo->getTargetMillivolts(), 1200);
    EXPECT_FALSE (combo->isVariableDCPowerEnabled());
    EXPECT_EQ ((int) combo->getTree()[ids.AUX_OUTPUT], 255);
    EXPECT_EQ (combo->getSerialNumber(), 0x00012345u);
    EXPECT_TRUE (combo->getAuxInputBit (0));
    EXPECT_FALSE (combo->getAuxInputBit (1));
    EXPECT_TRUE (combo->getAuxInputBit (2));
    EXPECT_DOUBLE_EQ (combo->getOverCurrentThreshold(), 4080 * rangeZeroStep);
    EXPECT_EQ (combo->getPressure(), 1013);
    EXPECT_EQ (combo->getCurrentRange().name, juce::String (juce::CharPointer_UTF8 ("250 \xce\xbc"
                                                                                    "A")));
    EXPECT_FALSE (combo->isFirmwareOutOfDate (0xC1));
    EXPECT_TRUE (combo->isFirmwareOutOfDate (0xC2));
    EXPECT_EQ (session->status.getText(), "");
}

TEST_F (ComboConfigurationTest, SettersWriteTheirRegisterAndLogIt)
{
    auto combo = startCombo();
    const auto& thresholdId = ids.OVER_CURRENT_THRESHOLD_AMPERES;

    struct Case
    {
        std::function<void()> change;
        int reg;
        juce::uint16 written;
    };
    const std::vector<Case> cases {
        { [&] { combo->setTargetMillivolts (100); }, 4, 0x0258 },
        { [&] { combo->setTargetMillivolts (6000); }, 4, 0x1388 },
        { [&] { combo->setDC5VPowerEnabled (true); }, 4, 0x9388 },
        { [&] { combo->setTargetMillivolts (1200); }, 4, 0x84B0 },
        { [&] { combo->setVariableDCPowerEnabled (true); }, 4, 0xC4B0 },
        { [&] { combo->setOverCurrentThreshold (1.0); }, 6, 0x0FF0 },
        { [&] { combo->setOverCurrentThreshold (2.5 * rangeZeroStep); }, 6, 0x0002 }, // ties to even
        { [&] { combo->setOverCurrentThreshold (3.5 * rangeZeroStep); }, 6, 0x0004 },
        { [&] { combo->setOverCurrentThreshold (-1.0); }, 6, 0x0000 }, // clamps to 0 steps
        { [&] { combo->setCurrentRange (7); }, 6, 0x3FF0 },            // range 3 at its highest threshold
        { [&] { combo->setAuxOutputBit (0, false); }, 3, 0xFE00 },
        { [&] { combo->setAuxOutputBit (0, true); }, 3, 0xFF00 },
        { [&] { combo->clearOverCurrent(); }, 7, 0x0000 },
    };

    for (const auto& c : cases)
    {
        clearJournal();
        logger.clear();
        c.change();
        const auto written = comboWrite (c.reg, c.written);
        EXPECT_EQ (controlSets(), std::vector<std::string> { written }) << written;
        EXPECT_TRUE (logger.contains ("Set QEL-C 1 register " + juce::String (c.reg) + ": "
                                      + juce::String::toHexString ((int) c.written)))
            << logger.joined();
        EXPECT_EQ (session->status.getText(), "") << written;
    }

    // The tree keeps what was set, with the threshold limited to its range's highest value.
    EXPECT_EQ (combo->getTargetMillivolts(), 1200);
    EXPECT_EQ ((int) combo->getTree()[ids.DC_CURRENT_RANGE], 3);
    EXPECT_DOUBLE_EQ ((double) combo->getTree()[thresholdId], 4080 * 3.125e-4);
    EXPECT_EQ ((int) combo->getTree()[ids.AUX_OUTPUT], 255);
    combo->setCurrentRange (0);
    combo->setOverCurrentThreshold (1.0);
    EXPECT_DOUBLE_EQ ((double) combo->getTree()[thresholdId], 4080 * rangeZeroStep);
    combo->setOverCurrentThreshold (-1.0);
    EXPECT_EQ ((double) combo->getTree()[thresholdId], 0.0);

    // An AUX line outside 0 to 15 changes nothing, in the tree or on the module.
    clearJournal();
    combo->setAuxOutputBit (16, false);
    combo->setAuxOutputBit (-1, false);
    EXPECT_TRUE (controlSets().empty());
    EXPECT_EQ ((int) combo->getTree()[ids.AUX_OUTPUT], 255);
}

TEST_F (ComboConfigurationTest, AControlChangesOnlyItsOwnFieldsOfWhatAnotherProgramLeftInTheRegister)
{
    auto combo = startCombo(); // 1200 mV, both supplies off, AUX out ff, range 0 at 4080 steps

    // Another program of the user with a device list of its own changes each shared register
    // after the panel read it; each control of the panel then changes its own field only.
    QELXUInterfaces other (listOptions());
    auto otherUnit = other.getSelected();
    ASSERT_NE (otherUnit, nullptr);

    const struct
    {
        int reg;
        juce::uint16 otherWrites;
        std::function<void()> control;
        juce::uint16 written;
    } cases[] = {
        { 4, 0x0CE4, [&] { combo->setDC5VPowerEnabled (true); }, 0x8CE4 }, // 3300 mV stays
        { 4, 0x4CE4, [&] { combo->setTargetMillivolts (2000); }, 0x47D0 }, // the supply switched on stays
        { 4, 0x07D0, [&] { combo->setVariableDCPowerEnabled (true); }, 0x47D0 },
        { 3, 0x0F00, [&] { combo->setAuxOutputBit (7, true); }, 0x8F00 },
        { 6, 0x2010, [&] { combo->setOverCurrentThreshold (0.1); }, 0x2640 }, // on the 250 mA range it set
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.reg);
        ASSERT_TRUE (otherUnit->setModuleRegister (1, c.reg, c.otherWrites).wasOk());
        clearJournal();
        c.control();
        EXPECT_EQ (moduleSets (0x83), std::vector<std::string> { comboWrite (c.reg, c.written) });
        EXPECT_EQ (session->status.getText(), "");
    }

    // The tree shows what the module holds now, the other program's settings with the panel's.
    EXPECT_EQ (combo->getTargetMillivolts(), 2000);
    EXPECT_TRUE (combo->isVariableDCPowerEnabled());
    EXPECT_EQ ((int) combo->getTree()[ids.AUX_OUTPUT], 0x8F);
    EXPECT_EQ ((int) combo->getTree()[ids.DC_CURRENT_RANGE], 2);
    EXPECT_NEAR (combo->getOverCurrentThreshold(), 0.1, 1.0e-12);

    // While another program holds the unit for a change of its own, the panel writes nothing.
    {
        const UnitChangeLock held (*otherUnit);
        ASSERT_TRUE (held.getStatus().wasOk());
        clearJournal();
        combo->setDC5VPowerEnabled (false);
        EXPECT_TRUE (moduleSets (0x83).empty());
        EXPECT_NE (session->status.getText(), "");
    }
}

TEST_F (ComboConfigurationTest, ARangeChangeSetsTheNewRangesHighestThreshold)
{
    auto combo = startCombo();
    const struct
    {
        int fromRange;
        double threshold;
        int toRange;
        double highest;
        juce::uint16 written;
    } cases[] = {
        { 0, 4080 * rangeZeroStep, 2, 0.255, 0x2FF0 }, // from the default range: not 4 steps of 250 mA's
        { 0, 4080 * rangeZeroStep, 3, 1.275, 0x3FF0 },
        { 2, 0.2, 3, 1.275, 0x3FF0 }, // raised, not kept
        { 3, 0.2, 1, 4080 * 3.125e-7, 0x1FF0 },
        { 3, 0.5, 2, 0.255, 0x2FF0 },
        { 1, 1.0e-4, 0, 4080 * rangeZeroStep, 0x0FF0 },
        { 3, 0.2, 3, 1.275, 0x3FF0 }, // the same range again
        { 0, 1.0e-6, -1, 4080 * rangeZeroStep, 0x0FF0 },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (juce::String (c.fromRange) + " to " + juce::String (c.toRange));
        combo->setCurrentRange (c.fromRange);
        combo->setOverCurrentThreshold (c.threshold);
        clearJournal();
        combo->setCurrentRange (c.toRange);
        EXPECT_NEAR (combo->getOverCurrentThreshold(), c.highest, 1e-12);
        EXPECT_EQ (controlSets(), std::vector<std::string> { comboWrite (6, c.written) });
        EXPECT_EQ (session->status.getText(), "");
    }
}

TEST_F (ComboConfigurationTest, LoadedTreeIsAppliedAndAWrongTypeRefused)
{
    auto combo = startCombo();

    auto stored = ComboSessionConfiguration::createDefaultTree();
    stored.setProperty (ids.TARGET_MILLIVOLTS, 3300, nullptr);
    stored.setProperty (ids.AUX_OUTPUT, 0x1F0F, nullptr);
    stored.setProperty (ids.DC_CURRENT_RANGE, 2, nullptr);
    stored.setProperty (ids.OVER_CURRENT_THRESHOLD_AMPERES, 0.128, nullptr);
    combo->loadFromTree (stored);
    EXPECT_EQ (controlSets(), (std::vector<std::string> { comboWrite (4, 0x0CE4), comboWrite (3, 0x0F00),
                                                          comboWrite (6, 0x2800) }));
    EXPECT_EQ (combo->getTargetMillivolts(), 3300);

    clearJournal();
    combo->loadFromTree (juce::ValueTree (ids.HeadphoneModule));
    EXPECT_EQ (session->status.getText(), "Invalid file format");
    EXPECT_TRUE (controlSets().empty());

    // The first failing write ends the sequence.
    addFault ("AudioControlRequestSet", 0x83, 4);
    combo->resetToDefaults();
    EXPECT_EQ (controlSets().size(), 1u);
    EXPECT_TRUE (session->status.getText().startsWith ("Error setting module register: ")) << session->status.getText();
}

TEST_F (ComboConfigurationTest, ALoadedSupplyIsSwitchedOnOnlyUnderItsOwnRangeAndThreshold)
{
    // The default unit is on the 250 uA range and carries 100 mA once its variable supply is on.
    auto combo = startCombo();
    ASSERT_TRUE (control->setLoadCurrent ("0", 1, 0.1).ok());
    auto stored = ComboSessionConfiguration::createDefaultTree();
    stored.setProperty (ids.VARIABLE_DC_POWER_ENABLED, true, nullptr);
    stored.setProperty (ids.TARGET_MILLIVOLTS, 3300, nullptr);
    stored.setProperty (ids.DC_CURRENT_RANGE, 3, nullptr);
    stored.setProperty (ids.OVER_CURRENT_THRESHOLD_AMPERES, 1.0, nullptr);
    const std::vector<std::string> lastSupplyOn { comboWrite (3, 0xFF00), comboWrite (6, 0x3C80),
                                                  comboWrite (4, 0x4CE4) };

    combo->loadFromTree (stored);
    EXPECT_EQ (controlSets(), lastSupplyOn);
    EXPECT_EQ (session->status.getText(), "");
    combo->readStatusRegisters();
    EXPECT_EQ (combo->getRegisterCopy (7).value_or (0xFFFF) & 0x8000, 0);
    EXPECT_TRUE (combo->isVariableDCPowerEnabled());
    EXPECT_FALSE (combo->getTree().hasProperty (ids.OverCurrentDetected));
    EXPECT_EQ (combo->getMeasuredMillivolts(), std::optional<int> (3280)); // 100 mA across the simulated 0.2 ohm

    // With an over-current latched the module refuses to switch the supply on; everything before
    // that is written and the refusal shown.
    ASSERT_TRUE (control->setLoadCurrent ("0", 1, 2.0).ok());
    combo->readStatusRegisters();
    ASSERT_TRUE ((bool) combo->getTree()[ids.OverCurrentDetected]);
    clearJournal();
    combo->loadFromTree (stored);
    EXPECT_EQ (controlSets(), lastSupplyOn);
    EXPECT_TRUE (session->status.getText().startsWith ("Error setting module register: ")) << session->status.getText();
}

TEST_F (ComboConfigurationTest, ALoadedValueSwitchesSuppliesOffFirstAndOnLast)
{
    // The unit's variable supply, when on, carries 100 mA on the 1250 mA range; a stored value on
    // the 250 uA range (255 uA at most) would trip it while it is still on.
    auto combo = startCombo();
    ASSERT_TRUE (control->setLoadCurrent ("0", 1, 0.1).ok());
    const auto unitOn = [&] (juce::uint16 power) {
        combo->setCurrentRange (3);
        combo->setTargetMillivolts (3300);
        combo->setDC5VPowerEnabled ((power & 0x8000) != 0);
        combo->setVariableDCPowerEnabled ((power & 0x4000) != 0);
        clearJournal();
    };
    const auto storedTree = [&] (bool variable, bool fiveVolt, int range) {
        auto stored = ComboSessionConfiguration::createDefaultTree();
        stored.setProperty (ids.VARIABLE_DC_POWER_ENABLED, variable, nullptr);
        stored.setProperty (ids.DC5V_POWER_ENABLED, fiveVolt, nullptr);
        stored.setProperty (ids.DC_CURRENT_RANGE, range, nullptr);
        if (range == 3)
            stored.setProperty (ids.OVER_CURRENT_THRESHOLD_AMPERES, 1.0, nullptr);
        return stored;
    };

    const auto aux = comboWrite (3, 0xFF00);
    const auto lowRange = comboWrite (6, 0x0FF0);
    const struct
    {
        const char* name;
        juce::uint16 unitPower;
        bool storedVariable, stored5V;
        int storedRange;
        std::vector<std::string> written;
    } cases[] = {
        { "variable off, 5 V on", 0x4CE4, false, true, 0, { comboWrite (4, 0x0CE4), aux, lowRange, comboWrite (4, 0x8258) } },
        { "variable off, 5 V stays on", 0xCCE4, false, true, 0, { comboWrite (4, 0x8CE4), aux, lowRange, comboWrite (4, 0x8258) } },
        { "5 V off, variable stays on", 0xCCE4, true, false, 3, { comboWrite (4, 0x4CE4), aux, comboWrite (6, 0x3C80), comboWrite (4, 0x4258) } },
        { "both off", 0xCCE4, false, false, 0, { comboWrite (4, 0x0258), aux, lowRange } },
        { "nothing on to switch off", 0x0CE4, false, true, 0, { aux, lowRange, comboWrite (4, 0x8258) } },
        { "5 V stays on", 0x8CE4, false, true, 0, { aux, lowRange, comboWrite (4, 0x8258) } },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        unitOn (c.unitPower);
        combo->loadFromTree (storedTree (c.storedVariable, c.stored5V, c.storedRange));
        EXPECT_EQ (controlSets(), c.written);
        EXPECT_EQ (session->status.getText(), "");
        combo->readStatusRegisters();
        EXPECT_EQ (combo->getRegisterCopy (7).value_or (0xFFFF) & 0x8000, 0);
        EXPECT_FALSE (combo->getTree().hasProperty (ids.OverCurrentDetected));
        EXPECT_EQ (combo->isVariableDCPowerEnabled(), c.storedVariable);
    }

    // The first failure ends the sequence and is shown: the read of what the module has, then
    // the write that switches off.
    for (const char* entryPoint : { "AudioControlRequestGet", "AudioControlRequestSet" })
    {
        SCOPED_TRACE (entryPoint);
        unitOn (0x4CE4);
        addFault (entryPoint, 0x83, 4);
        combo->loadFromTree (storedTree (false, true, 0));
        EXPECT_EQ (controlSets().size(), juce::String (entryPoint).endsWith ("Set") ? 1u : 0u);
        EXPECT_TRUE (session->status.getText().startsWith ("Error ")) << session->status.getText();
        ASSERT_TRUE (control->clearFaults().ok());
    }
}

TEST_F (ComboConfigurationTest, StatusPollSeesTheModuleTripAndLatch)
{
    auto combo = startCombo();
    combo->setTargetMillivolts (2500);
    combo->setCurrentRange (2);
    combo->setOverCurrentThreshold (0.1);
    combo->setVariableDCPowerEnabled (true);

    // Below the threshold: measurements follow the supply, nothing latches.
    ASSERT_TRUE (control->setLoadCurrent ("0", 1, 0x123 * 6.25e-5).ok());
    combo->readStatusRegisters();
    // The set voltage less the load's drop across the simulated supply's 0.2 ohm: 3.6 mV.
    EXPECT_EQ (combo->getMeasuredMillivolts(), std::optional<int> (2496));
    EXPECT_EQ (combo->getRegisterCopy (7), std::optional<juce::uint16> (0x0123));
    EXPECT_DOUBLE_EQ (combo->getMeasuredCurrentAmperes().value_or (-1.0), 0x123 * 6.25e-5);
    EXPECT_TRUE (combo->isVariableDCPowerEnabled());
    EXPECT_FALSE (combo->getTree().hasProperty (ids.OverCurrentDetected));

    // Above it the module trips: the poll sees the latch and the supply off, and writes nothing.
    clearJournal();
    ASSERT_TRUE (control->setLoadCurrent ("0", 1, 0.128).ok());
    combo->readStatusRegisters();
    EXPECT_NE (combo->getRegisterCopy (7).value_or (0) & 0x8000, 0);
    EXPECT_FALSE (combo->isVariableDCPowerEnabled());
    EXPECT_TRUE ((bool) combo->getTree()[ids.OverCurrentDetected]);
    EXPECT_TRUE (controlSets().empty());

    // The latch holds until cleared; a later status without it keeps the flag until then.
    ASSERT_TRUE (control->setLoadCurrent ("0", 1, 0.0).ok());
    combo->readStatusRegisters();
    EXPECT_TRUE ((bool) combo->getTree()[ids.OverCurrentDetected]);
    combo->clearOverCurrent();
    combo->readStatusRegisters();
    EXPECT_EQ (combo->getRegisterCopy (7), std::optional<juce::uint16> (0x0000));
    EXPECT_FALSE ((bool) combo->getTree()[ids.OverCurrentDetected]);
    combo->setVariableDCPowerEnabled (true);
    EXPECT_EQ (session->status.getText(), "");
}

TEST_F (ComboConfigurationTest, ModuleWithoutFirmwareAnswersNoStatus)
{
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "50");
    const zelk::test::ScopedEnvironmentVariable hold (ModuleSessionConfiguration::noFirmwareHoldOverrideVariable, "0");
    plugUnit ({ { "slots", { { { "module", "empty" } }, { { "module", "QEL-C" }, { "registers", { { "0", "0xFFFF" } } } } } } });
    start ("");
    auto combo = session->getComboSessionConfiguration (1);
    ASSERT_NE (combo, nullptr);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return combo->hasNoFirmware(); }));
    ASSERT_TRUE (waitForRead());
    EXPECT_TRUE (combo->isFirmwareOutOfDate (0));
    EXPECT_EQ (combo->getFirmwareVersionText(), "ffff");

    // Nothing is polled from it (register 7 would read 0xFFFF): nothing changes.
    combo->getTree().setProperty (ids.VARIABLE_DC_POWER_ENABLED, true, nullptr);
    combo->readStatusRegisters();
    EXPECT_TRUE (combo->isVariableDCPowerEnabled());
    EXPECT_FALSE (combo->getTree().hasProperty (ids.OverCurrentDetected));
}

TEST_F (ComboConfigurationTest, FailedOrStoppedReadBecomesNoSetting)
{
    // A read failing at register 5 decodes nothing, shows its failure and clears "Updating".
    plug ("default");
    addFault ("AudioControlRequestGet", 0x83, 5, QELXUInterface::moduleUnit);
    start ("");
    auto combo = session->getComboSessionConfiguration (1);
    ASSERT_TRUE (waitForRead());
    // The failure names the module and its slot.
    EXPECT_TRUE (session->status.getText().startsWith ("The settings of the QEL-C module in the Outer slot could not be read (Error getting module register: "))
        << session->status.getText();
    EXPECT_EQ (combo->getTargetMillivolts(), 600);
    EXPECT_FALSE (combo->getRegisterCopy (4).has_value());
    EXPECT_EQ (combo->getSerialNumber(), 0xFFFFFFFFu);
    EXPECT_FALSE ((bool) updating());

    // A read stopped halfway leaves the settings, the copies and the status as they were.
    ASSERT_TRUE (control->clearFaults().ok());
    ::setenv (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable, "40", 1);
    session->status.report (juce::String ("earlier"));
    clearJournal();
    combo->readRegisters();
    const auto progress = host->taskQueue.getModuleTree (1);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return (double) progress["Progress"] >= 3 / 13.0; }));
    host->taskQueue.getCurrentTask()->cancel();
    ASSERT_TRUE (waitForRead());
    EXPECT_GE (readJournal ("AudioControlRequestGet").size(), 4u);
    EXPECT_LT (readJournal ("AudioControlRequestGet").size(), 13u);
    EXPECT_EQ (combo->getTargetMillivolts(), 600);
    EXPECT_FALSE (combo->getRegisterCopy (4).has_value());
    EXPECT_EQ (session->status.getText(), "earlier");
}

TEST_F (ComboConfigurationTest, ConfigurationReplacedWhileItsReadRuns)
{
    ::setenv (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable, "20", 1);
    start ("default");
    juce::WeakReference<ComboSessionConfiguration> first (session->getComboSessionConfiguration (1).get());
    auto firstRead = host->taskQueue.getCurrentTask();
    ASSERT_NE (firstRead, nullptr);
    ASSERT_TRUE ((bool) updating());

    // The refresh replaces the configuration; its read still runs, finds it gone, and the
    // second configuration's read keeps "Updating" true until it, too, has ended.
    refreshSession();
    EXPECT_EQ (first.get(), nullptr);
    auto second = session->getComboSessionConfiguration (1);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return host->taskQueue.getCurrentTask() != firstRead; }));
    firstRead = nullptr;
    EXPECT_TRUE ((bool) updating());
    ASSERT_TRUE (waitForRead());
    EXPECT_EQ (second->getTargetMillivolts(), 1200);
}

TEST_F (ComboConfigurationTest, OutsideChangesLeaveOneReadThatEndsSoonAfterTheLast)
{
    // A full read takes 50 + 13 x 50 ms here; each refresh replaces the configuration.
    ::setenv (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable, "50", 1);
    start ("default");
    ASSERT_TRUE (host->interfaces.getSelected()->setModuleRegister (1, 4, 0x88FC).wasOk()); // 5 V on, 2300 mV
    clearJournal();

    // Thirty outside changes, faster than a read: the reads of replaced configurations leave
    // the queue or stop at once, without reading further.
    for (int change = 0; change < 30; ++change)
    {
        refreshSession();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
    }
    auto combo = session->getComboSessionConfiguration (1);
    EXPECT_TRUE ((bool) updating());

    // Before, each of them read all 13 registers in turn: the last read ended 20 s later.
    ASSERT_TRUE (zelk::test::pumpUntil ([this] { return host->taskQueue.getCurrentTask() == nullptr && ! (bool) updating(); },
                                        std::chrono::seconds (4)));
    EXPECT_EQ (combo->getTargetMillivolts(), 2300);
    EXPECT_TRUE (combo->isDC5VPowerEnabled());
    EXPECT_EQ (session->status.getText(), "");

    const int serialReads = countModuleReads (0x83, 1);
    EXPECT_LE (serialReads, 2) << "reads of register 1";
    EXPECT_GE (serialReads, 1);
}

TEST_F (ComboConfigurationTest, AStoredTreeAppliedWhileTheReadRunsIsWhatTheTreeShowsAfterIt)
{
    // The read has passed register 4 (1200 mV, the 5 V supply off) when a stored tree with
    // 3000 mV and the 5 V supply on is applied: that read's values come from before the writes.
    ::setenv (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable, "40", 1);
    start ("default");
    const auto progress = host->taskQueue.getModuleTree (1);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return (double) progress["Progress"] >= 5 / 13.0; }));

    auto stored = session->getTree().createCopy();
    auto storedCombo = stored.getChildWithName (ids.Modules).getChild (1);
    storedCombo.setProperty (ids.TARGET_MILLIVOLTS, 3000, nullptr);
    storedCombo.setProperty (ids.DC5V_POWER_ENABLED, true, nullptr);
    session->loadFromTree (stored);

    ASSERT_TRUE (waitForRead());
    auto combo = session->getComboSessionConfiguration (1);
    EXPECT_EQ (combo->getTargetMillivolts(), 3000);
    EXPECT_TRUE (combo->isDC5VPowerEnabled());
    EXPECT_EQ (combo->getRegisterCopy (4), std::optional<juce::uint16> (0x8BB8));
    EXPECT_EQ (combo->getSerialNumber(), 0x00012345u);
    EXPECT_EQ (session->status.getText(), "");
}

TEST_F (ComboConfigurationTest, AModuleWhoseReadFailedIsWrittenOnlyOnceARetryHasReadIt)
{
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "100");
    startCombo();

    // The unit at 5 V on and 1500 mV; the read after an outside change fails at register 8.
    ASSERT_TRUE (host->interfaces.getSelected()->setModuleRegister (1, 4, 0x85DC).wasOk());
    addFault ("AudioControlRequestGet", 0x83, 8);
    refreshSession();
    auto combo = session->getComboSessionConfiguration (1);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return combo->hasUnreadTree(); }));
    EXPECT_FALSE (combo->holdsModuleValues());
    EXPECT_TRUE (session->status.getText().contains ("QEL-C module in the Outer slot could not be read (Error getting module register"))
        << session->status.getText();
    const int failuresShown = session->status.getFailureCount();

    // No setter writes defaults over the module's settings, nor changes the tree.
    clearJournal();
    combo->setVariableDCPowerEnabled (true);
    combo->setDC5VPowerEnabled (false);
    combo->setTargetMillivolts (700);
    combo->setCurrentRange (1);
    combo->setOverCurrentThreshold (1e-4);
    combo->setAuxOutputBit (0, false);
    EXPECT_TRUE (controlSets().empty());
    EXPECT_EQ (combo->getTargetMillivolts(), 600);
    EXPECT_FALSE (combo->isVariableDCPowerEnabled());

    // The read is tried again a little later, without a second notice while it fails ...
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return countModuleReads (0x83, 8) >= 2; }));
    EXPECT_EQ (session->status.getFailureCount(), failuresShown);

    // ... but not while no window shows the session (the program in the tray) ...
    host->shown = false;
    session->sessionShownChanged (false);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! combo->isReadingTree(); }));
    clearJournal();
    EXPECT_FALSE (zelk::test::pumpUntil ([&] { return countCalls ("AudioControlRequestGet") > 0; }, std::chrono::milliseconds (1500)))
        << "a hidden program read the module";
    host->shown = true;
    session->sessionShownChanged (true);

    // ... and once it succeeds, edits compose from the module's values.
    ASSERT_TRUE (control->clearFaults().ok());
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return combo->holdsModuleValues() && ! combo->isReadingTree(); }));
    EXPECT_EQ (combo->getTargetMillivolts(), 1500);
    EXPECT_TRUE (combo->isDC5VPowerEnabled());
    clearJournal();
    combo->setVariableDCPowerEnabled (true);
    EXPECT_EQ (controlSets(), (std::vector<std::string> { comboWrite (4, 0xC5DC) }));
}

TEST_F (ComboConfigurationTest, AStoredElementRefusedWhileTheFirstReadRunsLeavesTheModuleUnread)
{
    ::setenv (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable, "40", 1);
    start ("default");
    auto combo = session->getComboSessionConfiguration (1);
    ASSERT_TRUE (combo->isReadingTree());

    // The QEL-C slot of the stored tree holds an element of another kind.
    session->loadFromTree (treeWithModule (1, juce::ValueTree (ids.TDM)));
    EXPECT_EQ (session->status.getText(), "Invalid file format");

    // Nothing was written, so the tree still holds no value of the module: no setter writes.
    EXPECT_FALSE (combo->holdsModuleValues());
    clearJournal();
    combo->setVariableDCPowerEnabled (true);
    EXPECT_TRUE (controlSets().empty());

    // The module is read anew, and then holds its own values.
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return combo->holdsModuleValues() && ! combo->isReadingTree(); }));
    EXPECT_EQ (combo->getTargetMillivolts(), 1200);
    EXPECT_EQ (combo->getSerialNumber(), 0x00012345u);
}

TEST_F (ComboConfigurationTest, AStoredTreeTheModuleRefusesLeavesItUnreadShowingWhatItShowedAndReadAgain)
{
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "100");
    auto combo = startCombo();

    // The module refuses the first register write of the stored tree (register 4 at 3000 mV).
    auto stored = combo->getTree().createCopy();
    stored.setProperty (ids.TARGET_MILLIVOLTS, 3000, nullptr);
    addFault ("AudioControlRequestSet", 0x83, 4);
    combo->loadFromTree (stored);

    EXPECT_FALSE (combo->holdsModuleValues());
    EXPECT_TRUE (combo->wasStoredTreeNotApplied());
    EXPECT_EQ (combo->getTargetMillivolts(), 1200) << "the module's value, not the refused one";
    EXPECT_TRUE (session->status.getText().startsWith ("Error setting module register: ")) << session->status.getText();

    // It is read again, and holds its own values once that read has ended.
    ASSERT_TRUE (control->clearFaults().ok());
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return combo->holdsModuleValues() && ! combo->isReadingTree(); }));
    EXPECT_EQ (combo->getTargetMillivolts(), 1200);
}

// Every change the user makes to the module marks the session changed, as an input's gain does;
// the module's own reads do not, nor does a change refused for a module that was not read.
TEST_F (ComboConfigurationTest, EveryChangeOfTheUsersMarksTheSessionChanged)
{
    auto combo = startCombo();
    auto* document = session->getDocument();
    ASSERT_NE (document, nullptr);
    const std::pair<const char*, std::function<void()>> changes[] = {
        { "5 V supply", [&] { combo->setDC5VPowerEnabled (true); } },
        { "variable supply", [&] { combo->setVariableDCPowerEnabled (true); } },
        { "voltage", [&] { combo->setTargetMillivolts (2000); } },
        { "current range", [&] { combo->setCurrentRange (2); } },
        { "threshold", [&] { combo->setOverCurrentThreshold (0.1); } },
        { "AUX line", [&] { combo->setAuxOutputBit (3, false); } },
        { "over-current cleared", [&] { combo->clearOverCurrent(); } },
    };
    for (const auto& [what, change] : changes)
    {
        document->setChangedFlag (false);
        change();
        EXPECT_TRUE (document->hasChangedSinceSaved()) << what;
    }

    document->setChangedFlag (false);
    combo->readRegisters();
    ASSERT_TRUE (waitForRead());
    combo->readStatusRegisters();
    EXPECT_FALSE (document->hasChangedSinceSaved());

    addFault ("AudioControlRequestGet", 0x83, 5);
    refreshSession();
    combo = session->getComboSessionConfiguration (1);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return combo->hasUnreadTree(); }));
    session->getDocument()->setChangedFlag (false);
    combo->setDC5VPowerEnabled (true);
    EXPECT_FALSE (session->getDocument()->hasChangedSinceSaved()) << "nothing was changed";
}

TEST_F (ComboConfigurationTest, AModuleWithoutFirmwareIsUnreadWrittenByNothingNotReadWhileHiddenAndLeftOutOfASave)
{
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "50");
    const zelk::test::ScopedEnvironmentVariable hold (ModuleSessionConfiguration::noFirmwareHoldOverrideVariable, "0");
    plugUnit ({ { "slots",
                  { { { "module", "QEL-A" }, { "reported", 1 }, { "actual", 8 } },
                    { { "module", "QEL-C" }, { "reported", 7 }, { "actual", 7 }, { "registers", { { "0", "0xFFFF" } } } } } } });
    start ("");
    auto combo = session->getComboSessionConfiguration (1);
    ASSERT_NE (combo, nullptr);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return combo->hasNoFirmware(); }));
    // Hidden (the program in the tray), it is not read again.
    host->shown = false;
    session->sessionShownChanged (false);
    ASSERT_TRUE (waitForRead());

    EXPECT_TRUE (combo->hasNoFirmware());
    EXPECT_TRUE (combo->hasUnreadTree());
    EXPECT_FALSE (combo->holdsModuleValues());
    EXPECT_EQ (combo->getTreeReadFailure(), "the module has no firmware");
    EXPECT_TRUE (combo->isFirmwareOutOfDate (0xC1)) << "the update stays offered";
    EXPECT_FALSE (combo->isVariableDCPowerEnabled());
    // Only the version is the module's: no other register, reading or input is made up.
    EXPECT_EQ (combo->getFirmwareVersionText(), "ffff");
    for (int reg = 1; reg < 13; ++reg)
        EXPECT_FALSE (combo->getRegisterCopy (reg).has_value()) << "register " << reg;
    EXPECT_FALSE (combo->getMeasuredMillivolts().has_value());
    EXPECT_FALSE (combo->getMeasuredCurrentAmperes().has_value());
    EXPECT_FALSE (combo->getAuxInputBit (0));
    EXPECT_EQ (combo->getSerialNumber(), 0xFFFFFFFFu);

    // Nothing is written: not from a control, not from a stored tree; nothing is read again.
    clearJournal();
    combo->setVariableDCPowerEnabled (true);
    combo->setAuxOutputBit (0, false);
    session->loadFromTree (session->getTree().createCopy());
    EXPECT_EQ (session->status.getText(), "The settings for the QEL-C module in the Outer slot were not applied (the module has no firmware)");
    combo->readStatusRegisters();
    EXPECT_FALSE (zelk::test::pumpUntil ([&] { return countModuleReads (0x83, 0) > 0 || combo->isReadingTree(); },
                                         std::chrono::milliseconds (500)));
    EXPECT_TRUE (moduleSets (0x83).empty());
    EXPECT_EQ (countCalls ("AudioControlRequestGet"), 0);

    // A save leaves the module out and says why.
    const auto saved = saveSessionAs ("no-firmware.qelsession");
    ASSERT_TRUE (saved.isNotEmpty()) << "saved";
    EXPECT_FALSE (saved.contains ("<ComboModule")) << saved;
    EXPECT_TRUE (session->status.getText().endsWith ("could not be read from the unit (the module has no firmware)"))
        << session->status.getText();
}

// The status poll asks a module that could not be read nothing (its retries read it); a status that
// stops answering is asked again only after a growing pause, and the log says once that it failed
// and once that it answers again.
TEST_F (ComboConfigurationTest, TheStatusPollBacksOffWhileTheModuleDoesNotAnswer)
{
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "300");
    plug ("default");
    addFault ("AudioControlRequestGet", 0x83);
    start ("");
    auto combo = session->getComboSessionConfiguration (1);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return combo->hasUnreadTree(); }));
    clearJournal();
    for (int poll = 0; poll < 20; ++poll)
        combo->readStatusRegisters();
    EXPECT_TRUE (readJournal ("AudioControlRequestGet").empty()) << "an unread module's status was read";

    // Read once the fault is gone; then its status register stops answering.
    ASSERT_TRUE (control->clearFaults().ok());
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return combo->holdsModuleValues() && ! combo->isReadingTree(); }));
    addFault ("AudioControlRequestGet", 0x83, 7);
    clearJournal();
    logger.clear();
    for (int poll = 0; poll < 20; ++poll)
        combo->readStatusRegisters();
    EXPECT_EQ (countModuleReads (0x83, 7), 1);
    const auto failedLines = [&] {
        int count = 0;
        for (const auto& line : logger.getLines())
            count += line.startsWith ("QEL-C 1 status could not be read (Error getting module register: ") ? 1 : 0;
        return count;
    };
    EXPECT_EQ (failedLines(), 1) << logger.joined();

    // After the pause it is asked again, still failing: no second line of its own.
    ASSERT_TRUE (zelk::test::pumpUntil ([&] {
        combo->readStatusRegisters();
        return countModuleReads (0x83, 7) == 2;
    }));
    EXPECT_EQ (failedLines(), 1) << logger.joined();

    ASSERT_TRUE (control->clearFaults().ok());
    ASSERT_TRUE (zelk::test::pumpUntil ([&] {
        combo->readStatusRegisters();
        return logger.contains ("QEL-C 1 status read again");
    })) << logger.joined();
    clearJournal();
    combo->readStatusRegisters();
    EXPECT_EQ (countModuleReads (0x83, 7), 1) << "read at every poll again";
}

// A module that cannot be read is told of once, however often outside changes rebuild the
// session (each with a configuration and a read of its own), until it has been read again.
TEST_F (ComboConfigurationTest, AFailedReadIsToldOnceAcrossRebuildsUntilTheModuleIsReadAgain)
{
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "100");
    plug ("default");
    addFault ("AudioControlRequestGet", 0x83, 8);
    start ("");
    const auto readFailed = [&] {
        auto combo = session->getComboSessionConfiguration (1);
        return zelk::test::pumpUntil ([&] { return combo->hasUnreadTree(); });
    };
    ASSERT_TRUE (readFailed());
    const int told = session->status.getFailureCount();
    EXPECT_TRUE (session->status.getText().contains ("QEL-C module in the Outer slot could not be read (Error getting module register"))
        << session->status.getText();

    // Nor is it logged again, by the retries or the reads after each change.
    const auto failureLines = [&] {
        int lines = 0;
        for (const auto& line : logger.getLines())
            lines += line.startsWith ("Error getting module register") ? 1 : 0;
        return lines;
    };
    EXPECT_EQ (failureLines(), 1);
    for (int change = 0; change < 3; ++change)
    {
        refreshSession();
        ASSERT_TRUE (readFailed());
    }
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return countModuleReads (0x83, 8) >= 6; }));
    EXPECT_EQ (session->status.getFailureCount(), told);
    EXPECT_EQ (failureLines(), 1) << logger.joined();

    // Read again, the module's next failure is told again.
    ASSERT_TRUE (control->clearFaults().ok());
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return session->getComboSessionConfiguration (1)->holdsModuleValues(); }));
    addFault ("AudioControlRequestGet", 0x83, 8);
    refreshSession();
    ASSERT_TRUE (readFailed());
    EXPECT_EQ (session->status.getFailureCount(), told + 1);
    EXPECT_EQ (failureLines(), 2);
}

TEST_F (ComboConfigurationTest, HiddenAFailedReadWaitsForTheWindowWhichReadsAtOnceAndRetriesFromTheShortestPause)
{
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "100");
    startCombo();
    host->shown = false;
    session->sessionShownChanged (false);

    // An outside change while hidden reads the module once; its failure is not tried again
    // while no window shows the session, however long that lasts.
    addFault ("AudioControlRequestGet", 0x83, 8);
    clearJournal();
    refreshSession();
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return session->getComboSessionConfiguration (1)->hasUnreadTree(); }));
    EXPECT_FALSE (zelk::test::pumpUntil ([&] { return countModuleReads (0x83, 8) > 1; }, std::chrono::seconds (3)))
        << "a hidden program read the module again";

    // The window comes back: the module is read at once, and a failure is tried again from the
    // shortest pause (100, 200, 400 ms here), not from one grown while hidden.
    host->shown = true;
    session->sessionShownChanged (true);
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return countModuleReads (0x83, 8) >= 5; }, std::chrono::seconds (4)))
        << countModuleReads (0x83, 8) << " reads";

    ASSERT_TRUE (control->clearFaults().ok());
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return session->getComboSessionConfiguration (1)->holdsModuleValues(); }));
}

TEST_F (ComboConfigurationTest, TheStatusPollAsksOnTheWorkerOnceAtATimeAndShowsOnlyWhatTheModuleGave)
{
    auto combo = startCombo();
    EXPECT_TRUE (combo->getRegisterCopy (ComboRegisters::pressure).has_value()) << "the settings read gives every register";

    // A unit that answers late: the poll returns at once, and while its read is on its way
    // further polls ask nothing.
    qelsim::SimFault slow;
    slow.kind = qelsim::SimFault::Kind::slow;
    slow.entryPoint = "AudioControlRequestGet";
    slow.selector = 0x83;
    slow.delayMs = 1500;
    ASSERT_TRUE (control->addFault (slow).ok());
    ASSERT_TRUE (control->setLoadCurrent ("0", 1, 0.0).ok());
    const auto started = juce::Time::getMillisecondCounterHiRes();
    combo->pollStatusRegisters();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - started, 1000.0) << "the poll waited for the unit";
    EXPECT_TRUE (combo->isStatusPollRunning());
    for (int beat = 0; beat < 5; ++beat)
        combo->pollStatusRegisters();
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! combo->isStatusPollRunning(); }, std::chrono::seconds (30)));
    EXPECT_EQ (countModuleReads (0x83, ComboRegisters::aux), 1);
    EXPECT_EQ (countModuleReads (0x83, ComboRegisters::humidity), 1);
    EXPECT_EQ (combo->getRegisterCopy (ComboRegisters::status), std::optional<juce::uint16> (0));

    // A module not read yet has given nothing.
    ComboSessionConfiguration unread (*host, 1, session->status);
    for (int reg = 0; reg < ComboRegisters::numRegisters; ++reg)
        EXPECT_FALSE (unread.getRegisterCopy (reg).has_value()) << reg;
}

TEST_F (ComboConfigurationTest, ASaveStoresTheSupplyAsTheModuleHasItAlsoWhenNoWindowPolledIt)
{
    auto combo = startCombo();
    combo->setTargetMillivolts (2500);
    combo->setCurrentRange (2);
    combo->setOverCurrentThreshold (0.1);
    combo->setVariableDCPowerEnabled (true);

    // Hidden, nothing polls; the load trips the module, which switches the supply off itself.
    host->shown = false;
    session->sessionShownChanged (false);
    ASSERT_TRUE (control->setLoadCurrent ("0", 1, 0.128).ok());
    EXPECT_TRUE (combo->isVariableDCPowerEnabled()) << "not polled yet";

    const auto text = saveSessionAs ("tripped");
    ASSERT_TRUE (text.isNotEmpty());
    EXPECT_TRUE (text.contains ("VARIABLE_DC_POWER_ENABLED=\"0\"")) << text;
    EXPECT_FALSE (combo->isVariableDCPowerEnabled());
}

// An answer of "no firmware" (every register 0xFFFF) is not taken from one read: a module still
// starting after its plug or a reset answers so too. The module is read again after the usual
// pauses, and counts as without firmware only once it has kept answering so for a while (the
// hold, 30 s unless shortened); until then it has no version, and a save or the firmware check
// does not wait for the next read. A module that then answers with firmware is read.
class ComboNoFirmwareAnswerTest : public ComboConfigurationTest
{
protected:
    ComboSessionConfiguration::Ptr startModule (int readyDelayMs, const char* version)
    {
        plugUnit ({ { "slots",
                      { { { "module", "QEL-A" }, { "reported", 1 }, { "actual", 8 } },
                        { { "module", "QEL-C" }, { "reported", 7 }, { "actual", 7 }, { "readyDelayMs", readyDelayMs }, { "registers", { { "0", version }, { "4", "0x04B0" } } } } } } });
        start ("");
        return session->getComboSessionConfiguration (1);
    }

    bool firstAnswerTaken (ModuleSessionConfiguration& combo)
    {
        return zelk::test::pumpUntil ([&] { return countModuleReads (0x83, 12) >= 1 && combo.answersNoFirmware(); });
    }
};

// A module that answers all ones for its first seconds after the plug, read every 200 ms or so:
// it never counts as without firmware (the hold is 30 s), and is read once it answers.
TEST_F (ComboNoFirmwareAnswerTest, AModuleStillStartingIsReadAgainUntilItAnswersAndNeverCountsAsWithoutFirmware)
{
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "200");
    auto combo = startModule (4000, "0x00C1");
    ASSERT_NE (combo, nullptr);

    ASSERT_TRUE (firstAnswerTaken (*combo));
    EXPECT_FALSE (combo->hasNoFirmware());
    EXPECT_FALSE (combo->hasFirmwareVersion());
    EXPECT_FALSE (combo->isReadingTree()) << "a save does not wait for a read that is not on its way";
    EXPECT_TRUE (combo->isVersionUnsettled()) << "the firmware check waits for the next read";
    EXPECT_EQ (combo->getTreeReadFailure(), "the module answers that it has no firmware; it may still be starting");

    bool everWithoutFirmware = false;
    ASSERT_TRUE (zelk::test::pumpUntil (
        [&] {
            everWithoutFirmware = everWithoutFirmware || combo->hasNoFirmware();
            return combo->holdsModuleValues() && ! combo->isReadingTree();
        },
        std::chrono::seconds (20)));
    EXPECT_FALSE (everWithoutFirmware);
    EXPECT_GE (countModuleReads (0x83, 12), ModuleSessionConfiguration::noFirmwareAnswersNeeded + 1);
    EXPECT_EQ (combo->getTargetMillivolts(), 1200);
    EXPECT_EQ (combo->getFirmwareVersion(), 0xC1);
    EXPECT_TRUE (combo->hasFirmwareVersion());
}

// Once the answers have held, the module counts as without firmware (the hold shortened here);
// while shown it is still read again, and once it answers with firmware (it has finished
// starting) it is read.
TEST_F (ComboNoFirmwareAnswerTest, AModuleCountedAsWithoutFirmwareIsReadAgainAndReadOnceItAnswersWithFirmware)
{
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "100");
    const zelk::test::ScopedEnvironmentVariable hold (ModuleSessionConfiguration::noFirmwareHoldOverrideVariable, "300");
    auto combo = startModule (5000, "0x00C1");
    ASSERT_NE (combo, nullptr);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return combo->hasNoFirmware(); }, std::chrono::seconds (15)));
    EXPECT_TRUE (combo->hasFirmwareVersion());
    EXPECT_EQ (combo->getFirmwareVersion(), 0xFFFF);
    EXPECT_EQ (combo->getTreeReadFailure(), "the module has no firmware");

    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return combo->holdsModuleValues() && ! combo->isReadingTree(); }, std::chrono::seconds (30)))
        << "read again while shown";
    EXPECT_FALSE (combo->hasNoFirmware());
    EXPECT_EQ (combo->getFirmwareVersion(), 0xC1);
    EXPECT_EQ (combo->getTargetMillivolts(), 1200);
}

// Only answers of no firmware in a row count: a failed read between them starts the count again.
TEST_F (ComboNoFirmwareAnswerTest, AFailedReadBetweenAnswersOfNoFirmwareStartsTheCountAgain)
{
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "300");
    const zelk::test::ScopedEnvironmentVariable hold (ModuleSessionConfiguration::noFirmwareHoldOverrideVariable, "0");
    auto combo = startModule (0, "0xFFFF");
    ASSERT_NE (combo, nullptr);
    ASSERT_TRUE (firstAnswerTaken (*combo));

    // The second read fails at its first register; the answers after it count from one again.
    qelsim::SimFault fault;
    fault.entryPoint = "AudioControlRequestGet";
    fault.selector = 0x83;
    fault.channel = 0;
    fault.onCall = 1;
    ASSERT_TRUE (control->addFault (fault).ok());
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return combo->hasNoFirmware(); }, std::chrono::seconds (15)));
    EXPECT_EQ (countModuleReads (0x83, 12), ModuleSessionConfiguration::noFirmwareAnswersNeeded + 1);
}

// A read again of a module whose settings were read, which answers all ones (the module has
// restarted meanwhile), leaves the module unread: the settings read before are no longer taken
// for the module's.
TEST_F (ComboNoFirmwareAnswerTest, AReadAgainThatAnswersNoFirmwareLeavesTheModuleUnread)
{
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "300");
    auto combo = startModule (1000, "0x00C1");
    ASSERT_NE (combo, nullptr);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return combo->holdsModuleValues() && ! combo->isReadingTree(); }, std::chrono::seconds (20)));

    ASSERT_TRUE (host->interfaces.getSelected()->resetModule (1).wasOk());
    combo->readRegisters();
    ASSERT_EQ (combo->getReadState(), ModuleSessionConfiguration::ReadState::readingAgain);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! combo->isReadingTree(); }));
    EXPECT_FALSE (combo->holdsModuleValues());
    EXPECT_TRUE (combo->answersNoFirmware());
    EXPECT_FALSE (combo->getRegisterCopy (4).has_value());
}

// A save asked while the module's answer of no firmware has not held yet, with no read on its
// way, leaves it out at once and says why, instead of waiting for a read that does not run.
TEST_F (ComboNoFirmwareAnswerTest, ASaveBetweenAnswersOfNoFirmwareSaysAtOnceWhyTheModuleIsLeftOut)
{
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "20000");
    auto combo = startModule (0, "0xFFFF");
    ASSERT_NE (combo, nullptr);
    ASSERT_TRUE (firstAnswerTaken (*combo));
    ASSERT_TRUE (waitForRead());

    const auto started = juce::Time::getMillisecondCounter();
    const auto saved = saveSessionAs ("starting.qelsession");
    ASSERT_TRUE (saved.isNotEmpty());
    EXPECT_LT (juce::Time::getMillisecondCounter() - started, 5000u) << "the save waited";
    EXPECT_FALSE (saved.contains ("<ComboModule")) << saved;
    EXPECT_TRUE (session->status.getText().endsWith ("(the module answers that it has no firmware; it may still be starting)"))
        << session->status.getText();
}
