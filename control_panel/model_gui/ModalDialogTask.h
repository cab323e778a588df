#pragma once

#include "DialogCentring.h"
#include "DialogKeyboardFocus.h"
#include "Task.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>
#include <memory>

/** A task that shows a dialog modally and finishes when the dialog is dismissed: the queue's
    questions and notices, so they wait behind running work. Owns its dialog, which stays until
    the task is destroyed. Message thread only. */
class ModalDialogTask : public Task
{
public:
    /** Takes ownership of `dialog`. `onResult` (may be empty) is called once with the dialog's
        result, or with 0 when the task is cancelled. */
    ModalDialogTask (std::function<void (int)> onResult, juce::Component* dialog);
    ~ModalDialogTask() override;

    /** Enters the dialog's modal state, taking keyboard focus; the dialog keeps the keyboard
        while it is open (also when its window gets the focus only later). A dialog kept off the
        screen enters it once it is placed. */
    void start() override;

    /** Deletes a dialog that is still open, reports 0 and finishes; nothing once answered. */
    void cancel() override;

    juce::Component* getComponent() override { return dialog.get(); }

    /** Moved into another window: the framework ends the modal state of a component whose window
        changes, reporting 0 as if the user had said no. That ending is ignored and the dialog
        enters its modal state again where it is now. Taken off the screen (the main window
        closed), it leaves its modal state without an answer and waits to be placed again. */
    void componentMoved() override;

private:
    void enterModalState();
    bool isPlaced() const; // in a window, or a window of its own
    void dismissed (int result);

    std::function<void (int)> onResult;
    std::unique_ptr<juce::Component> dialog;
    std::unique_ptr<DialogCentring> centring;
    std::unique_ptr<DialogKeyboardFocus> keyboardFocus;
    bool answered = false;
    int modalRound = 0; // counts the dialog's modal states; only the latest one answers

    JUCE_DECLARE_WEAK_REFERENCEABLE (ModalDialogTask)
};
