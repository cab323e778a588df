#pragma once

#include "ThreadedModalDialogTask.h"
#include "UpdateTarget.h"

#include <QELXUInterface.h>

#include <atomic>
#include <optional>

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

    /** What the task updates, as its messages name it: "the QEL-C module in the Center slot",
        or for the interface module "the QEL with serial number QEL000001"; empty without a unit. */
    const juce::String& getTargetName() const noexcept { return targetName; }

    /** The name of the file at `path`: what follows the platform's last path separator. */
    static juce::String fileNameOf (const juce::String& path);

    /** For an update that the automatic check offered: the run first checks that the unit and
        the module it was offered for are still there, and else ends without writing, failed
        with the message that says what has gone. Set before the task is queued. */
    void keepToTarget (UpdateTarget target) { offeredTarget = std::move (target); }

    /** For an update that the automatic check offered: the run first reads the target's version
        again and ends without writing, successfully, when the target no longer needs `version`
        (another update reached it first). Set before the task is queued. */
    void writeOnlyIfOutOfDate (juce::uint16 version);

    /** After the run: true when it refused its image before any request reached the unit. */
    bool refusedBeforeAnyRequest() const noexcept { return refusedUnsent; }

    /** After a successful run: what the target runs now, as the completion notice says it ("The
        QEL-C module in the Center slot now runs version c1."); empty when not known. */
    juce::String getRunsNow() const;

    /** After the run: true when it ended without writing because the target was up to date. */
    bool foundTargetUpToDate() const noexcept { return targetWasUpToDate; }

    /** On the message thread after the run: a module update that failed once the unit or the
        module it was offered for had gone (unplugged or swapped during the write) ends with the
        message that says what has gone, in place of the text of the request that failed. Every
        failure names its target, a refusal says that nothing was written, and a failure that
        left a module without firmware says so (describeFailure). */
    void threadFinished() override;

    /** A failure's text as it is reported: `text`, the target named after it (before any advice
        that follows a blank line) unless it names it already, "Nothing was written." for a
        refusal, and, when the run left the module without firmware, that it must be updated
        again. */
    juce::String describeFailure (const juce::String& text) const;

protected:
    void setUnit (QELXUInterface::Ptr newUnit);
    /** Shows `text` as the dialog's status message and keeps it. */
    void setStatus (const juce::String& text);
    /** Keeps what the target runs now (see getRunsNow). */
    void setRunsNow (const juce::String& text);
    /** Stores a failure as the outcome. */
    void fail (const juce::String& text) { outcome = juce::Result::fail (text); }
    /** Stores a failure that concerns no target ("No QEL selected"): it is reported as it is. */
    void failWithoutTarget (const juce::String& text)
    {
        fail (text);
        targetless = true;
    }
    /** Stores a failure found before any request reached the unit: the unit is as it was. */
    void refuse (const juce::String& text)
    {
        fail (text);
        refusedUnsent = true;
    }
    /** On the task's thread: whether what was written so far leaves the module without firmware
        at its next start (an image begun but not yet made valid, or one made invalid). */
    void setLeftWithoutFirmware (bool left) { leftWithoutFirmware = left; }
    bool isLeftWithoutFirmware() const noexcept { return leftWithoutFirmware; }

    /** Waits the (shortenable) pause; false when a stop request ended it. */
    bool pause (int milliseconds);

    /** At the start of a run, on the task's thread: true, with the failure stored, when the unit
        or the module of the offered update is no longer there (see keepToTarget). */
    bool endsAsTargetGone();

    /** At the start of a run, on the task's thread: true when the run is to end at once since the
        target no longer needs the offered version (see writeOnlyIfOutOfDate). */
    bool endsAsUpToDate();

    /** Just before a run's first write, on the task's thread: true when the task was asked to
        stop (the program quits), also during a version read that ended early for it. The run
        then ends with `canceledText` as its outcome and writes nothing. */
    bool endsOnStopRequest (const juce::String& canceledText);

    /** Reads the target's version on the task's thread: true when it does not need `version`.
        Only asked after writeOnlyIfOutOfDate; a version that cannot be read counts as out of
        date, so the update still runs (a read ended by a stop request too: endsOnStopRequest,
        before the first write, then ends the run). */
    virtual bool isTargetUpToDate (juce::uint16 version);

    const int slot;

private:
    static juce::String nameTarget (const QELXUInterface* unit, int slot);

    mutable juce::CriticalSection unitLock;
    QELXUInterface::Ptr unit;
    const juce::String targetName;
    std::atomic<bool> leftWithoutFirmware { false };
    std::atomic<bool> targetless { false };
    juce::String statusMessage;
    juce::String runsNow;
    UpdateTarget offeredTarget;
    std::optional<juce::uint16> offeredVersion;
    std::atomic<bool> targetWasUpToDate { false };
    std::atomic<bool> refusedUnsent { false };
};
