#pragma once

#include "QELXUInterface.h"

// The driver side of one unit: its handle, its device properties and, when watching, the notification thread
// "QELXUInterface" that calls the unit's listeners (last added first) under the driver lock and the list's lock. Owned by its
// QELXUInterface; stopped by signalling and waiting, never killed.
class QELXUInterface::Internal : private juce::Thread
{
public:
    Internal (std::shared_ptr<juce::CriticalSection> driverLock, DriverApi::Ptr api, TUsbAudioHandle handle,
              juce::ListenerList<QELXUInterface::Listener>& listeners, juce::CriticalSection& listenersLock);
    ~Internal() override;

    // Registers for device notifications and starts the thread (caller holds the driver lock).
    void startNotifications();
    // Ends the thread and waits for it; the caller must not hold the driver lock.
    void stopNotifications();
    bool isWatching() const { return isThreadRunning(); }

    // Fills the properties record (caller holds the driver lock); its status is not used.
    void readProperties();

    TUsbAudioHandle getHandle() const noexcept { return handle; }
    DriverApi& getApi() const noexcept { return *api; }
    juce::CriticalSection& getLock() const noexcept { return *driverLock; }
    juce::uint32 getFirmwareRevision() const noexcept;

private:
    void run() override;
    void readNotifications();

    std::shared_ptr<juce::CriticalSection> driverLock;
    DriverApi::Ptr api;
    juce::uint8 properties[TUSBAUDIO_DEVICE_PROPERTIES_SIZE] = {};
    juce::ListenerList<QELXUInterface::Listener>& listeners;
    juce::CriticalSection& listenersLock;
    int eventFd = -1;
    const TUsbAudioHandle handle;

    JUCE_DECLARE_NON_COPYABLE (Internal)
};
