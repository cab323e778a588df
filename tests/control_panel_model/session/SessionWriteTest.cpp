#include "SessionTestSupport.h"

#include "HeadphoneSessionConfiguration.h"
#include "SessionDocument.h"

namespace
{
// Counts the announcements of a value (the commands show each non-empty status text).
struct ValueCounter : juce::Value::Listener
{
    void valueChanged (juce::Value& value) override { texts.add (value.toString()); }
    juce::StringArray texts;
};
}

TEST_F (SessionTest, SettersWriteTheUnitLogAndReportTheirResult)
{
    start ("qel-ah");
    auto* document = session->getDocument();
    ASSERT_NE (document, nullptr);

    session->setMicGain ({ 0, 1, 1 }, 10);
    session->setConstantCurrent ({ 1, 0, 4 }, true);
    session->setAmpGain ({ 1, 1, 3 });
    EXPECT_EQ (controlSets(), (std::vector<std::string> { "a1 82 1 0a", "a1 83 4 01", "a1 84 3 ff" }));
    EXPECT_TRUE (logger.contains ("Set channel 1 mic gain: 10"));
    EXPECT_TRUE (logger.contains ("Set channel 4 constant current: 1"));
    EXPECT_TRUE (logger.contains ("Set channel 3 amp gain: 255"));
    EXPECT_EQ ((int) session->getInputTree ({ 0, 1, 1 })[ids.MicGain], 10);
    EXPECT_TRUE (document->hasChangedSinceSaved());
    EXPECT_EQ (session->status.getText(), "");

    // A failed write leaves the tree with the gain that the unit holds, read back; the same
    // failure twice is announced twice.
    const int heldGain = session->getInputTree ({ 0, 2, 2 })[ids.MicGain];
    addFault ("AudioControlRequestSet", 0x82);
    ValueCounter announced;
    session->status.getValue().addListener (&announced);
    session->setMicGain ({ 0, 2, 2 }, 100);
    zelk::test::pumpUntil ([&] { return announced.texts.size() == 1; });
    session->setMicGain ({ 0, 2, 2 }, 100);
    zelk::test::pumpUntil ([&] { return announced.texts.size() == 2; });

    const auto failure = session->status.getText();
    EXPECT_TRUE (failure.startsWith ("Error setting MIC gain 2: ")) << failure;
    EXPECT_EQ (announced.texts, juce::StringArray (failure, failure));
    EXPECT_TRUE (logger.contains ("Set channel 2 mic gain: 100 error '" + failure + "'"));
    EXPECT_EQ ((int) session->getInputTree ({ 0, 2, 2 })[ids.MicGain], heldGain);
    session->status.getValue().removeListener (&announced);
}

TEST_F (SessionTest, TreeChangesOfTheRootAreWrittenToTheUnit)
{
    start ("qel-ah");
    auto tree = session->getTree();
    auto* document = session->getDocument();

    tree.setProperty (ids.ASIOBufferSize, 0, nullptr);
    tree.setProperty (ids.SampleRate, 96000, nullptr);
    tree.getChildWithName (ids.Inputs).getChild (0).setProperty (ids.MicGain, 100, nullptr);
    EXPECT_EQ (countCalls ("SetASIOBufferPreferredSize"), 0);
    EXPECT_TRUE (controlSets().empty());
    EXPECT_FALSE (document->hasChangedSinceSaved());

    tree.setProperty (ids.ASIOBufferSize, 256, nullptr);
    tree.setProperty (ids.ClockSource, 2, nullptr);
    tree.setProperty (ids.WASAPIEnabled, false, nullptr);
    EXPECT_EQ (countCalls ("SetASIOBufferPreferredSize"), 1);
    EXPECT_EQ (controlSets(), (std::vector<std::string> { "a1 8b 0 02" }));
    EXPECT_EQ (countCalls ("SetSoundDeviceProfile"), 1);
    EXPECT_EQ (session->getASIOBufferSize(), 256);
    EXPECT_TRUE (document->hasChangedSinceSaved());
}

TEST_F (SessionTest, ASIOBufferSizeRulesWithDriverFaults)
{
    plugUnit ({ { "asio", { { "sizes", { 16, 64, 128, 256, 512 } }, { "preferredSize", 16 } } } });
    start ({});
    EXPECT_EQ ((int) session->getTree()[ids.ASIOBufferSize], 512); // the driver's 16 is too small
    EXPECT_EQ (session->getASIOBufferSizes(), juce::Array<int> ({ 16, 64, 128, 256, 512 }));

    // The driver refuses the size: the status says so, and the tree holds the size the unit
    // keeps, read back, not the size asked for.
    addFault ("SetASIOBufferPreferredSize");
    session->getTree().setProperty (ids.ASIOBufferSize, 256, nullptr);
    EXPECT_EQ (session->status.getText(), "Unable to set ASIO buffer size");
    EXPECT_EQ ((int) session->getTree()[ids.ASIOBufferSize], 512);

    // The record cannot be read: nothing is sent, the fall-backs hold and a load stops at once.
    ASSERT_TRUE (control->clearFaults().ok());
    addFault ("GetASIOInstanceInfo");
    addFault ("GetCurrentSampleRate");
    clearJournal();
    session->setASIOBufferSize (256);
    EXPECT_EQ (countCalls ("SetASIOBufferPreferredSize"), 0);
    EXPECT_EQ (session->getASIOBufferSize(), 512);
    EXPECT_EQ (session->getSampleRate(), 48000);
    EXPECT_TRUE (session->getASIOBufferSizes().isEmpty());

    session->loadFromTree (session->getTree());
    EXPECT_EQ (session->status.getText(), "ASIO buffer size out of range");
    EXPECT_TRUE (controlSets().empty());
    EXPECT_EQ (countCalls ("SetSoundDeviceProfile"), 0);
}

TEST_F (SessionTest, DriverNotificationsUpdateTheTreeOnly)
{
    start ("qel-ah", true);
    auto* document = session->getDocument();

    ASSERT_TRUE (control->setSampleRate ("0", 96000).ok());
    ASSERT_TRUE (control->setAsioBufferSize ("0", 1024).ok());
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return (int) session->getTree()[ids.SampleRate] == 96000
                                                     && (int) session->getTree()[ids.ASIOBufferSize] == 1024; }));
    EXPECT_EQ (countCalls ("SetASIOBufferPreferredSize"), 0);
    EXPECT_FALSE (document->hasChangedSinceSaved());

    // A notification whose posted call arrives after the session has gone finds nothing.
    ASSERT_TRUE (control->setSampleRate ("0", 48000).ok());
    session.reset();
    zelk::test::pumpUntil ([] { return false; }, std::chrono::milliseconds (200));
}

TEST_F (SessionTest, ANotifiedValueReadBeforeAWriteOfItIsNotTakenAfterTheWrite)
{
    start ("qel-ah", true);
    const auto work = [] (std::function<void()> step) {
        return [step]() -> std::function<void()> {
            step();
            return nullptr;
        };
    };

    // The worker waits, so that the read of the notified size queues behind this.
    juce::WaitableEvent queued, readMade, workerMayGoOn;
    host->pollWorker.post (work ([&] { queued.wait (10000); }));
    ASSERT_TRUE (control->setAsioBufferSize ("0", 1024).ok());
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return logger.contains ("The driver told of a change of ASIOBufferSize: it is read again"); }));

    // The read is made (it finds 1024) and its answer posted; the worker then waits again, so
    // that no later read (of the notification of the write below) comes before the check. The
    // user sets 256 before the answer is taken.
    host->pollWorker.post (work ([&] {
        readMade.signal();
        workerMayGoOn.wait (10000);
    }));
    queued.signal();
    ASSERT_TRUE (readMade.wait (10000));
    session->setASIOBufferSize (256);
    ASSERT_TRUE (zelk::test::deliverPendingMessages());

    EXPECT_EQ (session->getASIOBufferSize(), 256);
    EXPECT_EQ ((int) session->getTree()[ids.ASIOBufferSize], 256);
    workerMayGoOn.signal();
}

TEST_F (SessionTest, NewSessionWritesTheResetStateAndKeepsTheFirstFailure)
{
    plugUnit ({ { "slots", { { { "module", "QEL-A" }, { "inputs", { { { "micGain", 100 }, { "constantCurrent", 1 } } } } }, { { "module", "QEL-H" }, { "headphoneMonitor", 1 } } } },
                { "clockSource", 2 },
                { "asio", { { "preferredSize", 256 } } } });
    start ({});
    auto headphone = session->getModuleConfiguration (1);
    ASSERT_NE (dynamic_cast<HeadphoneSessionConfiguration*> (headphone.get()), nullptr);
    EXPECT_EQ ((int) headphone->getTree()[ids.HeadphoneImpedanceSelect], 2);

    session->newSession();
    EXPECT_EQ (session->status.getText(), "");
    EXPECT_TRUE (logger.contains ("Session reset"));
    EXPECT_EQ ((int) session->getTree()[ids.SampleRate], 48000);
    EXPECT_EQ (session->getASIOBufferSize(), 512);
    EXPECT_EQ ((int) headphone->getTree()[ids.HeadphoneImpedanceSelect], 1);
    EXPECT_FALSE (session->getDocument()->hasChangedSinceSaved());

    // Every microphone input gets gain 1 and no constant current, every output amp gain 255.
    const auto sets = controlSets();
    for (const auto* expected : { "a1 8b 0 01", "a1 8f 1 00", "a1 82 0 01", "a1 83 0 00", "a1 82 5 01", "a1 84 3 ff" })
        EXPECT_NE (std::find (sets.begin(), sets.end(), expected), sets.end()) << expected;

    // The first failure of the operation stays although later writes succeed.
    addFault ("AudioControlRequestSet", 0x83, 1);
    clearJournal();
    session->newSession();
    const auto failure = session->status.getText();
    EXPECT_TRUE (failure.startsWith ("Error setting CCP 1: ")) << failure;
    EXPECT_EQ (controlSets().back(), "a1 8f 1 00"); // the module is still reset after the failure
}

TEST_F (SessionTest, NewSessionAfterAFailedModuleResetStillWritesEveryInputAndOutput)
{
    plugUnit ({ { "slots", { { { "module", "QEL-A" }, { "inputs", { { { "micGain", 100 }, { "constantCurrent", 1 } } } } }, { { "module", "QEL-H" }, { "headphoneMonitor", 1 } } } } });
    start ({});
    ASSERT_EQ ((int) session->getTree().getChildWithName (ids.Inputs).getChild (0)[ids.MicGain], 100);
    addFault ("AudioControlRequestSet", 0x8F);
    clearJournal();

    session->newSession();

    // The screen and the unit agree on input 0, and the headphone failure is still shown.
    const auto input = session->getTree().getChildWithName (ids.Inputs).getChild (0);
    EXPECT_EQ ((int) input[ids.MicGain], 1);
    EXPECT_FALSE ((bool) input[ids.ConstantCurrent]);
    auto unit = host->interfaces.getSelected();
    juce::uint8 gain = 0, constantCurrent = 1;
    ASSERT_TRUE (unit->getMicGain (0, gain).wasOk());
    ASSERT_TRUE (unit->getConstantCurrent (0, constantCurrent).wasOk());
    EXPECT_EQ (gain, 1);
    EXPECT_EQ (constantCurrent, 0);

    const auto sets = controlSets();
    EXPECT_NE (std::find (sets.begin(), sets.end(), "a1 84 3 ff"), sets.end()) << "the outputs are written too";
    EXPECT_TRUE (session->status.getText().startsWith ("Error setting headphone monitor")) << session->status.getText();
}

TEST_F (SessionTest, HeadphoneSelectIsReadAndWritten)
{
    // The unit answers 0x05: any byte but 0 is position 2.
    qelsim::SimFault corrupt;
    corrupt.kind = qelsim::SimFault::Kind::corruptByte;
    corrupt.entryPoint = "AudioControlRequestGet";
    corrupt.selector = 0x8F;
    corrupt.xorMask = 0x05;
    ASSERT_TRUE (control->addFault (corrupt).ok());
    start ("qel-ah");

    auto configuration = session->getModuleConfiguration (1);
    auto* headphone = dynamic_cast<HeadphoneSessionConfiguration*> (configuration.get());
    ASSERT_NE (headphone, nullptr);
    EXPECT_EQ ((int) headphone->getTree()[ids.HeadphoneImpedanceSelect], 2);
    EXPECT_TRUE (logger.contains ("Get headphone channel select 1 select: 2"));

    struct Case
    {
        juce::ValueTree stored;
        int expectedSelect;
        std::vector<std::string> expectedSets;
    };
    const Case cases[] = {
        { juce::ValueTree (ids.HeadphoneModule, { { ids.HeadphoneImpedanceSelect, "7" } }), 2, { "a1 8f 1 01" } },
        { juce::ValueTree (ids.HeadphoneModule, { { ids.HeadphoneImpedanceSelect, "1" } }), 1, { "a1 8f 1 00" } },
        { juce::ValueTree (ids.HeadphoneModule), 1, {} },
        { juce::ValueTree(), 1, {} },
    };
    for (const auto& c : cases)
    {
        clearJournal();
        headphone->loadFromTree (c.stored);
        EXPECT_EQ ((int) headphone->getTree()[ids.HeadphoneImpedanceSelect], c.expectedSelect);
        EXPECT_EQ (controlSets(), c.expectedSets);
    }
    EXPECT_TRUE (logger.contains ("Set headphone 1 selector: 2"));

    // A failed read keeps the default 0 and reports the device layer's text.
    addFault ("AudioControlRequestGet", 0x8F);
    refreshSession();
    configuration = session->getModuleConfiguration (1);
    EXPECT_EQ ((int) configuration->getTree()[ids.HeadphoneImpedanceSelect], 0);
    EXPECT_TRUE (session->status.getText().startsWith ("Error getting headphone monitor: ")) << session->status.getText();
}
