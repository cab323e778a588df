/*
 * Drives QELXUInterfaces against a simulated driver to check enumeration, selection, hot-plug
 * following and locking. Each test plugs simulated units through the SimulatorTest fixture (plug,
 * plugRevisions, control) and builds a list from listOptions. It then checks the list's state
 * together with the logger's lines and the journal of driver entry points. Tests that count change
 * notifications create a MessageLoop before the list, attach a ChangeCounter, and deliver or pump
 * pending messages before reading the count. In the tests shown, listOptions(true) gives a list
 * that watches hot-plug and listOptions(false) one that does not.
 */
#include "DeviceTestSupport.h"
#include "MessageLoopSupport.h"

using zelk::test::deliverPendingMessages;
using zelk::test::pumpUntil;

namespace
{
// Counts change broadcasts; tests reset count after draining startup messages so that only the
// changes caused later are counted.
struct ChangeCounter : juce::ChangeListener
{
    void changeListenerCallback (juce::ChangeBroadcaster*) override { ++count; }
    int count = 0;
};

// Creates the MessageManager for the enclosing scope and deletes it on exit; declared before the
// list, it is destroyed after the list, so queued broadcasts always have a manager.
struct MessageLoop
{
    MessageLoop() { juce::MessageManager::getInstance(); }
    ~MessageLoop() { juce::MessageManager::deleteInstance(); }
};
}

class DeviceListTest : public SimulatorTest
{};

TEST_F (DeviceListTest, WithoutDriverTheListIsEmptyAndNotWatching)
{
    // An empty search path leaves the driver library unfound, so enumeration fails, the logged
    // driver version is empty, and the list holds nothing and selects nothing.
    QELXUInterfaces::Options options;
    options.searchPath = {};
    QELXUInterfaces list (options);

    EXPECT_EQ (logger.joined(), juce::StringArray ({ "QELXUInterfaces startup",
                                                     "zelkqelapi_x64.so not found",
                                                     "Failed to enumerate devices: Code ee000001",
                                                     "TUSBAudio driver version \r\n" })
                                    .joinIntoString ("|")
                                    .toStdString());
    EXPECT_FALSE (list.isWatchingHotPlug());
    EXPECT_EQ (list.getSelected(), nullptr);
    EXPECT_EQ (list.getSelectedIndex(), -1);
    EXPECT_EQ (list.getNumInterfaces(), 0);
}

TEST_F (DeviceListTest, WithoutEnumerationNoUnitIsListed)
{
    auto options = listOptions (true);
    // This simulator variant cannot enumerate, so a unit is plugged yet none is listed, while the
    // driver version is still logged.
    options.searchPath.ownFolder = getBinFolder().getChildFile ("sim-variants/no-EnumerateDevices");
    plug ("default");

    QELXUInterfaces list (options);

    EXPECT_TRUE (logger.getLines()[1].startsWith ("Failed to enumerate devices: ")) << logger.joined();
    EXPECT_TRUE (logger.contains ("TUSBAudio driver version \r\n"));
    EXPECT_EQ (list.getNumInterfaces(), 0);
}

TEST_F (DeviceListTest, ListsUnitsInDriverOrderAndSelects)
{
    MessageLoop loop;
    plug ("two-units");
    clearJournal();
    QELXUInterfaces list (listOptions());
    ChangeCounter changes;
    list.addChangeListener (&changes);
    // Startup messages are drained and the count reset, so the later checks count only the changes
    // made by select.
    EXPECT_TRUE (deliverPendingMessages());
    changes.count = 0;
    // The selection asks the driver for the unit's instance id once, for the list and its log line.
    EXPECT_EQ (readJournal ("GetDeviceInstanceIdString").size(), 1u);

    ASSERT_EQ (list.getNumInterfaces(), 2);
    EXPECT_EQ (list.getSelectedIndex(), 0);
    EXPECT_EQ (list.getInterface (0)->getDeviceIndex(), 0);
    EXPECT_EQ (list.getInterface (1)->getDeviceIndex(), 1);
    EXPECT_EQ (list.getInterface (-1), nullptr);
    EXPECT_EQ (list.getInterface (2), nullptr);
    EXPECT_TRUE (logger.contains ("TUSBAudio driver version 5.7.0\r\n"));

    logger.clear();
    // Repeating select(1) and selecting the out-of-range indices -1 and 2 must add nothing more:
    // one log pair, one change broadcast and one further instance-id query.
    list.select (1);
    list.select (1);
    list.select (-1);
    list.select (2);
    EXPECT_TRUE (deliverPendingMessages());

    EXPECT_EQ (list.getSelectedIndex(), 1);
    EXPECT_EQ (list.getSelected(), list.getInterface (1));
    EXPECT_EQ (logger.joined(), juce::StringArray ({ "Selected QEL QEL-AH  USB\\VID_2B5A&PID_0100\\QEL000012",
                                                     "QEL firmware version 4837" })
                                    .joinIntoString ("|")
                                    .toStdString());
    EXPECT_EQ (changes.count, 1);
    EXPECT_EQ (readJournal ("GetDeviceInstanceIdString").size(), 2u);

    // The count stays at 1 afterwards, so clear empties the list without broadcasting a change.
    list.clear();
    EXPECT_TRUE (deliverPendingMessages());
    EXPECT_EQ (list.getNumInterfaces(), 0);
    EXPECT_EQ (list.getSelected(), nullptr);
    EXPECT_EQ (changes.count, 1);
    list.removeChangeListener (&changes);
}

TEST_F (DeviceListTest, SkipsUnitsThatFailToOpenOrRunInAnotherMode)
{
    // Three units; the first OpenDeviceByIndex call and the first GetDeviceUsbMode call fail, so
    // device 0 is never opened, device 1 is opened and then closed, and only device 2 is listed.
    plugRevisions ({ 0x4830, 0x4830, 0x4830 });
    qelsim::SimFault openFault;
    openFault.entryPoint = "OpenDeviceByIndex";
    openFault.onCall = 1;
    ASSERT_TRUE (control->addFault (openFault).ok());
    qelsim::SimFault modeFault;
    modeFault.entryPoint = "GetDeviceUsbMode";
    modeFault.onCall = 1;
    ASSERT_TRUE (control->addFault (modeFault).ok());

    QELXUInterfaces list (listOptions());

    ASSERT_EQ (list.getNumInterfaces(), 1);
    EXPECT_EQ (list.getInterface (0)->getDeviceIndex(), 2);
    EXPECT_TRUE (logger.contains ("Failed to open device 0:Injected fault"));
    EXPECT_TRUE (logger.contains ("Failed GetDeviceUsbMode for device 1:Injected fault"));
    EXPECT_EQ (readJournal ("CloseDevice").size(), 1u);
}

TEST_F (DeviceListTest, UnitInAnotherUsbModeIsClosedAndNeverListed)
{
    // The unit reports a USB mode other than the default one; it is opened, closed exactly once,
    // and never listed or selected.
    plugRevisions ({ 0x4830 }, { { "usbMode", 1 } });
    QELXUInterfaces list (listOptions());

    EXPECT_EQ (list.getNumInterfaces(), 0);
    EXPECT_EQ (list.getSelectedIndex(), -1);
    EXPECT_EQ (readJournal ("CloseDevice").size(), 1u);
}

TEST_F (DeviceListTest, LibraryBuildStartsNoThreadAndRegistersNothing)
{
    plug ("default");
    {
        QELXUInterfaces list (listOptions (false));
        EXPECT_FALSE (list.isWatchingHotPlug());
        EXPECT_EQ (list.getNumInterfaces(), 1);
    }

    // No notification was registered, and the single CloseDevice shows the unit was closed when
    // the list went out of scope.
    EXPECT_TRUE (readJournal ("RegisterPnpNotification").empty());
    EXPECT_TRUE (readJournal ("RegisterDeviceNotification").empty());
    EXPECT_EQ (readJournal ("CloseDevice").size(), 1u);
}

TEST_F (DeviceListTest, UnitOutlivesItsList)
{
    plug ("default");
    // The unit pointer keeps the device open after its list is gone; CloseDevice appears only once
    // the last pointer is dropped.
    QELXUInterface::Ptr unit;
    {
        QELXUInterfaces list (listOptions (true));
        unit = list.getSelected();
        ASSERT_NE (unit, nullptr);
    }

    juce::uint8 gain = 0;
    EXPECT_TRUE (unit->getMicGain (0, gain).wasOk());
    EXPECT_TRUE (readJournal ("CloseDevice").empty());

    unit = nullptr;
    EXPECT_EQ (readJournal ("CloseDevice").size(), 1u);
}

TEST_F (DeviceListTest, FollowsUnplugAndPlugFromAnotherProcess)
{
    MessageLoop loop;
    plug ("default");
    QELXUInterfaces list (listOptions (true));
    ChangeCounter changes;
    list.addChangeListener (&changes);
    ASSERT_TRUE (list.isWatchingHotPlug());
    ASSERT_EQ (list.getNumInterfaces(), 1);

    // Runs the qelsim executable as a separate process, waits up to 10 seconds and requires exit
    // code 0, so the list learns of the change only through its hot-plug watching.
    auto runQelsim = [] (const juce::StringArray& arguments) {
        juce::ChildProcess child;
        juce::StringArray command { getBinFolder().getChildFile ("qelsim").getFullPathName() };
        command.addArray (arguments);
        ASSERT_TRUE (child.start (command));
        child.waitForProcessToFinish (10000);
        ASSERT_EQ (child.getExitCode(), 0u) << child.readAllProcessOutput();
    };

    runQelsim ({ "unplug", "0" });
    // pumpUntil keeps delivering messages until the unit is gone and at least one change has been
    // broadcast.
    EXPECT_TRUE (pumpUntil ([&] { return list.getNumInterfaces() == 0 && changes.count > 0; }));
    EXPECT_EQ (list.getSelected(), nullptr);

    changes.count = 0;
    runQelsim ({ "plug", "two-units" });
    EXPECT_TRUE (pumpUntil ([&] { return list.getNumInterfaces() == 2 && changes.count > 0; }));
    EXPECT_EQ (list.getSelectedIndex(), 0);
    list.removeChangeListener (&changes);
}

TEST_F (DeviceListTest, DestroyedWhileItsRescanWaitsForTheLock)
{
    plug ("two-units");
    auto list = std::make_unique<QELXUInterfaces> (listOptions (true));
    ASSERT_EQ (list->getNumInterfaces(), 2);

    // The removal wakes the hot-plug thread, which then waits for the lock held here.
    auto lock = list->getSharedDriverLock();
    // The lock is held from here through list.reset(), so the rescan started by the unplug cannot
    // take it.
    const juce::ScopedLock sl (*lock);
    long switches = -1;
    // switches records the hot-plug thread's count before the unplug; a rise of more than ten
    // afterwards is taken to mean the thread is running and waiting, and the list is destroyed
    // while it waits.
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return (switches = voluntarySwitchesOf ("QELXUInterfaces")) >= 0; }));
    ASSERT_TRUE (control->unplug ("1").ok());
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return voluntarySwitchesOf ("QELXUInterfaces") > switches + 10; }));
    list.reset();
    SUCCEED();
}

// Also counts the units that arrive (the control panel opens its window for each) and keeps the
// ids of those listed.
TEST_F (DeviceListTest, ARescanKeepsTheSelectedUnitWhileItIsConnected)
{
    MessageLoop loop;
    plug ("two-units");
    QELXUInterfaces list (listOptions (true));
    ChangeCounter changes;
    list.addChangeListener (&changes);
    ASSERT_EQ (list.getNumInterfaces(), 2);
    // The units found at startup count as arrivals, so two units give 2.
    EXPECT_EQ (list.getArrivalCount(), 2);
    list.select (1);
    const auto chosen = list.getSelected()->getDeviceInstanceId();
    ASSERT_TRUE (chosen.endsWith ("QEL000012"));
    EXPECT_TRUE (deliverPendingMessages());

    // Another unit arrives: the list grows, the selection stays.
    changes.count = 0;
    ASSERT_TRUE (control->plug ("qel-tb").ok());
    EXPECT_TRUE (pumpUntil ([&] { return list.getNumInterfaces() == 3 && changes.count > 0; }));
    ASSERT_NE (list.getSelected(), nullptr);
    EXPECT_EQ (list.getSelected()->getDeviceInstanceId(), chosen);
    EXPECT_EQ (list.getArrivalCount(), 3);

    // The selected unit goes: the first listed takes over; nothing arrived.
    changes.count = 0;
    // The simulator unplugs by device index, passed as a decimal string.
    const auto index = juce::String (list.getSelected()->getDeviceIndex()).toStdString();
    ASSERT_TRUE (control->unplug (index).ok());
    EXPECT_TRUE (pumpUntil ([&] { return list.getNumInterfaces() == 2 && changes.count > 0; }));
    // The selection falls back to index 0, and the arrival count stays at 3 because a removal is
    // not an arrival.
    EXPECT_EQ (list.getSelectedIndex(), 0);
    EXPECT_EQ (list.getArrivalCount(), 3);
    const auto listed = list.getListedInstanceIds();
    EXPECT_EQ (listed.size(), 2);
    EXPECT_FALSE (listed.contains (chosen));
    EXPECT_TRUE (listed.contains (list.getSelected()->getDeviceInstanceId()));

    // Plugged in again beside the others: it arrives again.
    changes.count = 0;
    // Plugging two-units again brings the removed unit back beside the others; the checks use
    // lower bounds on the list size and the arrival count.
    ASSERT_TRUE (control->plug ("two-units").ok());
    EXPECT_TRUE (pumpUntil ([&] { return list.getNumInterfaces() >= 3 && changes.count > 0; }));
    EXPECT_TRUE (list.getListedInstanceIds().contains (chosen));
    EXPECT_GE (list.getArrivalCount(), 4);
    list.removeChangeListener (&changes);
}

// What the list and a unit know without asking the unit is had at once while another thread's
// request holds the driver lock: the window asks for it at every rebuild.
TEST_F (DeviceListTest, WhatIsKnownWithoutARequestIsHadWithoutWaitingForARequestOfAnotherThread)
{
    plug ("default");
    QELXUInterfaces list (listOptions());
    const auto selected = list.getSelected();
    ASSERT_NE (selected, nullptr);
    const auto id = selected->getDeviceInstanceId();
    ASSERT_TRUE (id.isNotEmpty());

    // Another thread holds the driver lock as a request to a slow unit does, until let go.
    juce::WaitableEvent held, letGo;
    std::thread request ([&] {
        const juce::ScopedLock sl (list.getDriverLock());
        held.signal();
        letGo.wait (60000);
    });
    ASSERT_TRUE (held.wait (10000));

    struct NoListener : QELXUInterface::Listener
    {
        void sampleRateChanged() override {}
        void asioBufferSizeChanged() override {}
    } listener;
    // Each ask has to answer within 10 seconds while the other thread holds the driver lock.
    const std::pair<const char*, std::function<bool()>> asks[] = {
        { "the selected unit", [&] { return list.getSelected() == selected; } },
        { "the number of units and a unit", [&] { return list.getNumInterfaces() == 1 && list.getInterface (0) == selected; } },
        { "the selected index", [&] { return list.getSelectedIndex() == 0; } },
        { "a selection of the unit selected", [&] { list.select (0); return list.getSelected() == selected; } },
        { "the driver version", [&] { return list.getDriverVersion().isNotEmpty(); } },
        { "the unit's id, name and module kinds", [&] { return selected->getDeviceInstanceId() == id && selected->getCustomName().isEmpty() && selected->getOpenedModuleTypes().size() == 2; } },
        { "a listener added and removed", [&] { selected->addListener (&listener); selected->removeListener (&listener); return true; } },
    };
    for (const auto& [what, ask] : asks)
    {
        // Each ask runs on its own thread, so one that blocks on the lock shows up as a timeout
        // instead of hanging the test.
        auto answer = std::async (std::launch::async, ask);
        const bool answered = answer.wait_for (std::chrono::seconds (10)) == std::future_status::ready;
        EXPECT_TRUE (answered) << what << " waited for the driver lock";
        if (! answered)
        {
            letGo.signal(); // the ask ends once the lock is free
            answer.wait();
            // Once the lock is released, the remaining asks would show nothing, so the loop stops.
            break;
        }
        EXPECT_TRUE (answer.get()) << what;
    }
    // The holder is released and joined before the list goes out of scope, because its lambda
    // refers to the list.
    letGo.signal();
    request.join();
}

// The unit chosen is the same unit when it is plugged back: selected again, unless the user chose
// a unit meanwhile (also the one selected in its place, as the tray menu lets them).
TEST_F (DeviceListTest, TheUnitChosenIsSelectedAgainWhenPluggedBackUnlessAnotherWasChosenMeanwhile)
{
    MessageLoop loop;
    plugRevisions ({ 0x4830, 0x4830, 0x4830 });
    // unit2.json holds only the scenario's second unit, so that unit alone can be plugged back in
    // each round.
    const auto scenario = nlohmann::json::parse (stateFolder.getChildFile ("scenario.json").loadFileAsString().toStdString());
    const auto unitTwo = stateFolder.getChildFile ("unit2.json");
    ASSERT_TRUE (unitTwo.replaceWithText (nlohmann::json { { "name", "unit 2" }, { "units", { scenario["units"][1] } } }.dump (2)));
    QELXUInterfaces list (listOptions (true));
    ChangeCounter changes;
    list.addChangeListener (&changes);
    ASSERT_EQ (list.getNumInterfaces(), 3);

    // Returns the index of the unit whose instance id ends with serial, or -1 if none does.
    auto indexOf = [&] (const juce::String& serial) {
        for (int i = 0; i < list.getNumInterfaces(); ++i)
            if (list.getInterface (i)->getDeviceInstanceId().endsWith (serial))
                return i;
        return -1;
    };
    // The serial is the part of the instance id after the last backslash; it is empty when nothing
    // is selected.
    auto selectedSerial = [&] {
        const auto unit = list.getSelected();
        return unit == nullptr ? juce::String() : unit->getDeviceInstanceId().fromLastOccurrenceOf ("\\", false, false);
    };

    const struct
    {
        const char* what;
        const char* chosenMeanwhile;
        const char* selectedOnReturn;
    } cases[] = {
        { "nothing chosen meanwhile", nullptr, "TEST2" },
        { "the unit selected in its place chosen", "TEST1", "TEST1" },
        { "a third unit chosen", "TEST3", "TEST3" },
    };
    for (const auto& c : cases)
    {
        SCOPED_TRACE (c.what);
        // Each case first selects TEST2 again, so each case starts from the same state.
        list.select (indexOf ("TEST2"));
        ASSERT_EQ (selectedSerial(), "TEST2");

        ASSERT_TRUE (control->unplug ("TEST2").ok());
        // When the selected unit goes, the selection falls to TEST1, the unit that takes its
        // place.
        ASSERT_TRUE (pumpUntil ([&] { return list.getNumInterfaces() == 2 && selectedSerial() == "TEST1"; }));
        // A null chosenMeanwhile leaves that fallback selection as it stands.
        if (c.chosenMeanwhile != nullptr)
            list.select (indexOf (c.chosenMeanwhile));
        EXPECT_TRUE (deliverPendingMessages());

        changes.count = 0;
        logger.clear();
        plug (unitTwo.getFullPathName().toStdString());
        ASSERT_TRUE (pumpUntil ([&] { return list.getNumInterfaces() == 3 && changes.count > 0; }));
        EXPECT_EQ (selectedSerial(), c.selectedOnReturn);
        const auto logged = logger.getLines().joinIntoString ("|");
        // The Selected line and TEST2's firmware line are logged exactly when TEST2 is selected
        // again on its return.
        EXPECT_EQ (logged.contains ("Selected QEL ") && logged.contains ("TEST2|QEL firmware version 4830"),
                   juce::String (c.selectedOnReturn) == "TEST2")
            << logged;
    }
    list.removeChangeListener (&changes);
}
