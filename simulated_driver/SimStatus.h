// Status codes that the simulated driver returns, with their texts.
// The values follow the driver's style: 0xEE0000xx for its own failures.
#pragma once

#include "../device/TUsbAudioApi.h"

namespace qelsim
{
enum SimStatus : TUsbAudioStatus
{
    statusSuccess = 0,
    statusInvalidHandle = 0xEE000002u,    // handle unknown or already closed
    statusDeviceGone = 0xEE000003u,       // the unit behind the handle was unplugged
    statusInvalidParameter = 0xEE000004u, // null pointer, bad size or index
    statusRequestStalled = 0xEE000005u,   // the unit refused the control request
    statusNotSupported = 0xEE000006u,     // the entry point or operation is not supported
    statusTimeout = 0xEE000007u,          // the unit did not answer in time
    statusBufferTooSmall = 0xEE000008u,   // the caller's buffer cannot hold the answer
    statusNoMoreItems = 0xEE000009u,      // no device notification waiting
    statusOpenFailed = 0xEE00000Au,       // the device could not be opened
    statusBusy = 0xEE00000Bu,             // another firmware process runs
    statusInjectedFault = 0xEE00000Cu,    // default status of an injected fault
    statusStateUnavailable = 0xEE00000Du, // the simulator's shared state cannot be read or written
    statusImageRejected = 0xEE00000Eu     // the unit refused a downloaded firmware image
};

// The text for a status, as TUSBAUDIO_StatusCodeStringW reports it (UTF-8 here).
inline const char* statusText (TUsbAudioStatus status)
{
    switch (status)
    {
        case statusSuccess: return "Success";
        case statusInvalidHandle: return "Invalid device handle";
        case statusDeviceGone: return "Device has been removed";
        case statusInvalidParameter: return "Invalid parameter";
        case statusRequestStalled: return "Request stalled by the device";
        case statusNotSupported: return "Not supported";
        case statusTimeout: return "Request timed out";
        case statusBufferTooSmall: return "Buffer too small";
        case statusNoMoreItems: return "No more items";
        case statusOpenFailed: return "Device could not be opened";
        case statusBusy: return "Device busy";
        case statusInjectedFault: return "Injected fault";
        case statusStateUnavailable: return "Simulator state unavailable";
        case statusImageRejected: return "Firmware image rejected by the device";
        default: return "Unknown status";
    }
}
} // namespace qelsim
