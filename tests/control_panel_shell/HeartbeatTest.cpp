#include "Heartbeat.h"

#include "MessageLoopSupport.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <vector>

namespace
{
/** A listener that accepts a beat once `threshold` seconds have passed, recording what it saw. */
struct RateListener : ScopedHeartbeatListener
{
    RateListener (Heartbeat& hb, double thresholdSeconds) : ScopedHeartbeatListener (hb), threshold (thresholdSeconds) {}

    bool heartbeatCallback (juce::RelativeTime elapsed) override
    {
        seen.push_back (elapsed.inSeconds());
        if (onBeat)
            onBeat();
        const auto accept = elapsed.inSeconds() >= threshold;
        accepted += accept ? 1 : 0;
        return accept;
    }

    void shownChanged (bool shown) override { shownTold.push_back (shown); }

    double threshold;
    std::vector<double> seen;
    std::vector<bool> shownTold;
    int accepted = 0;
    std::function<void()> onBeat;
};

/** A listener whose beat runs an action kept outside it (which may delete it), then accepts. */
struct ActingListener : ScopedHeartbeatListener
{
    ActingListener (Heartbeat& hb, const std::function<void()>& a) : ScopedHeartbeatListener (hb), action (a) {}

    bool heartbeatCallback (juce::RelativeTime) override
    {
        action();
        return true;
    }

    const std::function<void()>& action;
};
} // namespace

TEST (HeartbeatTest, EachListenerKeepsItsOwnRateOnTheOneBeat)
{
    Heartbeat heartbeat;
    RateListener everyBeat (heartbeat, 0.0), combo (heartbeat, 0.1), lock (heartbeat, 0.25);

    // Registered before any start: the first beat meets every threshold.
    const double t0 = 1.0e6;
    for (int i = 0; i <= 10; ++i)
        heartbeat.beat (t0 + i * Heartbeat::periodMs);

    EXPECT_EQ (everyBeat.accepted, 11);
    EXPECT_EQ (combo.accepted, 1 + 5);      // at 0, 100, 200, ... 500 ms
    EXPECT_EQ (lock.accepted, 1 + 2);       // at 0, 250, 500 ms
    EXPECT_NEAR (lock.seen[1], 0.05, 1e-9); // refused beats see the time keep growing
    EXPECT_NEAR (lock.seen[4], 0.2, 1e-9);
    EXPECT_NEAR (lock.seen[5], 0.25, 1e-9);
}

TEST (HeartbeatTest, AListenerRemovedDuringABeatIsNotCalledAndTheOthersStillAre)
{
    Heartbeat heartbeat;
    std::unique_ptr<RateListener> second;
    std::unique_ptr<ActingListener> third;
    const std::function<void()> removeBoth = [&] {
        second.reset();
        third.reset();
    };
    auto first = std::make_unique<RateListener> (heartbeat, 0.0);
    second = std::make_unique<RateListener> (heartbeat, 0.0);
    third = std::make_unique<ActingListener> (heartbeat, removeBoth);

    // Called from the most recently added: the third deletes the second, then itself, and
    // accepts the beat after it is gone.
    heartbeat.beat (1.0e6);

    EXPECT_EQ (first->seen.size(), 1u);
    EXPECT_EQ (second, nullptr);
    EXPECT_EQ (third, nullptr);

    heartbeat.beat (1.0e6 + 50);
    EXPECT_EQ (first->seen.size(), 2u);
}

TEST (HeartbeatTest, StartResetsTheLastBeatOnlyWhenTheTimerWasStopped)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Heartbeat heartbeat;
    RateListener lock (heartbeat, 0.25);

    heartbeat.start();
    const auto afterStart = Heartbeat::now();
    heartbeat.beat (afterStart + 100);
    EXPECT_EQ (lock.accepted, 0); // waits its full interval after a start
    EXPECT_LT (lock.seen.back(), 0.25);

    heartbeat.start(); // running: nothing is reset
    heartbeat.beat (afterStart + 300);
    EXPECT_EQ (lock.accepted, 1);

    // The real timer beats too.
    const auto before = lock.seen.size();
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return lock.seen.size() > before + 2; }));
    heartbeat.stop();
    EXPECT_FALSE (heartbeat.isRunning());
    EXPECT_FALSE (heartbeat.isTicking());
}

// Started, the timer ticks only while someone listens; the first listener wakes it, the last
// to go (also from inside its own beat) puts it to sleep, and a stop outlasts both.
TEST (HeartbeatTest, TheTimerTicksOnlyWhileStartedWithAListener)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Heartbeat heartbeat;
    heartbeat.start();
    EXPECT_TRUE (heartbeat.isRunning());
    EXPECT_FALSE (heartbeat.isTicking());

    auto listener = std::make_unique<RateListener> (heartbeat, 0.0);
    EXPECT_TRUE (heartbeat.isTicking());
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return listener->seen.size() >= 2; }));
    EXPECT_GT (listener->seen.front(), 1.0); // a new listener's first beat meets any threshold

    listener.reset();
    std::unique_ptr<ActingListener> last;
    const std::function<void()> removeItself = [&] { last.reset(); };
    last = std::make_unique<ActingListener> (heartbeat, removeItself);
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return last == nullptr; }));
    EXPECT_FALSE (heartbeat.isTicking());
    EXPECT_TRUE (heartbeat.isRunning());

    heartbeat.stop();
    RateListener whileStopped (heartbeat, 0.0);
    EXPECT_FALSE (heartbeat.isTicking());
    heartbeat.start();
    EXPECT_TRUE (heartbeat.isTicking());
}

TEST (HeartbeatTest, HiddenItSleepsAndShownAgainItBeatsAtOnceForListenersThatWaited)
{
    juce::ScopedJuceInitialiser_GUI juce;
    Heartbeat heartbeat;
    heartbeat.start();
    RateListener meters (heartbeat, 0.0), combo (heartbeat, 0.1);
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return combo.accepted >= 2; }));

    // Nothing on the screen (minimised, in the tray): no tick at all, whatever is registered.
    heartbeat.setShown (false);
    EXPECT_FALSE (heartbeat.isTicking());
    EXPECT_TRUE (zelk::test::deliverPendingMessages());
    const auto beatsWhenHidden = meters.seen.size();
    EXPECT_FALSE (zelk::test::pumpUntil ([&] { return meters.seen.size() > beatsWhenHidden; }, std::chrono::milliseconds (400)));
    RateListener addedWhileHidden (heartbeat, 0.0);
    EXPECT_FALSE (heartbeat.isTicking());

    // Back on the screen: it beats again, and the listeners that waited take the first beat,
    // the time since their last one having kept growing.
    const auto combosBefore = combo.accepted;
    heartbeat.setShown (true);
    EXPECT_TRUE (heartbeat.isTicking());
    EXPECT_TRUE (zelk::test::pumpUntil ([&] { return combo.accepted > combosBefore; }));
    EXPECT_GE (combo.seen.back(), 0.4);

    // Every listener is told of each change, once (what a panel does only while seen follows).
    heartbeat.setShown (true);
    EXPECT_EQ (meters.shownTold, (std::vector<bool> { false, true }));
    EXPECT_EQ (addedWhileHidden.shownTold, (std::vector<bool> { true }));
}
