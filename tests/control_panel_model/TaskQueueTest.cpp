#include "FakeTaskPresenter.h"
#include "ModelTestFixture.h"
#include "TaskQueue.h"
#include "TaskTestSupport.h"

#include "Identifiers.h"

namespace
{
std::unique_ptr<FakeTaskPresenter> makePresenter (FakeTaskPresenter*& view)
{
    auto presenter = std::make_unique<FakeTaskPresenter>();
    view = presenter.get();
    return presenter;
}
} // namespace

using TaskQueueTest = ModelTestFixture;

TEST_F (TaskQueueTest, TreeHasOneModuleChildPerSlot)
{
    const auto tree = TaskQueue::createTree();
    EXPECT_EQ (tree.getType(), Identifiers::get().TaskQueue);
    ASSERT_EQ (tree.getNumChildren(), 2);
    EXPECT_EQ (tree.getChild (1).getType(), Identifiers::get().Module);
}

TEST_F (TaskQueueTest, TasksRunOneAtATimeFirstInFirstOut)
{
    FakeTaskPresenter* view = nullptr;
    TaskQueue queue (TaskQueue::createTree(), makePresenter (view));
    std::vector<juce::String> order;
    // The queue says when it has run empty: once, after the last task, not between tasks.
    queue.setIdleCallback ([&] { order.push_back ("idle"); });

    juce::ReferenceCountedObjectPtr<HeldTask> tasks[] = {
        new HeldTask ("a", [&] (juce::Result) { order.push_back ("a"); }),
        new HeldTask ("b", [&] (juce::Result) { order.push_back ("b"); }),
        new HeldTask ("c", [&] (juce::Result) { order.push_back ("c"); }),
    };

    for (auto& t : tasks)
        queue.addTask (t.get());
    // The first is started inside addTask, without any placement of a component.
    EXPECT_EQ (queue.getCurrentTask().get(), tasks[0].get());
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return tasks[0]->entered.load(); }));
    EXPECT_EQ (view->shownTasks.size(), 1u);

    // Released in reverse: each still starts only after the one before it finished.
    for (int i = 2; i >= 0; --i)
        tasks[i]->release();
    ASSERT_TRUE (pumpUntil ([&] { return order.size() == 4; }));
    EXPECT_EQ (order, (std::vector<juce::String> { "a", "b", "c", "idle" }));
    EXPECT_EQ (queue.getCurrentTask(), nullptr);
}

TEST_F (TaskQueueTest, AQuestionWaitsBehindARunningTaskAndItsCompletion)
{
    FakeTaskPresenter* view = nullptr;
    TaskQueue queue (TaskQueue::createTree(), makePresenter (view));
    std::vector<juce::String> events;

    juce::ReferenceCountedObjectPtr<HeldTask> work (
        new HeldTask ("firmware", [&] (juce::Result) { events.push_back ("work done"); }));
    queue.addTask (work.get());
    queue.askQuestion ("Save?", "Yes", "No", [&] (int r) { events.push_back ("answer " + juce::String (r)); });
    queue.showMessage ({}, 2, nullptr);

    ASSERT_EQ (view->dialogs.size(), 2u);
    pumpBriefly();
    EXPECT_FALSE (view->dialogs[0]->shown);

    work->release();
    ASSERT_TRUE (pumpUntil ([&] { return view->dialogs[0]->shown; }));
    EXPECT_EQ (events, (std::vector<juce::String> { "work done" }));

    view->dialogs[0]->answer (1);
    EXPECT_EQ (events.back(), "answer 1");
    EXPECT_TRUE (view->dialogs[1]->shown); // an empty message is shown all the same
    view->dialogs[1]->answer (0);
    EXPECT_EQ (queue.getCurrentTask(), nullptr);
}

TEST_F (TaskQueueTest, APendingTaskThatFinishesLeavesTheQueue)
{
    FakeTaskPresenter* view = nullptr;
    TaskQueue queue (TaskQueue::createTree(), makePresenter (view));
    juce::ReferenceCountedObjectPtr<HeldTask> running (new HeldTask ("running", nullptr));
    CompletionLog log;
    juce::ReferenceCountedObjectPtr<HeldTask> pending (new HeldTask ("pending", log.callback()));
    queue.addTask (running.get());
    queue.addTask (pending.get());

    pending->cancel(); // never started: completes at once
    EXPECT_EQ (log.outcomes.size(), 1u);

    running->release();
    ASSERT_TRUE (pumpUntil ([&] { return queue.getCurrentTask() == nullptr; }));
    EXPECT_FALSE (pending->entered);
}

TEST_F (TaskQueueTest, DestructionCancelsTheCurrentTaskStartsNoPendingOneAndNothingReachesIt)
{
    CompletionLog currentLog, pendingLog;
    juce::ReferenceCountedObjectPtr<HeldTask> current (new HeldTask ("current", currentLog.callback()));
    juce::ReferenceCountedObjectPtr<HeldTask> pending (new HeldTask ("pending", pendingLog.callback()));
    {
        FakeTaskPresenter* view = nullptr;
        TaskQueue queue (TaskQueue::createTree(), makePresenter (view));
        queue.addTask (current.get());
        queue.addTask (pending.get());
        ASSERT_TRUE (zelk::test::waitUntil ([&] { return current->entered.load(); }));
    }
    EXPECT_EQ (current->getOwner(), nullptr);
    EXPECT_EQ (pending->getOwner(), nullptr);

    // The cancelled task's completion still arrives (the test holds it) and reaches no queue.
    ASSERT_TRUE (pumpUntil ([&] { return ! currentLog.outcomes.empty(); }));
    EXPECT_TRUE (current->stoppedEarly);
    pumpBriefly();
    EXPECT_FALSE (pending->entered);
    EXPECT_TRUE (pendingLog.outcomes.empty());
}

// A task that something waits for runs beside an open notice instead of behind it, only when
// nothing but dialogs is ahead of it; then nothing else starts until both have ended.
TEST_F (TaskQueueTest, AHurriedTaskRunsBesideAnOpenNoticeButNotBeforeEarlierWork)
{
    FakeTaskPresenter* view = nullptr;
    TaskQueue queue (TaskQueue::createTree(), makePresenter (view));
    std::vector<juce::String> order;
    queue.setIdleCallback ([&] { order.push_back ("idle"); });

    queue.showMessage ("first notice", 2, nullptr);
    juce::ReferenceCountedObjectPtr<HeldTask> earlier (new HeldTask ("earlier", [&] (juce::Result) { order.push_back ("earlier"); }));
    juce::ReferenceCountedObjectPtr<HeldTask> read (new HeldTask ("read", [&] (juce::Result) { order.push_back ("read"); }));
    queue.addTask (earlier.get());
    queue.showMessage ("second notice", 2, nullptr);
    queue.addTask (read.get());
    ASSERT_TRUE (view->dialogs[0]->shown);

    // Work queued before it keeps its place: the read waits while "earlier" is ahead.
    queue.hurry (*read);
    pumpBriefly();
    EXPECT_FALSE (read->entered.load());
    EXPECT_TRUE (queue.isPending (*read));

    view->dialogs[0]->answer (0);
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return earlier->entered.load(); }));
    earlier->release();
    ASSERT_TRUE (pumpUntil ([&] { return view->dialogs[1]->shown; }));

    // Only the second notice is ahead of it now: it starts beside it.
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return read->entered.load(); }));
    EXPECT_FALSE (queue.isPending (*read));
    view->dialogs[1]->answer (0);
    EXPECT_EQ (queue.getCurrentTask().get(), read.get());
    read->release();
    ASSERT_TRUE (pumpUntil ([&] { return order.size() == 3; }));
    EXPECT_EQ (order, (std::vector<juce::String> { "earlier", "read", "idle" }));
}

// Questions and notices about a unit go when it goes: the open one and the queued ones about it
// end as answered no, those about no unit or about a unit still listed stay in their order.
TEST_F (TaskQueueTest, DialogsAboutAUnitThatWentAreWithdrawnTheOthersStay)
{
    // Outlives the queue, which ends the dialog left at its end.
    std::vector<juce::String> answers;
    FakeTaskPresenter* view = nullptr;
    TaskQueue queue (TaskQueue::createTree(), makePresenter (view));
    const auto record = [&] (const char* name) { return [&answers, name] (int result) { answers.push_back (name + juce::String (result)); }; };

    {
        const TaskQueue::DialogsAbout aboutA (queue, "A");
        queue.askQuestion ("update A?", "Update", "Don't update", record ("a-question "));
        {
            const TaskQueue::DialogsAbout aboutB (queue, "B");
            queue.showMessage ("B failed", 2, record ("b-notice "));
        }
        queue.showMessage ("A failed", 2, record ("a-notice "));
    }
    queue.showMessage ("about no unit", 3, record ("plain "));
    ASSERT_EQ (view->dialogs.size(), 4u);
    EXPECT_EQ (view->dialogs[0]->getAboutUnit(), "A");
    EXPECT_EQ (view->dialogs[1]->getAboutUnit(), "B");
    EXPECT_EQ (view->dialogs[3]->getAboutUnit(), "");

    // Nothing goes while every unit is listed.
    EXPECT_EQ (queue.withdrawDialogsAboutUnitsNotIn ({ "A", "B" }), 0);
    EXPECT_TRUE (answers.empty());

    // A went: its open question and its queued notice end; the queue moves on to B's notice.
    EXPECT_EQ (queue.withdrawDialogsAboutUnitsNotIn ({ "B" }), 2);
    EXPECT_EQ (answers, (std::vector<juce::String> { "a-notice 0", "a-question 0" }));
    EXPECT_EQ (queue.getCurrentTask().get(), view->dialogs[1].get());
    EXPECT_TRUE (view->dialogs[1]->shown);
    EXPECT_FALSE (view->dialogs[3]->shown);

    // No unit left: B's notice goes, the one about no unit shows.
    EXPECT_EQ (queue.withdrawDialogsAboutUnitsNotIn ({}), 1);
    EXPECT_EQ (queue.getCurrentTask().get(), view->dialogs[3].get());
    EXPECT_TRUE (view->dialogs[3]->shown);
    EXPECT_FALSE (view->dialogs[3]->answered);
}
