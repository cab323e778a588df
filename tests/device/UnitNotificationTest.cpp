/*
 * Drives a simulated unit through SimulatorTest's control channel and checks how QELXUInterface
 * delivers driver notifications to its listeners on its notification thread. Each test plugs the
 * "default" simulated unit, takes the selected unit from a QELXUInterfaces list, registers
 * listeners and triggers changes through control. The listeners write into a shared Recorder,
 * whose lock lets the test thread poll it with waitUntil while the notification thread adds to it.
 * Listeners are removed before each test ends, because they are locals destroyed before the unit
 * reference is released.
 */
#include "DeviceTestSupport.h"

#include "QELXUInterfaceWindows.h"

namespace
{
// Records the calls of several listeners in one sequence.
struct Recorder
{
    // Called from the notification thread while the test thread polls get, hence the lock.
    void add (const juce::String& event)
    {
        const std::lock_guard<std::mutex> lock (mutex);
        events.add (event);
    }

    // Returns a copy taken under the lock, so the caller can compare it after the lock is
    // released.
    juce::StringArray get() const
    {
        const std::lock_guard<std::mutex> lock (mutex);
        return events;
    }

    mutable std::mutex mutex;
    juce::StringArray events;
};

struct NamedListener : QELXUInterface::Listener
{
    NamedListener (Recorder& r, juce::String n) : recorder (r), name (std::move (n)) {}
    // Each entry carries the listener's name, so one list shows both which callback ran and for
    // which listener.
    void sampleRateChanged() override { recorder.add (name + " rate"); }
    void asioBufferSizeChanged() override { recorder.add (name + " asio"); }

    Recorder& recorder;
    juce::String name;
};
}

using zelk::test::waitUntil;

class UnitNotificationTest : public SimulatorTest
{};

TEST_F (UnitNotificationTest, BatchCallsListenersLastAddedFirstAndIgnoresOtherTypes)
{
    plug ("default");
    QELXUInterfaces list (listOptions (true));
    auto unit = list.getSelected();
    ASSERT_NE (unit, nullptr);

    Recorder recorder;
    NamedListener first (recorder, "first"), second (recorder, "second");
    unit->addListener (&first);
    unit->addListener (&second);
    // first is added a second time; the expected list has one call per listener per change with
    // second ahead of first, so the duplicate neither adds a call nor moves first to the end.
    unit->addListener (&first);

    {
        // Queued under the lock, so that the thread reads the three in one batch.
        const juce::ScopedLock sl (unit->getDriverLock());
        ASSERT_TRUE (control->notify ("0", { 1, 5, 7 }).ok());
    }

    // Four calls mean one rate round and one asio round have reached both listeners.
    ASSERT_TRUE (waitUntil ([&] { return recorder.get().size() >= 4; }));
    // Whatever else the batch caused comes before the calls of a later notification.
    ASSERT_TRUE (control->notify ("0", { 1 }).ok());
    ASSERT_TRUE (waitUntil ([&] { return recorder.get().size() >= 6; }));
    // The exact six-entry match also shows that the batch's remaining code reached no listener.
    EXPECT_EQ (recorder.get(), juce::StringArray ({ "second rate", "first rate", "second asio", "first asio",
                                                    "second rate", "first rate" }));

    // The listeners are locals destroyed before unit is released; removing them keeps the
    // notification thread from calling destroyed objects.
    unit->removeListener (&first);
    unit->removeListener (&second);
}

TEST_F (UnitNotificationTest, DriverSideChangesReachTheListeners)
{
    plug ("default");
    QELXUInterfaces list (listOptions (true));
    auto unit = list.getSelected();
    ASSERT_NE (unit, nullptr);

    Recorder recorder;
    NamedListener listener (recorder, "unit");
    unit->addListener (&listener);

    // A change made on the driver side, not through unit, must still produce the matching
    // callback.
    ASSERT_TRUE (control->setSampleRate ("0", 96000).ok());
    ASSERT_TRUE (waitUntil ([&] { return recorder.get().contains ("unit rate"); }));
    ASSERT_TRUE (control->setAsioBufferSize ("0", 128).ok());
    ASSERT_TRUE (waitUntil ([&] { return recorder.get().contains ("unit asio"); }));

    unit->removeListener (&listener);
}

TEST_F (UnitNotificationTest, ReleasingAnUnpluggedUnitEndsItsThreadAndClosesTheHandle)
{
    plug ("default");
    QELXUInterface::Ptr unit;
    {
        QELXUInterfaces list (listOptions (true));
        unit = list.getSelected();
    }
    ASSERT_NE (unit, nullptr);
    ASSERT_TRUE (control->unplug ("0").ok());

    // After the unplug, a driver call on the unit reports failure instead of a value.
    juce::uint8 gain = 0;
    EXPECT_TRUE (unit->getMicGain (0, gain).failed());

    // Clearing first makes the count cover only the release below: dropping the last reference
    // must close the device exactly once.
    clearJournal();
    unit = nullptr;
    EXPECT_EQ (readJournal ("CloseDevice").size(), 1u);
}

TEST_F (UnitNotificationTest, ReleasingAUnitWhileHoldingTheDriverLockDoesNotDeadlock)
{
    plug ("default");
    QELXUInterfaces list (listOptions (true));
    auto unit = list.getSelected();
    ASSERT_NE (unit, nullptr);

    Recorder recorder;
    NamedListener listener (recorder, "unit");
    unit->addListener (&listener);

    // The notification thread is woken while the lock is held here; the unit is released
    // from the list and from this test with the lock still held.
    const juce::ScopedLock sl (list.getDriverLock());
    // Starts at -1; the wait keeps reading until the count for threads named QELXUInterface is
    // zero or more, and that value becomes the baseline.
    long switches = -1;
    EXPECT_TRUE (waitUntil ([&] { return (switches = voluntarySwitchesOf ("QELXUInterface")) >= 0; }));
    EXPECT_TRUE (control->notify ("0", { 1 }).ok());
    // More than ten further switches after the wake-up show the notification thread running
    // against the held lock before the release starts.
    EXPECT_TRUE (waitUntil ([&] { return voluntarySwitchesOf ("QELXUInterface") > switches + 10; }));
    unit->removeListener (&listener);
    list.clear();
    // Reaching this line is the test: releasing the unit with the lock still held must return.
    unit = nullptr;
    SUCCEED();
}
