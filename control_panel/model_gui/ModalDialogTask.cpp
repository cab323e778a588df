#include "ModalDialogTask.h"

ModalDialogTask::ModalDialogTask (std::function<void (int)> onResultCallback, juce::Component* dialogToOwn)
    : onResult (std::move (onResultCallback)), dialog (dialogToOwn)
{
    if (dialog != nullptr)
    {
        centring = std::make_unique<DialogCentring> (*dialog);
        // A dialog that no longer fits in the window leaves it: the framework then ends its
        // modal state, which it enters again as a window of its own.
        centring->onMovedToOwnWindow = [this] { componentMoved(); };
        keyboardFocus = std::make_unique<DialogKeyboardFocus> (*dialog);
    }
}

ModalDialogTask::~ModalDialogTask()
{
    masterReference.clear();
    keyboardFocus.reset();
    centring.reset();
    dialog.reset();
}

void ModalDialogTask::start()
{
    // A dialog kept off the screen (no main window shows) waits until it is placed.
    if (dialog == nullptr || answered || ! isPlaced())
        return;

    enterModalState();
}

void ModalDialogTask::componentMoved()
{
    if (dialog == nullptr || answered)
        return;

    if (! isPlaced())
    {
        // Taken off the screen until the next main window: the end of its modal state that the
        // framework reports for a component that leaves the screen is not the user's answer.
        ++modalRound;
        if (dialog->isCurrentlyModal (false))
            dialog->exitModalState (0);
        return;
    }

    if (! dialog->isCurrentlyModal (false))
        enterModalState();
}

bool ModalDialogTask::isPlaced() const
{
    return dialog->isOnDesktop() || dialog->getParentComponent() != nullptr;
}

void ModalDialogTask::enterModalState()
{
    const int round = ++modalRound;
    juce::WeakReference<ModalDialogTask> task (this);
    dialog->enterModalState (true,
                             juce::ModalCallbackFunction::create ([task, round] (int result) {
                                 if (auto* t = task.get(); t != nullptr && t->modalRound == round)
                                     t->dismissed (result);
                             }),
                             false);
    keyboardFocus->take();
}

void ModalDialogTask::cancel()
{
    if (dialog == nullptr || answered)
        return;

    // Deleting the dialog ends its modal state; the framework's late callback then finds the
    // task answered and does nothing.
    keyboardFocus.reset();
    centring.reset();
    auto closing = std::move (dialog);
    closing.reset();
    dismissed (0);
}

void ModalDialogTask::dismissed (int result)
{
    if (answered)
        return;
    answered = true;

    if (onResult)
        onResult (result);
    finished();
}
