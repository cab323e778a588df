/*
 * Tests for threaded tasks: whether cancelled before start, while running or after the work has
 * ended, a task reports its completion exactly once, and a task destroyed while running reports
 * nothing. Background tasks write their progress and a "Running" flag into a slot of the task
 * tree. These tests check that progress keeps values above 1, reaches the tree before the
 * completion, and that "Running" stays set while any started task of the slot exists.
 */
#include "FakeTaskPresenter.h"
#include "ModelTestFixture.h"
#include "TaskQueue.h"
#include "TaskTestSupport.h"

using ThreadedTaskTest = ModelTestFixture;

// Cancelling a task that was never started completes it at once with an ok result, and it never
// runs its work afterwards.
TEST_F (ThreadedTaskTest, CancelBeforeStartCompletesOnceAtOnceWithOk)
{
    CompletionLog log;
    juce::ReferenceCountedObjectPtr<HeldTask> task (new HeldTask ("never started", log.callback()));

    task->cancel();
    ASSERT_EQ (log.outcomes.size(), 1u);
    EXPECT_TRUE (log.outcomes[0].wasOk());

    task->start(); // a completed task never runs its work
    task->cancel();
    pumpBriefly();
    EXPECT_FALSE (task->entered);
    EXPECT_EQ (log.outcomes.size(), 1u);
}

TEST_F (ThreadedTaskTest, CancelWhileRunningReturnsAtOnceAndTheCompletionFollowsOnce)
{
    CompletionLog log;
    juce::ReferenceCountedObjectPtr<HeldTask> task (new HeldTask ("running", log.callback()));
    // The completion carries the task's own result, so the error message "stopped" is checked once
    // the completion has arrived.
    task->result = juce::Result::fail ("stopped");
    task->start();
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return task->entered.load(); }));

    // Cancel must not wait for the worker's whole run, so anything near a second counts as
    // blocking.
    const auto before = juce::Time::getMillisecondCounterHiRes();
    task->cancel();
    EXPECT_LT (juce::Time::getMillisecondCounterHiRes() - before, 1000.0);
    EXPECT_TRUE (log.outcomes.empty()); // it arrives through the posted call

    ASSERT_TRUE (pumpUntil ([&] { return ! log.outcomes.empty(); }));
    EXPECT_TRUE (task->stoppedEarly);
    EXPECT_EQ (log.outcomes[0].getErrorMessage(), "stopped");

    task->cancel();
    pumpBriefly();
    EXPECT_EQ (log.outcomes.size(), 1u);
}

TEST_F (ThreadedTaskTest, CancelAfterTheWorkEndedCompletesOnceNotTwice)
{
    CompletionLog log;
    juce::ReferenceCountedObjectPtr<HeldTask> task (new HeldTask ("ended", log.callback()));
    task->start();
    // Releasing the held work lets it end on its own, so the completion is posted but not yet
    // delivered when cancel comes.
    task->release();
    // The work has ended and posted its completion, which has not run yet.
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return ! task->isThreadRunning(); }));

    // Cancel delivers the completion at once, and the call already posted must then add nothing,
    // which the count after pumping checks.
    task->cancel();
    EXPECT_EQ (log.outcomes.size(), 1u);
    pumpBriefly();
    EXPECT_EQ (log.outcomes.size(), 1u);
    EXPECT_FALSE (task->stoppedEarly);
}

// Leaving the scope drops the last reference while the work is held, so destruction stops and
// joins the thread and discards the completion.
TEST_F (ThreadedTaskTest, DestroyingARunningTaskStopsAndJoinsItsThreadAndDropsTheCompletion)
{
    CompletionLog log;
    {
        juce::ReferenceCountedObjectPtr<HeldTask> task (new HeldTask ("destroyed", log.callback()));
        task->start();
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return task->entered.load(); }));
    }
    pumpBriefly();
    EXPECT_TRUE (log.outcomes.empty());
}

TEST_F (ThreadedTaskTest, BackgroundProgressIsStoredUnclampedAndArrivesBeforeTheCompletion)
{
    auto tree = TaskQueue::createTree();
    auto slot = tree.getChild (1);
    std::vector<double> seenAtCompletion;
    juce::ReferenceCountedObjectPtr<HeldBackgroundTask> task (new HeldBackgroundTask (
        "progress", slot, [&] (juce::Result) { seenAtCompletion.push_back (slot["Progress"]); }));

    EXPECT_FALSE ((bool) slot["Running"]); // not while it waits to be started

    // A listener that comes while the work reports (as the status bar's progress bar may) sees
    // every step; the work's thread leaves the tree alone, which the listener's list belongs to.
    struct ProgressLog : juce::ValueTree::Listener
    {
        void valueTreePropertyChanged (juce::ValueTree& changed, const juce::Identifier& property) override
        {
            if (property == ThreadedBackgroundTask::progressProperty())
                steps.push_back (changed[property]);
        }
        std::vector<double> steps;
    } progressLog;

    // The step of 1.7 lies above 1 and is stored as it is, without clamping.
    task->progressSteps = { 0.25, 1.7 };
    task->start();
    EXPECT_EQ ((double) slot["Progress"], 0.0);
    EXPECT_TRUE ((bool) slot["Running"]); // from its start
    // The listener joins only after the start, yet sees both steps, because they reach the tree on
    // the message thread.
    slot.addListener (&progressLog);
    task->release();
    ASSERT_TRUE (pumpUntil ([&] { return ! seenAtCompletion.empty(); }));
    // The completion sees the last step, 1.7, so progress is applied before the completion runs.
    EXPECT_EQ (seenAtCompletion[0], 1.7);
    EXPECT_EQ (progressLog.steps, (std::vector<double> { 0.25, 1.7 }));
    slot.removeListener (&progressLog);

    // Dropping the last reference to the started task clears "Running".
    task = nullptr;
    EXPECT_FALSE ((bool) slot["Running"]);
}

TEST_F (ThreadedTaskTest, RunningStaysTrueWhileAnyStartedBackgroundTaskOfTheSlotExists)
{
    auto slot = TaskQueue::createTree().getChild (0);
    juce::ReferenceCountedObjectPtr<HeldBackgroundTask> first (new HeldBackgroundTask ("first", slot, nullptr));
    juce::ReferenceCountedObjectPtr<HeldBackgroundTask> second (new HeldBackgroundTask ("second", slot, nullptr));
    juce::ReferenceCountedObjectPtr<HeldBackgroundTask> neverStarted (new HeldBackgroundTask ("waiting", slot, nullptr));
    first->start();
    second->start();
    EXPECT_TRUE ((bool) slot["Running"]);

    // A task that was never started does not count toward "Running", so dropping it changes
    // nothing.
    neverStarted = nullptr;
    EXPECT_TRUE ((bool) slot["Running"]);
    first = nullptr;
    EXPECT_TRUE ((bool) slot["Running"]);
    second = nullptr;
    EXPECT_FALSE ((bool) slot["Running"]);
}
