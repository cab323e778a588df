// The framework's timer thread, which sleeps until its first timer is due: a timer started, or
// started again, while it sleeps still runs its whole interval before it fires.
#include "MessageLoopSupport.h"

#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

namespace
{
/** Notes when it first fires, in milliseconds of the high-resolution counter, and stops. */
class FiringTimeTimer : public juce::Timer
{
public:
    ~FiringTimeTimer() override { stopTimer(); }
    void timerCallback() override
    {
        if (firedAt == 0.0)
            firedAt = juce::Time::getMillisecondCounterHiRes();
        stopTimer();
    }
    double firedAt = 0.0;
};
} // namespace

TEST (FrameworkTimerTest, ATimerStartedWhileTheThreadSleepsRunsItsWholeInterval)
{
    juce::ScopedJuceInitialiser_GUI framework;
    constexpr int interval = 400;

    for (const bool restarted : { false, true })
    {
        SCOPED_TRACE (restarted ? "restarted with a shorter interval" : "started");
        // Only a distant timer: the thread sleeps towards it.
        FiringTimeTimer distant, timer;
        distant.startTimer (60000);
        if (restarted)
            timer.startTimer (50000);
        // The sleep goes on for a second (the message loop runs meanwhile).
        const auto sleeping = juce::Time::getMillisecondCounterHiRes();
        zelk::test::pumpUntil ([&] { return juce::Time::getMillisecondCounterHiRes() - sleeping >= 1000.0; });

        const auto started = juce::Time::getMillisecondCounterHiRes();
        timer.startTimer (interval);
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return timer.firedAt != 0.0; }));
        // The counters count whole milliseconds: one may be lost at each end.
        EXPECT_GE (timer.firedAt - started, interval - 2.0);
    }
}
