#include "QELXUInterfaceInternal.h"
#include "DriverLockEntry.h"

#include <poll.h>
#include <sys/eventfd.h>
#include <unistd.h>

namespace
{
constexpr juce::uint32 notificationCategories = 0x21;

void signalEvent (int fd)
{
    const uint64_t one = 1;
    while (write (fd, &one, sizeof (one)) < 0 && errno == EINTR) {}
}
}

QELXUInterface::Internal::Internal (std::shared_ptr<juce::CriticalSection> lock, DriverApi::Ptr driverApi,
                                    TUsbAudioHandle deviceHandle, juce::ListenerList<QELXUInterface::Listener>& unitListeners)
    : juce::Thread ("QELXUInterface"),
      driverLock (std::move (lock)),
      api (std::move (driverApi)),
      listeners (unitListeners),
      handle (deviceHandle)
{
}

QELXUInterface::Internal::~Internal()
{
    stopNotifications();

    if (eventFd >= 0)
        close (eventFd);
}

void QELXUInterface::Internal::startNotifications()
{
    const juce::ScopedLock sl (*driverLock);

    eventFd = eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    if (eventFd < 0 || api->TUSBAUDIO_RegisterDeviceNotification == nullptr)
        return;

    const auto status = api->TUSBAUDIO_RegisterDeviceNotification (handle, notificationCategories, eventFd, 0);
    if (status != TUSBAUDIO_STATUS_SUCCESS)
    {
        juce::Logger::writeToLog ("Failed to register for device change notification - error:" + api->getStatusText (status));
        return;
    }

    if (api->TUSBAUDIO_ReadDeviceNotification != nullptr)
        startThread();
}

void QELXUInterface::Internal::stopNotifications()
{
    if (! isThreadRunning())
        return;

    // A unit released on its own notification thread cannot wait for that thread.
    jassert (getCurrentThreadId() != getThreadId());

    signalThreadShouldExit();
    signalEvent (eventFd);
    waitForThreadToExit (-1);
}

void QELXUInterface::Internal::readProperties()
{
    const juce::ScopedLock sl (*driverLock);
    std::fill (std::begin (properties), std::end (properties), (juce::uint8) 0);

    if (api->TUSBAUDIO_GetDeviceProperties != nullptr)
        api->TUSBAUDIO_GetDeviceProperties (handle, properties);
}

juce::uint32 QELXUInterface::Internal::getFirmwareRevision() const noexcept
{
    return juce::ByteOrder::littleEndianInt (properties + 8);
}

void QELXUInterface::Internal::run()
{
    while (! threadShouldExit())
    {
        pollfd descriptor { eventFd, POLLIN, 0 };
        const auto ready = poll (&descriptor, 1, -1);

        if (ready < 0 && errno == EINTR)
            continue;

        if (ready < 0 || threadShouldExit())
            break;

        uint64_t count = 0;
        while (read (eventFd, &count, sizeof (count)) < 0 && errno == EINTR) {}

        readNotifications();
    }
}

void QELXUInterface::Internal::readNotifications()
{
    const DriverLockEntry entry (*driverLock, *this);
    if (! entry.isHeld())
        return;

    for (;;)
    {
        juce::uint32 type = 0;
        juce::uint8 buffer[TUSBAUDIO_NOTIFICATION_BUFFER_SIZE] = {};

        if (api->TUSBAUDIO_ReadDeviceNotification (handle, &type, buffer, sizeof (buffer), nullptr) != TUSBAUDIO_STATUS_SUCCESS)
            break;

        if (type == TUSBAUDIO_NOTIFY_SAMPLE_RATE_CHANGED)
            listeners.call ([] (QELXUInterface::Listener& l) { l.sampleRateChanged(); });
        else if (type == TUSBAUDIO_NOTIFY_ASIO_BUFFER_SIZE_CHANGED)
            listeners.call ([] (QELXUInterface::Listener& l) { l.asioBufferSizeChanged(); });
    }
}
