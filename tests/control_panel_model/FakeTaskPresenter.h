#pragma once

// A presenter without windows for headless tests of the task queue and its users: questions
// and notices become dialog tasks that the test answers.

#include "TaskPresenter.h"

#include <juce_core/juce_core.h>

#include <vector>

/** A question or notice that waits for the test to answer it. */
class FakeDialogTask : public Task
{
public:
    FakeDialogTask (juce::String text, std::function<void (int)> callback)
        : message (std::move (text)), onResult (std::move (callback))
    {
    }

    void start() override { shown = true; }
    void cancel() override { answer (0); }
    juce::Component* getComponent() override { return nullptr; }

    /** Dismisses the dialog with a result, once. */
    void answer (int result)
    {
        if (answered)
            return;
        answered = true;
        if (onResult)
            onResult (result);
        finished();
    }

    const juce::String message;
    bool shown = false;
    bool answered = false;

private:
    std::function<void (int)> onResult;
};

class FakeTaskPresenter : public TaskPresenter
{
public:
    void setParentComponent (juce::Component* p) override { parent = p; }
    void showTask (Task& task) override { shownTasks.push_back (&task); }
    bool moveTaskToParent (Task&) override { return false; }
    bool withdrawTasks (Task*) override { return false; }

    Task::Ptr createQuestion (const juce::String& message,
                              const juce::String&,
                              const juce::String&,
                              std::function<void (int)> onResult) override
    {
        return add (message, std::move (onResult));
    }

    Task::Ptr createMessage (const juce::String& message, int, std::function<void (int)> onResult) override
    {
        return add (message, std::move (onResult));
    }

    juce::Component* parent = nullptr;
    std::vector<Task*> shownTasks;
    std::vector<juce::ReferenceCountedObjectPtr<FakeDialogTask>> dialogs;

private:
    Task::Ptr add (const juce::String& message, std::function<void (int)> onResult)
    {
        dialogs.push_back (new FakeDialogTask (message, std::move (onResult)));
        return dialogs.back();
    }
};
