/*
 * Checks that the session tree mirrors the simulated unit: its shape for each module layout, the
 * values read from the unit and logged, a rebuild set off by an inter-app broadcast that writes
 * nothing back, and the stale tree kept after an unplug. Each test plugs a unit, builds host and
 * session with start, then inspects the tree or counts change notices through a ChangeCounter. The
 * request journal is cleared just before the step whose writes are checked. describe flattens a
 * tree into one string, so each layout case is a single equality.
 */
#include "SessionTestSupport.h"

#include "BluetoothSessionConfiguration.h"
#include "InterAppBroadcastRelay.h"
#include "InterAppBroadcastSender.h"

namespace
{
// The shape of a session tree: model, one letter per input ("m" microphone input with gain and
// constant current, "-" none), the number of outputs and the module subtrees' types.
std::string describe (const juce::ValueTree& tree)
{
    const auto& ids = Identifiers::get();
    juce::String inputs, modules;

    // An input is "m" only when it has both MicGain and ConstantCurrent; lacking either gives "-".
    // QEL-AH's six microphone inputs and two others give "mmmmmm--".
    for (const auto& input : tree.getChildWithName (ids.Inputs))
        inputs << (input.hasProperty (ids.MicGain) && input.hasProperty (ids.ConstantCurrent) ? "m" : "-");

    // The comma is added only once something has been written, so the list never starts with one.
    for (const auto& module : tree.getChildWithName (ids.Modules))
        modules << (modules.isEmpty() ? "" : ",") << module.getType().toString();

    // The three parts are joined by single spaces, e.g. "QEL-A1 mmmm 2 Module,Module".
    return (tree[ids.QELModel].toString() + " " + inputs + " "
            + juce::String (tree.getChildWithName (ids.Outputs).getNumChildren()) + " " + modules)
        .toStdString();
}

// Counts every change broadcast heard; tests wait for it to pass zero and then check its exact
// value.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};
}

TEST_F (SessionTest, TreeFollowsTheModuleLayout)
{
    const nlohmann::json qelB = { { "module", "QEL-B" }, { "reported", 10 }, { "registers", { { "0", "0x00B3" } } } };

    struct Case
    {
        nlohmann::json slots;
        std::string expected;
    };

    const Case cases[] = {
        { { { { "module", "QEL-A" } }, { { "module", "empty" } } }, "QEL-A1 mmmm 2 Module,Module" },
        { { { { "module", "QEL-A" } }, { { "module", "QEL-H" } } }, "QEL-AH mmmmmm-- 4 Module,HeadphoneModule" },
        { { { { "module", "empty" } }, { { "module", "QEL-M" } } }, "QEL-B1 ---------- 10 Module,Module" },
        // Type code 5 (the first QEL-T) has no configuration.
        { { { { "module", "QEL-T" }, { "reported", 5 } }, { { "module", "QEL-T" }, { "reported", 5 } } },
          "QEL-T2 -------------------- 20 Module,Module" },
        { { { { "module", "QEL-A" } }, qelB }, "QEL-AB mmmm-- 4 Module,BluetoothModule" },
    };

    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.expected);
        // The session goes before the host it was built on; the simulator is then reset and unit
        // "0" unplugged, so only this case's unit is present.
        session.reset();
        host.reset();
        ASSERT_TRUE (control->reset().ok());
        ASSERT_TRUE (control->unplug ("0").ok());
        plugUnit ({ { "slots", c.slots } });
        // No scenario name is given, so the session reads the unit just plugged.
        start ({});

        EXPECT_EQ (describe (session->getTree()), c.expected);
        // An empty status text means the read raised no error.
        EXPECT_EQ (session->status.getText(), "");
        ASSERT_NE (session->getDocument(), nullptr);
    }

    // The last unit: the root's values, and the Bluetooth module's fixed radios.
    const auto tree = session->getTree();
    // These come from the last case, QEL-AB.
    EXPECT_EQ ((int) tree[ids.SampleRate], 48000);
    EXPECT_EQ ((int) tree[ids.ASIOBufferSize], 512);
    EXPECT_TRUE ((bool) tree[ids.WASAPIEnabled]);
    EXPECT_EQ ((int) tree[ids.ClockSource], 1);

    // Child 1 is the outer slot's Bluetooth module.
    const auto radios = tree.getChildWithName (ids.Modules).getChild (1).getChildWithName (ids.BluetoothRadios);
    ASSERT_EQ (radios.getNumChildren(), 2);
    EXPECT_EQ (radios.getChild (0)[ids.Name].toString(), "BT-1");
    EXPECT_EQ (radios.getChild (1)[ids.BluetoothAddress].toString(), "aa-bb-cc-dd-ee-ff");

    auto bluetooth = session->getBluetoothSessionConfiguration (1);
    ASSERT_NE (bluetooth, nullptr);
    // Its version is read off the message thread, with the module reads.
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! bluetooth->isReadingTree(); }));
    // The text is the low byte of register 0 (0x00B3) in hex; a version above 0xB3 counts as
    // newer, so 0xB4 is out of date.
    EXPECT_EQ (bluetooth->getFirmwareVersionText(), "b3");
    EXPECT_FALSE (bluetooth->isFirmwareOutOfDate (0xB3));
    EXPECT_TRUE (bluetooth->isFirmwareOutOfDate (0xB4));
    // Only slot 1 holds the Bluetooth module: slot 0 is QEL-A and slot 2 does not exist.
    EXPECT_EQ (session->getBluetoothSessionConfiguration (0), nullptr);
    EXPECT_EQ (session->getBluetoothSessionConfiguration (2), nullptr);
}

TEST_F (SessionTest, ReadsTheUnitsValuesAndLogsEachInput)
{
    // Only the first input gets gain 100 and constant current; the others keep gain 1, as the
    // channel 3 log line shows.
    plugUnit ({ { "slots", { { { "module", "QEL-A" }, { "inputs", { { { "micGain", 100 }, { "constantCurrent", 1 } } } } }, { { "module", "empty" } } } },
                { "clockSource", 2 } });
    start ({});

    const auto input = session->getInputTree ({ 0, 0, 0 });
    EXPECT_EQ ((int) input[ids.MicGain], 100);
    EXPECT_TRUE ((bool) input[ids.ConstantCurrent]);
    EXPECT_EQ ((int) session->getTree()[ids.ClockSource], 2);
    EXPECT_TRUE (logger.contains ("Get channel 0 constant current: 1"));
    EXPECT_TRUE (logger.contains ("Get channel 0 mic gain: 100"));
    EXPECT_TRUE (logger.contains ("Get channel 3 mic gain: 1"));
}

TEST_F (SessionTest, ABroadcastRebuildsTheTreeWithoutWritingToTheUnit)
{
    start ("qel-ah");
    InterAppBroadcastRelay relay;
    ASSERT_TRUE (relay.start().wasOk());
    ChangeCounter changes;
    session->addChangeListener (&changes);

    // Another program changes a gain; the session hears of it only through the broadcast.
    ASSERT_TRUE (host->interfaces.getSelected()->setMicGain (1, 100).wasOk());
    // Cleared after the direct gain write, so only requests made by the rebuild would show.
    clearJournal();

    const InterAppBroadcastSender sender;
    for (auto* text : { "Zelk QEL control change ", "zelk qel control change", "Zelk QEL control change" })
        ASSERT_TRUE (sender.sendTo (relay.getSocketPath(), text));

    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return changes.count > 0; }));
    // A further 50 ms with a never-true condition lets any extra notice arrive before the count is
    // checked.
    zelk::test::pumpUntil ([] { return false; }, std::chrono::milliseconds (50));

    EXPECT_EQ (changes.count, 1); // the texts that differ by a blank or by case are ignored
    EXPECT_EQ ((int) session->getInputTree ({ 0, 1, 1 })[ids.MicGain], 100);
    EXPECT_TRUE (controlSets().empty());
    EXPECT_EQ (countCalls ("SetASIOBufferPreferredSize"), 0);
    EXPECT_EQ (countCalls ("SetSoundDeviceProfile"), 0);
    session->removeChangeListener (&changes);
}

TEST_F (SessionTest, UnpluggingKeepsTheStaleTree)
{
    // Hot-plug watching is on, which is what carries the unplug to the session.
    start ("qel-ah", true);
    ChangeCounter changes;
    session->addChangeListener (&changes);
    // A deep copy, so the comparison is against the tree as it stood, not a live view of it.
    const auto before = session->getTree().createCopy();

    ASSERT_TRUE (control->unplug ("0").ok());
    // Waits for both the session's change notice and the interface list going empty.
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return changes.count > 0 && host->interfaces.getNumInterfaces() == 0; }));

    EXPECT_FALSE (session->isConnected());
    EXPECT_TRUE (session->getTree().isEquivalentTo (before));
    EXPECT_NE (session->getDocument(), nullptr);
    // With no unit, the sample rate reads 0 even though the kept tree still holds the old rate.
    EXPECT_EQ (session->getSampleRate(), 0);
    session->removeChangeListener (&changes);
}
