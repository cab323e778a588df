/*
 * Runs one unit's driver side. It registers the unit's handle for device notifications on an event
 * descriptor. A thread polls that descriptor and reads notifications under the shared driver lock
 * until the driver returns a non-success status. It turns sample-rate and ASIO buffer-size changes
 * into listener calls under the listeners' lock. stopNotifications wakes the thread through the
 * same descriptor and waits for it, and the destructor does this before closing the descriptor.
 * The properties record is apart from this: readProperties fills it under the driver lock and
 * getFirmwareRevision reads from it.
 */
#include "QELXUInterfaceInternal.h"
#include "DriverEvent.h"
#include "DriverLockEntry.h"

#include <poll.h>

namespace
{
// Category mask handed unchanged to TUSBAUDIO_RegisterDeviceNotification.
constexpr juce::uint32 notificationCategories = 0x21;
}

QELXUInterface::Internal::Internal (std::shared_ptr<juce::CriticalSection> lock, DriverApi::Ptr driverApi,
                                    TUsbAudioHandle deviceHandle, juce::ListenerList<QELXUInterface::Listener>& unitListeners,
                                    juce::CriticalSection& unitListenersLock)
    : juce::Thread ("QELXUInterface"),
      driverLock (std::move (lock)),
      api (std::move (driverApi)),
      listeners (unitListeners),
      listenersLock (unitListenersLock),
      handle (deviceHandle)
{
}

QELXUInterface::Internal::~Internal()
{
    stopNotifications();
    DriverEvent::close (eventFd);
}

void QELXUInterface::Internal::startNotifications()
{
    const juce::ScopedLock sl (*driverLock);

    // The descriptor is created before any check, so the destructor closes it even when
    // registration is skipped or fails; no thread starts in those cases.
    eventFd = DriverEvent::create();
    if (eventFd < 0 || api->TUSBAUDIO_RegisterDeviceNotification == nullptr)
        return;

    const auto status = api->TUSBAUDIO_RegisterDeviceNotification (handle, notificationCategories, eventFd, 0);
    if (status != TUSBAUDIO_STATUS_SUCCESS)
    {
        juce::Logger::writeToLog ("Failed to register for device change notification - error:" + api->getStatusText (status));
        return;
    }

    // readNotifications calls this entry point without a null check, so the thread starts only
    // when it exists.
    if (api->TUSBAUDIO_ReadDeviceNotification != nullptr)
        startThread();
}

void QELXUInterface::Internal::stopNotifications()
{
    // Returns at once when no thread runs, so a second call, or one after a start that never began
    // the thread, does nothing.
    if (! isThreadRunning())
        return;

    // A unit released on its own notification thread cannot wait for that thread.
    jassert (getCurrentThreadId() != getThreadId());

    signalThreadShouldExit();
    // Wakes the poll in run, which then sees the exit flag; its timeout is infinite, so without
    // this signal the wait below could last forever.
    DriverEvent::signal (eventFd);
    waitForThreadToExit (-1);
}

void QELXUInterface::Internal::readProperties()
{
    const juce::ScopedLock sl (*driverLock);
    // Zeroed first, so a missing entry point leaves zeros and getFirmwareRevision then reports 0.
    std::fill (std::begin (properties), std::end (properties), (juce::uint8) 0);

    if (api->TUSBAUDIO_GetDeviceProperties != nullptr)
        api->TUSBAUDIO_GetDeviceProperties (handle, properties);
}

juce::uint32 QELXUInterface::Internal::getFirmwareRevision() const noexcept
{
    // Four bytes from offset 8 of the record, least significant first: bytes 0x10 0x02 0x00 0x00
    // there give 0x0210.
    return juce::ByteOrder::littleEndianInt (properties + 8);
}

void QELXUInterface::Internal::run()
{
    while (! threadShouldExit())
    {
        pollfd descriptor { eventFd, POLLIN, 0 };
        const auto ready = poll (&descriptor, 1, -1);

        // A signal interrupting poll is not an error; the loop polls again.
        if (ready < 0 && errno == EINTR)
            continue;

        if (ready < 0 || threadShouldExit())
            break;

        // Reset before the queue is read, not after, so a signal that arrives during the read is
        // not cleared by this reset.
        DriverEvent::reset (eventFd);
        readNotifications();
    }
}

void QELXUInterface::Internal::readNotifications()
{
    // When the entry does not get the driver lock, this round reads nothing and the thread goes
    // back to polling.
    const DriverLockEntry entry (*driverLock, *this);
    if (! entry.isHeld())
        return;

    for (;;)
    {
        juce::uint32 type = 0;
        juce::uint8 buffer[TUSBAUDIO_NOTIFICATION_BUFFER_SIZE] = {};

        // Reads one notification per pass with a freshly zeroed buffer, until the driver returns a
        // non-success status.
        if (api->TUSBAUDIO_ReadDeviceNotification (handle, &type, buffer, sizeof (buffer), nullptr) != TUSBAUDIO_STATUS_SUCCESS)
            break;

        // Notification types other than the two below are read and dropped.
        const juce::ScopedLock listening (listenersLock);
        if (type == TUSBAUDIO_NOTIFY_SAMPLE_RATE_CHANGED)
            listeners.call ([] (QELXUInterface::Listener& l) { l.sampleRateChanged(); });
        else if (type == TUSBAUDIO_NOTIFY_ASIO_BUFFER_SIZE_CHANGED)
            listeners.call ([] (QELXUInterface::Listener& l) { l.asioBufferSizeChanged(); });
    }
}
