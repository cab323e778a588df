#pragma once

#include "TaskPresenter.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The control panel's presenter of the task queue: places task dialogs in the main window's
    content, centred over the whole window, and builds questions and notices as alert windows.
    Before the first main window a dialog shows as a window of its own; while the main window is
    closed, dialogs wait off the screen for the next. Message thread only. */
class DialogTaskPresenter : public TaskPresenter
{
public:
    /** `beforeShowing` (may be empty) is called with each task whose dialog is about to show. */
    explicit DialogTaskPresenter (std::function<void (Task&)> beforeShowing = {});

    /** The property of a question's or notice's alert window that holds its message as asked. */
    static const juce::Identifier messageProperty;

    void setParentComponent (juce::Component* parent) override;
    void showTask (Task& task) override;
    bool moveTaskToParent (Task& task) override;
    bool withdrawTasks (Task* current) override;

    Task::Ptr createQuestion (const juce::String& message,
                              const juce::String& button1,
                              const juce::String& button2,
                              std::function<void (int)> onResult) override;
    Task::Ptr createMessage (const juce::String& message, int iconType, std::function<void (int)> onResult) override;

    /** Where a dialog's centre goes in `parent`: the centre of the top-level window above it,
        in the parent's coordinates, halves rounded toward zero. */
    static juce::Point<int> centreOverTopLevel (juce::Component& parent);

    /** The title of every question and notice: the application's name. */
    static juce::String getDialogTitle();

private:
    static void place (juce::Component& component, juce::Component& parent);
    static bool takeOffScreen (juce::Component& component);

    std::function<void (Task&)> beforeShowing;
    juce::Component::SafePointer<juce::Component> parent;
    bool withdrawn = false; // the main window closed: dialogs wait off the screen for the next

    JUCE_DECLARE_NON_COPYABLE (DialogTaskPresenter)
};
