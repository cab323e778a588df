#pragma once

#include "QELXUInterface.h"

// The unit object bound to the USB audio driver: opened by the device scan on a driver
// handle, it answers control requests through the driver's entry points and closes the
// handle when its last reference goes (after its notification thread has ended).
class QELXUInterfaceWindows : public QELXUInterface
{
public:
    // Called by the device scan with the driver lock held. watchNotifications starts the
    // notification thread; the interface library's build leaves it off.
    QELXUInterfaceWindows (TUsbAudioHandle handle, int deviceIndex, std::shared_ptr<juce::CriticalSection> driverLock,
                           DriverApi::Ptr api, bool watchNotifications);
    ~QELXUInterfaceWindows() override;

    juce::Result getXUControl (juce::uint8 unit, juce::uint8 selector, juce::uint8 channel,
                               void* buffer, juce::uint16 length, const juce::String& name) override;
    juce::Result setXUControl (juce::uint8 unit, juce::uint8 selector, juce::uint8 channel,
                               const void* data, juce::uint16 length, const juce::String& name) override;
};
