#pragma once

#include "FirmwareTask.h"

#include <TUsbAudioApi.h>

#include <functional>
#include <optional>

class QELXUInterfaces;

/** The base of the interface module's firmware tasks (download and factory revert): it keeps the
    unit's device instance id from the time the task was made and, after the driver's process,
    waits for a unit with that id to be listed again. Made on the message thread; the waits run
    on the task's thread. */
class InterfaceModuleFirmwareThread : public FirmwareTask
{
public:
    static constexpr int rebootTimeoutMilliseconds = 20000;
    static constexpr int rebootPollMilliseconds = 250;
    static constexpr TUsbAudioStatus statusNotBound = 0xEE000034u;
    static constexpr int processTimeoutMilliseconds = 20000;
    static constexpr int pollMilliseconds = 250;

    InterfaceModuleFirmwareThread (const juce::String& title, QELXUInterfaces& interfaces,
                                   QELXUInterface::Ptr unit, std::function<void (juce::Result)> onComplete);
    ~InterfaceModuleFirmwareThread() override;

    /** An instance id split at every backslash; an empty id gives no segments. */
    static juce::StringArray splitInstanceId (const juce::String& id);

    /** Whether a listed unit's id is the stored unit's: each of the candidate's segments equals
        the stored one at its position (empty past the stored id's end); a segment that begins
        with "VID_" is compared without its last character on both sides, since the unit may come
        back with another product number's last digit after a download. */
    static bool isSameUnit (const juce::StringArray& stored, const juce::StringArray& candidate);

    /** The advice that ends the failure of a download or revert once the driver's process has
        started: the unit may stay in its firmware process until it is powered again. */
    static constexpr const char* powerCycleAdvice = "Please power cycle the QEL.";

    /** On the message thread after the run: a failure after the driver's process started ends
        with the power-cycle advice (also a time-out, a cancel, a unit that did not come back). */
    void threadFinished() override;

protected:
    /** On the task's thread: the driver's process has started; the unit is away until it comes
        back by itself or is powered again. */
    void processStarted() { unitAway = true; }

    /** Status "Waiting for QEL to reboot...", progress 0. */
    void resetStatus();

    /** Waits until the unit is listed again and makes it the task's unit: true when back, false
        on time-out (with "Firmware operation timed out") or on a stop request. */
    bool waitForReboot();

    /** The driver's own index of the selected unit, which differs from its place in the list
        when a device before it failed to open; the list is emptied then, as the unit is about to
        go. Without a unit the task fails with "No QEL selected" and nothing is returned. */
    std::optional<juce::uint32> takeSelectedDeviceIndex();

    /** Follows the driver's firmware process: reads its status every pollMilliseconds until it
        reports done (state 5) or failed (state 6), a stop request, or the time-out, which fails
        the task with timeoutMessage. onStatus sees each reading (state, bytes done, total) and
        returns false, after failing the task, to stop. Returns the last completion status read. */
    TUsbAudioStatus followDriverProcess (const juce::String& timeoutMessage,
                                         const std::function<bool (juce::uint32, juce::uint32, juce::uint32)>& onStatus);

    /** Fails the task for a stop request ("<operation> canceled") or a completion status other
        than 0 ("<operation> error: " and the driver's text), then ends the driver's process. */
    void endDriverProcess (const juce::String& operation, juce::uint32 completion);

    /** Lists the units again when a run failed before the driver's process started, so the
        list does not stay empty (the unit never went away). */
    void listUnitsAgain();

    QELXUInterfaces* const interfaces;
    const juce::StringArray instanceIdSegments;

private:
    std::atomic<bool> unitAway { false };
};
