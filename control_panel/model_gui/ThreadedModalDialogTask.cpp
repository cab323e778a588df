#include "ThreadedModalDialogTask.h"

ThreadedModalDialogTask::ThreadedModalDialogTask (const juce::String& title,
                                                  std::function<void (juce::Result)> onComplete)
    : ThreadedTask (title, std::move (onComplete)),
      state (juce::Identifier ("ThreadedModalDialogTask")),
      progressBar (state)
{
    dialog.reset (juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
        title, {}, {}, {}, {}, juce::MessageBoxIconType::NoIcon, 0, nullptr));

    // Only ever shown as a child placed by the queue.
    dialog->removeFromDesktop();

    progressBar.setSize (280, 22);
    dialog->addCustomComponent (&progressBar);
    dialog->setBounds (dialog->getBounds().withHeight (dialog->getHeight() + 30));

    centring = std::make_unique<DialogCentring> (*dialog);

    // Made here, before the thread starts, since the thread copies them.
    dialogPointer = dialog.get();
    weakDialogTask = this;
}

ThreadedModalDialogTask::~ThreadedModalDialogTask()
{
    // The work may still post progress: it ends before anything it reaches goes.
    stopThreadAndWait();
    masterReference.clear();
    centring.reset();
    dialog.reset();
}

void ThreadedModalDialogTask::setProgress (double p)
{
    juce::MessageManager::callAsync ([task = weakDialogTask, p] {
        if (auto* t = task.get())
            t->progressBar.setProgress (p);
    });
}

void ThreadedModalDialogTask::setStatusMessage (const juce::String& text)
{
    if (juce::MessageManager::existsAndIsCurrentThread())
    {
        if (dialog != nullptr)
            dialog->setMessage (text);
        return;
    }

    juce::MessageManager::callAsync ([window = dialogPointer, text] {
        if (auto* w = window.getComponent())
            w->setMessage (text);
    });
}
