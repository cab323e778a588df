// A write that the unit refuses: every control's setter reads back what the unit holds, so the
// session tree (what the panels show and a save stores) is the unit's again; when the read back
// fails too, the setting is unknown, never a value the unit may not hold.
#include "SessionTestSupport.h"

#include "ComboSessionConfiguration.h"
#include "HeadphoneSessionConfiguration.h"
#include "TDMSessionConfiguration.h"
#include "TestSupport.h"

#include <cstdlib>

namespace
{
// One control: the request that carries its write, and the change the user makes.
struct Control
{
    const char* name;
    int unitId, selector, channel;
    std::function<void()> change;
    std::function<void()> prepare = [] {};
};

qelsim::SimFault refused (const std::string& entryPoint, const Control& control)
{
    qelsim::SimFault fault;
    fault.entryPoint = entryPoint;
    fault.unitId = control.unitId;
    fault.selector = control.selector;
    fault.channel = control.channel;
    return fault;
}
} // namespace

class WriteReadBackTest : public SessionTest
{
protected:
    void SetUp() override
    {
        ::setenv (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable, "0", 1);
        ::setenv (TDMSessionConfiguration::pauseOverrideVariable, "10", 1);
        SessionTest::SetUp();
    }

    void TearDown() override
    {
        SessionTest::TearDown();
        ::unsetenv (ComboSessionConfiguration::ReadRegistersTask::pauseOverrideVariable);
        ::unsetenv (TDMSessionConfiguration::pauseOverrideVariable);
    }

    bool waitForModules()
    {
        return zelk::test::pumpUntil ([this] { return host->taskQueue.getCurrentTask() == nullptr && ! session->isReadingModules(); });
    }

    // Whether the control's write reached the unit refused, and its read back followed it.
    bool wasReadBack (const Control& control)
    {
        bool setRefused = false, readAfter = false;
        for (auto& entry : readJournal ("AudioControlRequest"))
        {
            if (entry.unitId != control.unitId || entry.selector != control.selector || entry.channel != control.channel)
                continue;
            if (entry.entryPoint == "AudioControlRequestSet")
                setRefused = entry.status != 0;
            else if (setRefused)
                readAfter = true;
        }
        return setRefused && readAfter;
    }

    juce::String unknownInputProperty (const juce::Identifier& property, int number)
    {
        const auto input = session->getTree().getChildWithName (ids.Inputs).getChild (number);
        return input.hasProperty (property) && input[property].isVoid() ? "unknown" : input[property].toString();
    }

    ComboSessionConfiguration::Ptr combo() const { return session->getComboSessionConfiguration (1); }
};

TEST_F (WriteReadBackTest, ARefusedWriteOfAnyChannelOrQELCControlLeavesTheTreeAsTheUnitHoldsIt)
{
    const zelk::test::ScopedEnvironmentVariable retry (ModuleSessionConfiguration::retryOverrideVariable, "50");
    start ("default");
    ASSERT_TRUE (waitForModules());

    const std::vector<Control> controls {
        { "mic gain", 0xA1, 0x82, 1, [this] { session->setMicGain ({ 0, 1, 1 }, 100); } },
        { "constant current", 0xA1, 0x83, 2, [this] { session->setConstantCurrent ({ 0, 2, 2 }, ! (bool) session->getInputTree ({ 0, 2, 2 })[ids.ConstantCurrent]); } },
        { "AUX output line 2", 0xA4, 0x83, 3, [this] { combo()->setAuxOutputBit (1, false); } },
        { "5 V supply", 0xA4, 0x83, 4, [this] { combo()->setDC5VPowerEnabled (true); } },
        { "variable supply", 0xA4, 0x83, 4, [this] { combo()->setVariableDCPowerEnabled (true); } },
        { "supply voltage", 0xA4, 0x83, 4, [this] { combo()->setTargetMillivolts (2500); } },
        { "over-current threshold", 0xA4, 0x83, 6, [this] { combo()->setOverCurrentThreshold (1.0e-4); } },
        { "current range", 0xA4, 0x83, 6, [this] { combo()->setCurrentRange (2); } },
        { "over-current clear", 0xA4, 0x83, 7, [this] { combo()->clearOverCurrent(); },
          [this] {
              // The module trips and latches: the clear that it refuses leaves the latch shown.
              combo()->setCurrentRange (2);
              combo()->setOverCurrentThreshold (0.1);
              combo()->setVariableDCPowerEnabled (true);
              ASSERT_TRUE (control->setLoadCurrent ("0", 1, 0.128).ok());
              combo()->readStatusRegisters();
              ASSERT_TRUE ((bool) combo()->getTree()[ids.OverCurrentDetected]);
          } },
    };

    for (const auto& c : controls)
    {
        SCOPED_TRACE (c.name);
        c.prepare();
        const auto before = session->getTree().createCopy();

        // Refused, and read back: the tree is what it was, since the unit still holds that.
        ASSERT_TRUE (control->addFault (refused ("AudioControlRequestSet", c)).ok());
        clearJournal();
        c.change();
        EXPECT_TRUE (wasReadBack (c));
        EXPECT_TRUE (session->getTree().isEquivalentTo (before)) << session->getTree().toXmlString();
        EXPECT_TRUE (session->status.getText().startsWith ("Error setting ")) << session->status.getText();
        EXPECT_FALSE (session->status.getText().contains ("read back")) << session->status.getText();

        // The read back fails too: the setting is unknown, and the notice says so.
        ASSERT_TRUE (control->addFault (refused ("AudioControlRequestGet", c)).ok());
        c.change();
        EXPECT_TRUE (session->status.getText().contains ("could not be read back either")) << session->status.getText();
        if (c.unitId == 0xA1)
        {
            EXPECT_EQ (unknownInputProperty (c.selector == 0x82 ? ids.MicGain : ids.ConstantCurrent, c.channel), "unknown");
        }
        else
        {
            EXPECT_FALSE (combo()->holdsModuleValues());
            EXPECT_EQ (combo()->getReadState(), ModuleSessionConfiguration::ReadState::failed);
        }

        // Once the unit answers, the module is read again by its retry; an input by a new read.
        ASSERT_TRUE (control->clearFaults().ok());
        if (c.unitId == 0xA1)
            refreshSession();
        ASSERT_TRUE (zelk::test::pumpUntil ([this] { return combo()->holdsModuleValues() && ! combo()->isReadingTree(); }));
        combo()->readStatusRegisters(); // the panel's poll, which sees a latch
        EXPECT_TRUE (session->getTree().isEquivalentTo (before)) << session->getTree().toXmlString();
        session->status.getValue() = juce::String();
    }
}

TEST_F (WriteReadBackTest, ASaveAfterARefusedWriteStoresWhatTheUnitHoldsAndNothingItDidNotReport)
{
    start ("default");
    ASSERT_TRUE (waitForModules());

    // AUX line 1 off is taken, line 2 off refused: the file stores the unit's 0xFE.
    combo()->setAuxOutputBit (0, false);
    qelsim::SimFault fault = refused ("AudioControlRequestSet", { "AUX", 0xA4, 0x83, 3, {} });
    ASSERT_TRUE (control->addFault (fault).ok());
    combo()->setAuxOutputBit (1, false);
    EXPECT_EQ ((int) combo()->getTree()[ids.AUX_OUTPUT], 0xFE);

    // A gain neither taken nor read back is left out of the file, which claims no gain for it.
    ASSERT_TRUE (control->addFault (refused ("AudioControlRequestSet", { "gain", 0xA1, 0x82, 2, {} })).ok());
    ASSERT_TRUE (control->addFault (refused ("AudioControlRequestGet", { "gain", 0xA1, 0x82, 2, {} })).ok());
    session->setMicGain ({ 0, 2, 2 }, 10);

    const auto saved = juce::parseXML (saveSessionAs ("refused.qelsession"));
    ASSERT_NE (saved, nullptr);
    const auto tree = juce::ValueTree::fromXml (*saved);
    EXPECT_EQ ((int) tree.getChildWithName (ids.Modules).getChild (1)[ids.AUX_OUTPUT], 0xFE);
    const auto inputs = tree.getChildWithName (ids.Inputs);
    EXPECT_FALSE (inputs.getChild (2).hasProperty (ids.MicGain));
    EXPECT_TRUE (inputs.getChild (1).hasProperty (ids.MicGain));

    // The file opens, and the channel it holds no gain for is left as the unit has it.
    ASSERT_TRUE (control->clearFaults().ok());
    clearJournal();
    session->loadFromTree (tree);
    EXPECT_EQ (session->status.getText(), "");
    const auto aux = moduleSets (0x83);
    EXPECT_NE (std::find (aux.begin(), aux.end(), "a4 83 3 00fe"), aux.end()); // the AUX lines as the unit held them
    for (const auto& set : controlSets())
        EXPECT_NE (set.rfind ("a1 82 2 ", 0), 0u) << set;
}

TEST_F (WriteReadBackTest, ARefusedHeadphoneSelectShowsThePositionTheUnitHoldsOrNone)
{
    start ("qel-ah");
    auto configuration = session->getModuleConfiguration (1);
    auto* headphone = dynamic_cast<HeadphoneSessionConfiguration*> (configuration.get());
    ASSERT_NE (headphone, nullptr);
    const int before = headphone->getTree()[ids.HeadphoneImpedanceSelect];
    ASSERT_TRUE (before == 1 || before == 2);

    const Control select { "headphone select", 0xA1, 0x8F, 1, {} };
    ASSERT_TRUE (control->addFault (refused ("AudioControlRequestSet", select)).ok());
    headphone->setHeadphoneImpedanceSelect (3 - before);
    EXPECT_TRUE (wasReadBack (select));
    EXPECT_EQ ((int) headphone->getTree()[ids.HeadphoneImpedanceSelect], before);
    EXPECT_TRUE (session->status.getText().startsWith ("Error setting ")) << session->status.getText();

    // Not read back: no position, the module unread (a save leaves it out) until a read gives it.
    ASSERT_TRUE (control->addFault (refused ("AudioControlRequestGet", select)).ok());
    headphone->setHeadphoneImpedanceSelect (3 - before);
    EXPECT_EQ ((int) headphone->getTree()[ids.HeadphoneImpedanceSelect], 0);
    EXPECT_FALSE (headphone->holdsModuleValues());
    EXPECT_TRUE (session->status.getText().contains ("could not be read back either")) << session->status.getText();

    ASSERT_TRUE (control->clearFaults().ok());
    headphone->retryFailedTreeRead();
    EXPECT_TRUE (headphone->holdsModuleValues());
    EXPECT_EQ ((int) headphone->getTree()[ids.HeadphoneImpedanceSelect], before);
}

TEST_F (WriteReadBackTest, ARefusedQELTWriteLeavesTheTreeAsTheModuleHoldsIt)
{
    plugUnit ({ { "slots", { { { "module", "QEL-T" }, { "reported", 6 }, { "actual", 6 } }, { { "module", "empty" } } } },
                { "tdmImage", { { "version", "0x0228" }, { "length", 20740 } } } });
    start ({});
    ASSERT_TRUE (waitForModules());
    auto tdm = session->getTDMSessionConfiguration (0);
    ASSERT_NE (tdm, nullptr);
    ASSERT_TRUE (tdm->holdsModuleValues());
    const auto control0 = tdm->getControlRegisterValue();
    const auto fsync0 = tdm->getFsyncFormatRegisterValue();

    // The clock role is taken (register 1), the FSYNC width refused (register 2): the tree shows
    // the new role and the old width, as the module has them.
    const auto& ctl = ids.ControlRegister;
    tdm->getTree().getChildWithName (ctl).setProperty (ids.CLOCK_SINK, ! (bool) tdm->getTree().getChildWithName (ctl)[ids.CLOCK_SINK], nullptr);
    tdm->getTree().getChildWithName (ids.FsyncFormatRegister).setProperty (ids.WIDTH, 8, nullptr);
    const auto controlWritten = tdm->getControlRegisterValue();
    ASSERT_NE (controlWritten, control0);

    const Control fsync { "FSYNC", 0xA4, 0x03, 2, {} };
    ASSERT_TRUE (control->addFault (refused ("AudioControlRequestSet", fsync)).ok());
    std::optional<juce::Result> written;
    tdm->writeControlFsync ([&] (juce::Result r) { written = r; });
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return written.has_value(); }));
    EXPECT_TRUE (written->failed());
    EXPECT_TRUE (wasReadBack (fsync));
    EXPECT_EQ (tdm->getControlRegisterValue(), controlWritten);
    EXPECT_EQ (tdm->getFsyncFormatRegisterValue(), fsync0);
    EXPECT_EQ (tdm->getLastControlRegister(), controlWritten); // nothing left to update
    EXPECT_EQ (tdm->getLastFsyncFormatRegister(), fsync0);

    // Not read back: the module's settings are unknown, and the failure says so.
    ASSERT_TRUE (control->addFault (refused ("AudioControlRequestGet", fsync)).ok());
    tdm->getTree().getChildWithName (ids.FsyncFormatRegister).setProperty (ids.WIDTH, 4, nullptr);
    written.reset();
    tdm->writeControlFsync ([&] (juce::Result r) { written = r; });
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return written.has_value(); }));
    EXPECT_TRUE (written->getErrorMessage().contains ("could not be read back either")) << written->getErrorMessage();
    EXPECT_FALSE (tdm->holdsModuleValues());
}

TEST_F (WriteReadBackTest, ARefusedClockSourceLeavesTheSourceTheUnitHolds)
{
    start ("default");
    auto tree = session->getTree();
    ASSERT_EQ ((int) tree[ids.ClockSource], 1);

    // The options page sets the tree; the unit refuses and the tree shows its source again.
    const Control clock { "clock source", 0xA1, 0x8B, 0, {} };
    ASSERT_TRUE (control->addFault (refused ("AudioControlRequestSet", clock)).ok());
    tree.setProperty (ids.ClockSource, 2, nullptr);
    EXPECT_TRUE (wasReadBack (clock));
    EXPECT_EQ ((int) tree[ids.ClockSource], 1);
    EXPECT_TRUE (session->status.getText().startsWith ("Error setting ")) << session->status.getText();

    // A file's source that the unit refuses is not taken into the tree either.
    auto loaded = tree.createCopy();
    loaded.setProperty (ids.ClockSource, 2, nullptr);
    session->loadFromTree (loaded);
    EXPECT_EQ ((int) tree[ids.ClockSource], 1);
}
