#pragma once

#include "DownloadThread.h"

/** The download of an interface firmware file chosen by the user: the file is read whole (16384
    to 131072 bytes) when the run hands it to the driver, checked once more to be the whole image
    its name says, and released right after. Made on the message thread; the run is on the
    task's thread. */
class FileDownloadThread : public DownloadThread
{
public:
    static constexpr juce::int64 minimumFileBytes = 16384;
    static constexpr juce::int64 maximumFileBytes = 131072;

    FileDownloadThread (QELXUInterfaces& interfaces, QELXUInterface::Ptr unit, const juce::File& file,
                        std::function<void (juce::Result)> onComplete);
    ~FileDownloadThread() override;

    /** Empty when `bytes` are a whole interface image whose header holds `namedVersion`, the
        version the file's name gives; else the refusal, which says that nothing was written. */
    static juce::String imageRefusal (const juce::MemoryBlock& bytes, juce::uint32 namedVersion);

private:
    TUsbAudioStatus loadFirmwareImage() override;

    const juce::File file;
};
