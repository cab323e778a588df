#include "DialogTaskPresenter.h"
#include "ModalDialogTask.h"
#include "GuiTestSupport.h"
#include "TaskQueue.h"
#include "ThreadedModalDialogTask.h"

#include "MessageLoopSupport.h"

#include <gtest/gtest.h>

#include <atomic>
#include <vector>

namespace
{
/** Work that reports progress beyond full and a status text from its own thread. */
class ReportingTask : public ThreadedModalDialogTask
{
public:
    using ThreadedModalDialogTask::ThreadedModalDialogTask;
    ~ReportingTask() override { stopThreadAndWait(); }

    void runThreadedTask() override
    {
        setStatusMessage ("Writing");
        setProgress (0.5);
        setProgress (1.7);
    }
};
} // namespace

class DialogTaskTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZELK_SKIP_WITHOUT_DISPLAY();
        // As in the program, the framework treats the process as an application, which makes X
        // errors of a bare server (no window manager) harmless instead of fatal.
        zelk::test::treatAsStandaloneApplication();
        juce = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        window = std::make_unique<juce::Component>();
        window->setBounds (0, 0, 800, 600);
        content.setBounds (0, 100, 800, 500);
        window->addAndMakeVisible (content);
        queue = std::make_unique<TaskQueue> (TaskQueue::createTree(), std::make_unique<DialogTaskPresenter>());
    }

    void TearDown() override
    {
        queue.reset();
        window.reset();
        juce.reset();
    }

    /** The user's "1" (the first button) on the open dialog reaches the task's callback, once. */
    static void answerWithTheFirstButton (juce::Component& dialog, const std::vector<int>& answers)
    {
        dialog.exitModalState (1);
        ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! answers.empty(); }));
        ASSERT_TRUE (zelk::test::deliverPendingMessages());
        EXPECT_EQ (answers, std::vector<int> { 1 });
    }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juce;
    std::unique_ptr<juce::Component> window;
    juce::Component content;
    std::unique_ptr<TaskQueue> queue;
};

TEST_F (DialogTaskTest, AQuestionIsPlacedInTheParentCentredOverTheWindowAndAnswersOnce)
{
    queue->setParentComponent (&content);
    std::vector<int> answers;
    queue->askQuestion ("Save the session?", "Yes", "No", [&] (int r) { answers.push_back (r); });

    auto task = queue->getCurrentTask();
    ASSERT_NE (task, nullptr);
    auto* dialog = task->getComponent();
    ASSERT_NE (dialog, nullptr);
    EXPECT_EQ (dialog->getParentComponent(), &content);
    EXPECT_FALSE (dialog->isOnDesktop());
    EXPECT_EQ (dialog->getBounds().getCentre(), juce::Point<int> (400, 200)); // the window's centre
    EXPECT_TRUE (dialog->isCurrentlyModal());

    dialog->exitModalState (1);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! answers.empty(); }));
    EXPECT_EQ (queue->getCurrentTask(), nullptr);
    task->cancel(); // answered: nothing more
    EXPECT_EQ (answers, std::vector<int> { 1 });
}

TEST_F (DialogTaskTest, WithoutAParentAMessageOpensAsAWindowOfItsOwnAndCancelReportsZero)
{
    std::vector<int> answers;
    queue->showMessage ({}, 2, [&] (int r) { answers.push_back (r); });
    auto task = queue->getCurrentTask();
    ASSERT_NE (task, nullptr);
    EXPECT_TRUE (task->getComponent()->isOnDesktop());

    task->cancel();
    EXPECT_EQ (task->getComponent(), nullptr);
    EXPECT_EQ (answers, std::vector<int> { 0 });
    zelk::test::pumpUntil ([] { return false; }, std::chrono::milliseconds (100));
    EXPECT_EQ (answers.size(), 1u); // the framework's late modal callback changes nothing
}

TEST_F (DialogTaskTest, AProgressDialogShowsProgressFromItsThreadClampedAtFull)
{
    queue->setParentComponent (&content);
    std::vector<juce::Result> outcomes;
    juce::ReferenceCountedObjectPtr<ReportingTask> task (
        new ReportingTask ("Updating firmware", [&] (juce::Result r) { outcomes.push_back (r); }));
    auto* dialog = task->getComponent();
    EXPECT_FALSE (dialog->isOnDesktop());

    queue->addTask (task.get());
    EXPECT_EQ (dialog->getParentComponent(), &content);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! outcomes.empty(); }));
    EXPECT_DOUBLE_EQ (task->getProgressBar().getProgress(), 1.0);
    EXPECT_TRUE (task->getProgressBar().isVisible());

    // Keeps itself centred in its parent when the parent is resized.
    content.setSize (600, 400);
    EXPECT_EQ (dialog->getBounds().getCentre(), juce::Point<int> (300, 200));
}

// A new main window takes the place of the one a question was shown in, or comes after a notice
// that opened as a window of its own: the dialog moves in front of the new window, centred, and
// only the user's answer ends it (the framework reports 0 when a modal component changes window).
TEST_F (DialogTaskTest, AnOpenDialogMovesIntoANewWindowAndStillTakesTheUsersAnswer)
{
    struct Window
    {
        explicit Window (int x)
        {
            top.setBounds (x, 0, 640, 480);
            inner.setBounds (0, 40, 640, 440);
            top.addAndMakeVisible (inner);
            top.addToDesktop (0);
            top.setVisible (true);
        }
        juce::Component top, inner;
    };

    for (const bool shownInAWindow : { true, false })
    {
        SCOPED_TRACE (shownInAWindow ? "shown in the old window" : "shown as a window of its own");
        auto old = std::make_unique<Window> (0);
        queue->setParentComponent (shownInAWindow ? &old->inner : nullptr);
        std::vector<int> answers;
        queue->askQuestion ("Revert this QEL to the factory firmware?", "Revert", "Don't revert",
                            [&] (int r) { answers.push_back (r); });
        auto* dialog = queue->getCurrentTask()->getComponent();
        ASSERT_TRUE (dialog->isCurrentlyModal());
        EXPECT_EQ (dialog->isOnDesktop(), ! shownInAWindow);

        Window replacement (100);
        queue->setParentComponent (&replacement.inner);
        queue->moveCurrentDialogToParent();
        old.reset();
        ASSERT_TRUE (zelk::test::deliverPendingMessages());

        EXPECT_TRUE (answers.empty());
        EXPECT_EQ (dialog->getParentComponent(), &replacement.inner);
        EXPECT_FALSE (dialog->isOnDesktop());
        EXPECT_TRUE (dialog->isShowing());
        EXPECT_TRUE (dialog->isCurrentlyModal());
        EXPECT_EQ (dialog->getBounds().getCentre(), juce::Point<int> (320, 200)); // the window's centre
        EXPECT_EQ (replacement.inner.getIndexOfChildComponent (dialog), replacement.inner.getNumChildComponents() - 1);

        answerWithTheFirstButton (*dialog, answers);
        EXPECT_EQ (queue->getCurrentTask(), nullptr);
    }
}

namespace
{
/** A main window of its own on the desktop: a menu bar's height above the content that task
    dialogs are placed in, and a text box in the content that can take the keyboard. */
struct DesktopWindow
{
    DesktopWindow (int width, int height)
    {
        top.setBounds (100, 100, width, height);
        inner.setBounds (0, 24, width, height - 24);
        editor.setBounds (10, 10, 100, 24);
        top.addAndMakeVisible (inner);
        inner.addAndMakeVisible (editor);
        top.setWantsKeyboardFocus (true);
        top.addToDesktop (juce::ComponentPeer::windowAppearsOnTaskbar);
        top.setVisible (true);
    }

    /** The window has the system's keyboard focus (its own, not just one of its children's). */
    bool focused() const { return top.getPeer() != nullptr && top.getPeer()->isFocused(); }

    juce::Component top, inner;
    juce::TextEditor editor;
};

bool pumpUntilFocused (juce::Component& component)
{
    return zelk::test::pumpUntil ([&] { return component.hasKeyboardFocus (true); }, std::chrono::seconds (5));
}
} // namespace

// A question shown in a window that is too small for it (the main window at its minimum size)
// shows whole as a window of its own in front of it, and so does one that stops fitting when the
// window is made smaller. Either way only the user's answer ends it.
TEST_F (DialogTaskTest, AQuestionTheWindowIsTooSmallForShowsWholeAsAWindowOfItsOwn)
{
    for (const bool shrinksLater : { false, true })
    {
        SCOPED_TRACE (shrinksLater ? "the window shrinks while it shows" : "the window is small from the start");
        DesktopWindow window (shrinksLater ? 960 : 400, shrinksLater ? 620 : 150);
        queue->setParentComponent (&window.inner);
        std::vector<int> answers;
        queue->askQuestion ("Revert this QEL to the factory firmware?", "Revert", "Don't revert", [&] (int r) { answers.push_back (r); });
        auto* dialog = queue->getCurrentTask()->getComponent();
        const auto size = dialog->getLocalBounds();
        if (shrinksLater)
        {
            EXPECT_EQ (dialog->getParentComponent(), &window.inner);
            window.top.setSize (400, 150);
            window.inner.setSize (400, 126);
            ASSERT_TRUE (zelk::test::deliverPendingMessages());
        }

        EXPECT_TRUE (dialog->isOnDesktop());
        EXPECT_EQ (dialog->getParentComponent(), nullptr);
        EXPECT_EQ (dialog->getScreenBounds().withZeroOrigin(), size) << "whole";
        EXPECT_EQ (dialog->getScreenBounds().getCentre(), window.top.getScreenBounds().getCentre());
        EXPECT_TRUE (dialog->isShowing());
        EXPECT_TRUE (dialog->isCurrentlyModal());
        EXPECT_TRUE (answers.empty());

        answerWithTheFirstButton (*dialog, answers);
    }
}

// A question takes the keyboard when it shows and keeps it when something behind it takes it (a
// panel rebuilt in the window). One that shows while another program has the system's focus gets
// the keyboard when the user comes back to its window.
TEST_F (DialogTaskTest, AQuestionHasTheKeyboardWhileItIsOpen)
{
    DesktopWindow window (800, 600);
    queue->setParentComponent (&window.inner);
    window.top.toFront (true);
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return window.focused(); }));
    window.editor.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntilFocused (window.editor));

    queue->askQuestion ("Update to version 4837?", "Update", "Don't update", nullptr);
    EXPECT_TRUE (pumpUntilFocused (*queue->getCurrentTask()->getComponent())) << "when it shows";
    window.editor.grabKeyboardFocus();
    EXPECT_TRUE (pumpUntilFocused (*queue->getCurrentTask()->getComponent())) << "after a component behind it took the keyboard";
    queue->getCurrentTask()->cancel();
    window.editor.grabKeyboardFocus();
    ASSERT_TRUE (pumpUntilFocused (window.editor));

    // Another program's window takes the system's focus; the next question shows meanwhile.
    zelk::test::GuiProgram other;
    ASSERT_TRUE (other.start ("/usr/bin/xmessage", { "-geometry", "+1000+100", "another program" }));
    std::string otherWindow;
    ASSERT_TRUE (zelk::test::waitUntil ([&] {
        const auto ids = zelk::test::windowIds (zelk::test::runCommand ({ "xdotool", "search", "--onlyvisible", "--name", "^xmessage$" }).output);
        otherWindow = ids.empty() ? std::string() : ids.front();
        return ! otherWindow.empty();
    }));
    ASSERT_TRUE (zelk::test::GuiProgram::focus (otherWindow));
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return ! window.focused(); }));
    queue->askQuestion ("Update to version 4837?", "Update", "Don't update", nullptr);
    auto* dialog = queue->getCurrentTask()->getComponent();
    ASSERT_TRUE (zelk::test::deliverPendingMessages());

    window.top.toFront (true); // the user comes back
    ASSERT_TRUE (zelk::test::pumpUntil ([&] { return window.focused(); }));
    EXPECT_TRUE (pumpUntilFocused (*dialog)) << "after the window was activated again";

    queue->getCurrentTask()->cancel();
}

// The main window closes (to the tray, or the unit is gone) while a question shows in it, or as a
// window of its own in front of it (the window too small for it), or a question comes while no
// main window shows: the question leaves the screen (nothing of the program stays alone on it,
// and nothing else is blocked) and comes back with the next main window as it showed before, where
// only the user's answer ends it.
TEST_F (DialogTaskTest, AQuestionGoesWithTheMainWindowAndComesBackWithTheNext)
{
    struct Case
    {
        const char* what;
        int width, height;
        bool askedWhileClosed;
    };
    for (const auto& c : { Case { "shown in the window", 960, 620, false }, Case { "shown as a window of its own", 400, 150, false },
                           Case { "asked while no window shows", 400, 150, true } })
    {
        SCOPED_TRACE (c.what);
        auto window = std::make_unique<DesktopWindow> (c.width, c.height);
        queue->setParentComponent (&window->inner);
        std::vector<int> answers;
        const auto ask = [&] {
            queue->askQuestion ("The firmware for this QEL is out of date. Update to version 4837?", "Update", "Don't update",
                                [&] (int r) { answers.push_back (r); });
        };
        if (! c.askedWhileClosed)
            ask();

        // The main window closes.
        queue->withdrawDialogs();
        window.reset();
        if (c.askedWhileClosed)
            ask();
        const auto task = queue->getCurrentTask();
        ASSERT_NE (task, nullptr);
        auto* dialog = task->getComponent();
        ASSERT_NE (dialog, nullptr);
        ASSERT_TRUE (zelk::test::deliverPendingMessages());
        EXPECT_FALSE (dialog->isShowing());
        EXPECT_FALSE (dialog->isOnDesktop());
        EXPECT_EQ (juce::Component::getCurrentlyModalComponent(), nullptr);
        EXPECT_TRUE (answers.empty());

        DesktopWindow next (c.width, c.height);
        queue->setParentComponent (&next.inner);
        queue->moveCurrentDialogToParent();
        ASSERT_TRUE (zelk::test::deliverPendingMessages());
        EXPECT_TRUE (dialog->isShowing());
        EXPECT_EQ (dialog->isOnDesktop(), c.width == 400) << "a window of its own only where the window is too small";
        EXPECT_TRUE (dialog->isCurrentlyModal());
        EXPECT_TRUE (answers.empty());

        answerWithTheFirstButton (*dialog, answers);
        EXPECT_EQ (queue->getCurrentTask(), nullptr);
        queue->setParentComponent (nullptr);
    }
}
