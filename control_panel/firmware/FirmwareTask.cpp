#include "FirmwareTask.h"

#include "FirmwareTimings.h"

FirmwareTask::FirmwareTask (QELXUInterface::Ptr u, int s, const juce::String& title,
                            std::function<void (juce::Result)> onComplete)
    : ThreadedModalDialogTask (title, std::move (onComplete)), slot (s), unit (std::move (u))
{
}

FirmwareTask::~FirmwareTask()
{
    stopThreadAndWait();
}

QELXUInterface::Ptr FirmwareTask::getUnit() const
{
    const juce::ScopedLock sl (unitLock);
    return unit;
}

void FirmwareTask::setUnit (QELXUInterface::Ptr newUnit)
{
    QELXUInterface::Ptr old;
    {
        const juce::ScopedLock sl (unitLock);
        old = unit;
        unit = std::move (newUnit);
    }
}

juce::String FirmwareTask::getStatusMessage() const
{
    const juce::ScopedLock sl (unitLock);
    return statusMessage;
}

void FirmwareTask::setStatus (const juce::String& text)
{
    {
        const juce::ScopedLock sl (unitLock);
        statusMessage = text;
    }
    setStatusMessage (text);
}

bool FirmwareTask::pause (int milliseconds)
{
    wait (FirmwareTimings::pause (milliseconds));
    return ! threadShouldExit();
}

juce::String FirmwareTask::fileNameOf (const juce::String& path)
{
    if (juce::File::isAbsolutePath (path))
        return juce::File (path).getFileName();
    return path.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
}
