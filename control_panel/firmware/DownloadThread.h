#pragma once

#include "InterfaceModuleFirmwareThread.h"

#include <optional>

/** The download of an interface firmware image through the driver's firmware process: hands the
    image to the driver, starts the download for the selected unit, follows the process, waits
    for the unit to come back and checks that it runs the image's version. The image itself
    comes from a subclass. Made on the message thread;
    the run is on the task's thread. */
class DownloadThread : public InterfaceModuleFirmwareThread
{
public:
    static constexpr TUsbAudioStatus statusImageUnavailable = 0xEE000054u;

    DownloadThread (QELXUInterfaces& interfaces, QELXUInterface::Ptr unit, std::function<void (juce::Result)> onComplete);
    ~DownloadThread() override;

    /** The progress to show for a poll of the driver's process, or none for a state that shows
        nothing new: state 2 the time since the start over 5000 ms; state 3 the bytes done over
        the total, or while none are done the time since the last state 2 over 4000 ms; state 4
        nothing but the reset status (0). */
    static std::optional<double> progressFor (juce::uint32 state, juce::uint32 done, juce::uint32 total,
                                              double millisecondsSinceStart, double millisecondsSinceWaiting);

protected:
    /** Hands the image to the driver: 0 on success, else the driver's status, or
        statusImageUnavailable with the outcome set when the image could not be provided. */
    virtual TUsbAudioStatus loadFirmwareImage() = 0;

    /** Looked at before the unit is taken off the list: empty when the image may be handed to
        the driver, else the refusal (nothing is written then). */
    virtual juce::String refusalBeforeWriting() const { return {}; }

    /** The version the image holds, which the unit must run once it is back (task's thread). */
    void expectVersion (juce::uint16 version) { expectedVersion = version; }

    /** The driver's load of an image held in memory, under the driver lock. */
    TUsbAudioStatus loadImageIntoDriver (const juce::uint8* bytes, juce::uint32 count);

private:
    void runThreadedTask() override;
    /** Whether the selected unit, the one the download would go to, already runs `version` or
        a later one: its revision as the driver reported it when the unit was last listed, which
        is after its last firmware download. */
    bool isTargetUpToDate (juce::uint16 version) override;

    std::optional<juce::uint16> expectedVersion;
};
