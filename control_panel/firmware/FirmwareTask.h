#pragma once

#include "ThreadedModalDialogTask.h"

#include <QELXUInterface.h>

/** The base of every firmware task: a progress-dialog task for one unit and one target (slot -1
    the interface module, 0 or 1 a module slot). Made, started and completed on the message
    thread; the work runs on the task's own thread, which alone may replace the unit. */
class FirmwareTask : public ThreadedModalDialogTask
{
public:
    FirmwareTask (QELXUInterface::Ptr unit, int slot, const juce::String& title,
                  std::function<void (juce::Result)> onComplete);
    ~FirmwareTask() override;

    /** The unit the task works on (the one found again after a reboot, once found). */
    QELXUInterface::Ptr getUnit() const;
    int getSlot() const noexcept { return slot; }

    /** The status text last given to the dialog. */
    juce::String getStatusMessage() const;

    /** The name of the file at `path`: what follows the platform's last path separator. */
    static juce::String fileNameOf (const juce::String& path);

protected:
    void setUnit (QELXUInterface::Ptr newUnit);
    /** Shows `text` as the dialog's status message and keeps it. */
    void setStatus (const juce::String& text);
    /** Stores a failure as the outcome. */
    void fail (const juce::String& text) { outcome = juce::Result::fail (text); }
    /** Waits the (shortenable) pause; false when a stop request ended it. */
    bool pause (int milliseconds);

    const int slot;

private:
    mutable juce::CriticalSection unitLock;
    QELXUInterface::Ptr unit;
    juce::String statusMessage;
};
