#pragma once

#include "DialogCentring.h"
#include "FastProgressBar.h"
#include "ThreadedTask.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A thread-backed task that shows a progress dialog (title, status text, progress bar), which the
    queue places inside the main window; the firmware tasks derive from it. Dialog and bar live on
    the message thread; setProgress and setStatusMessage may be called from the task's thread. */
class ThreadedModalDialogTask : public ThreadedTask
{
public:
    ThreadedModalDialogTask (const juce::String& title, std::function<void (juce::Result)> onComplete);
    ~ThreadedModalDialogTask() override;

    /** The progress dialog, kept off the desktop: it is only shown inside a parent component. */
    juce::Component* getComponent() override { return dialog.get(); }

    const FastProgressBar& getProgressBar() const { return progressBar; }

protected:
    /** Posts p to the dialog's bar, which shows min (1, p). */
    void setProgress (double p);

    /** Shows `text` as the dialog's message: at once on the message thread, else posted. */
    void setStatusMessage (const juce::String& text);

private:
    juce::ValueTree state;
    FastProgressBar progressBar;
    std::unique_ptr<juce::AlertWindow> dialog;
    std::unique_ptr<DialogCentring> centring;
    juce::Component::SafePointer<juce::AlertWindow> dialogPointer;
    juce::WeakReference<ThreadedModalDialogTask> weakDialogTask;

    JUCE_DECLARE_WEAK_REFERENCEABLE (ThreadedModalDialogTask)
};
