#pragma once

#include "DownloadThread.h"

/** The download of an interface firmware image held in memory (the image the control panel
    carries); the bytes are not owned and live for the whole run. Made on the message thread; the
    run is on the task's thread. */
class MemoryDownloadThread : public DownloadThread
{
public:
    MemoryDownloadThread (QELXUInterfaces& interfaces, QELXUInterface::Ptr unit, const juce::uint8* data,
                          juce::uint64 size, std::function<void (juce::Result)> onComplete);
    ~MemoryDownloadThread() override;

private:
    /** A whole interface image whose checksum holds. */
    juce::String refusalBeforeWriting() const override;
    TUsbAudioStatus loadFirmwareImage() override;

    const juce::uint8* const data;
    const juce::uint64 size;
};
