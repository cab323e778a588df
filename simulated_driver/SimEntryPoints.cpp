// The exported entry points of the simulated driver library. Each is compiled unless
// ZELKQEL_SIM_DROP_<name> is defined, which builds a variant of the library without it.
#define TUSBAUDIO_DECLARE_PROTOTYPES
#include "../device/TUsbAudioApi.h"

#include "SimDriver.h"

// Gives each entry point default visibility, so it stays exported from the shared library even
// when other symbols are built hidden.
#define SIM_EXPORT __attribute__ ((visibility ("default")))

using qelsim::SimDriver;

// C linkage keeps the TUSBAUDIO_ names unmangled so they can be looked up by name. Every function
// here only forwards to the process-wide SimDriver::instance().
extern "C"
{
#ifndef ZELKQEL_SIM_DROP_StatusCodeStringW
    SIM_EXPORT const char16_t* TUSBAUDIO_StatusCodeStringW (TUsbAudioStatus status)
    {
        return SimDriver::instance().statusCodeStringW (status);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_RegisterPnpNotification
    // Only the two event descriptors reach the driver; the window, message and flags arguments are
    // accepted and dropped.
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_RegisterPnpNotification (int arrivalEventFd, int removalEventFd, void* window, uint32_t windowMessage, uint32_t flags)
    {
        (void) window;
        (void) windowMessage;
        (void) flags;
        return SimDriver::instance().registerPnpNotification (arrivalEventFd, removalEventFd);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_UnregisterPnpNotification
    SIM_EXPORT void TUSBAUDIO_UnregisterPnpNotification()
    {
        SimDriver::instance().unregisterPnpNotification();
    }
#endif

#ifndef ZELKQEL_SIM_DROP_EnumerateDevices
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_EnumerateDevices()
    {
        return SimDriver::instance().enumerateDevices();
    }
#endif

#ifndef ZELKQEL_SIM_DROP_GetDeviceCount
    SIM_EXPORT uint32_t TUSBAUDIO_GetDeviceCount()
    {
        return SimDriver::instance().getDeviceCount();
    }
#endif

#ifndef ZELKQEL_SIM_DROP_OpenDeviceByIndex
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_OpenDeviceByIndex (uint32_t deviceIndex, TUsbAudioHandle* handle)
    {
        return SimDriver::instance().openDeviceByIndex (deviceIndex, handle);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_CloseDevice
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_CloseDevice (TUsbAudioHandle handle)
    {
        return SimDriver::instance().closeDevice (handle);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_GetDeviceUsbMode
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_GetDeviceUsbMode (TUsbAudioHandle handle, uint32_t* usbMode)
    {
        return SimDriver::instance().getDeviceUsbMode (handle, usbMode);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_GetDeviceProperties
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_GetDeviceProperties (TUsbAudioHandle handle, void* properties)
    {
        return SimDriver::instance().getDeviceProperties (handle, properties);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_GetDeviceInstanceIdString
    // bufferUnits counts char16_t slots including the terminator, which is how
    // getDeviceInstanceIdString measures fit.
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_GetDeviceInstanceIdString (TUsbAudioHandle handle, char16_t* buffer, uint32_t bufferUnits)
    {
        return SimDriver::instance().getDeviceInstanceIdString (handle, buffer, bufferUnits);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_AudioControlRequestGet
    // timeoutMs is ignored. A get answers at once unless a slow fault delays it, and then the
    // length of the wait comes from the fault.
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_AudioControlRequestGet (TUsbAudioHandle handle, uint8_t unitId, uint8_t request, uint8_t selector, uint8_t channel, void* buffer, uint16_t length, uint32_t* bytesTransferred, uint32_t timeoutMs)
    {
        (void) timeoutMs;
        return SimDriver::instance().audioControlRequest (false, handle, unitId, request, selector, channel, buffer,
                                                          length, bytesTransferred);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_AudioControlRequestSet
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_AudioControlRequestSet (TUsbAudioHandle handle, uint8_t unitId, uint8_t request, uint8_t selector, uint8_t channel, const void* buffer, uint16_t length, uint32_t* bytesTransferred, uint32_t timeoutMs)
    {
        (void) timeoutMs;
        // const is cast away only so sets and gets share one driver path. The set path reads these
        // bytes into its own copy before any corruption, so the caller's buffer is not written.
        return SimDriver::instance().audioControlRequest (true, handle, unitId, request, selector, channel,
                                                          const_cast<void*> (buffer), length, bytesTransferred);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_RegisterDeviceNotification
    // flags is dropped; the handle, category filter and event descriptor go on to
    // registerDeviceNotification.
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_RegisterDeviceNotification (TUsbAudioHandle handle, uint32_t categoryFilter, int eventFd, uint32_t flags)
    {
        (void) flags;
        return SimDriver::instance().registerDeviceNotification (handle, categoryFilter, eventFd);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_ReadDeviceNotification
    // buffer and bufferSize are not passed on, so this entry point copies no notification payload.
    // Only the type and bytesReturned are filled.
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_ReadDeviceNotification (TUsbAudioHandle handle, uint32_t* notificationType, void* buffer, uint32_t bufferSize, uint32_t* bytesReturned)
    {
        (void) buffer;
        (void) bufferSize;
        return SimDriver::instance().readDeviceNotification (handle, notificationType, bytesReturned);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_GetCurrentSampleRate
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_GetCurrentSampleRate (TUsbAudioHandle handle, uint32_t* sampleRate)
    {
        return SimDriver::instance().getCurrentSampleRate (handle, sampleRate);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_SetSampleRate
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_SetSampleRate (TUsbAudioHandle handle, uint32_t sampleRate)
    {
        return SimDriver::instance().setSampleRate (handle, sampleRate);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_GetDriverInfo
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_GetDriverInfo (void* driverInfo)
    {
        return SimDriver::instance().getDriverInfo (driverInfo);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_GetASIOInstanceInfo
    // instanceIndex is a position among the units, from 0 to one less than their count, not an
    // ASIO instance id.
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_GetASIOInstanceInfo (uint32_t instanceIndex, TUsbAudioAsioInstanceInfo* info)
    {
        return SimDriver::instance().getAsioInstanceInfo (instanceIndex, info);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_SetASIOBufferPreferredSize
    // Here instanceId is matched against each unit's asioInstanceId, and sizeInSamples must be one
    // of that unit's listed ASIO sizes.
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_SetASIOBufferPreferredSize (uint32_t reserved, uint32_t instanceId, uint32_t sizeInSamples, uint32_t flags)
    {
        return SimDriver::instance().setAsioBufferPreferredSize (reserved, instanceId, sizeInSamples, flags);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_GetApiVersion
    SIM_EXPORT uint32_t TUSBAUDIO_GetApiVersion()
    {
        return SimDriver::instance().getApiVersion();
    }
#endif

#ifndef ZELKQEL_SIM_DROP_CheckApiVersion
    // Returns 1 for the same major version with a minor no higher than the driver's, when no unit
    // is flagged incompatible; otherwise it returns 0.
    SIM_EXPORT int TUSBAUDIO_CheckApiVersion (uint32_t majorVersion, uint32_t minorVersion)
    {
        return SimDriver::instance().checkApiVersion (majorVersion, minorVersion);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_LoadFirmwareImageFromBuffer
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_LoadFirmwareImageFromBuffer (const uint8_t* image, uint32_t size, uint32_t flags)
    {
        return SimDriver::instance().loadFirmwareImage (image, size, flags);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_UnloadFirmwareImage
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_UnloadFirmwareImage()
    {
        return SimDriver::instance().unloadFirmwareImage();
    }
#endif

#ifndef ZELKQEL_SIM_DROP_StartDfuDownload
    // Shares startDfu with the factory revert below; false selects a download.
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_StartDfuDownload (uint32_t deviceIndex, uint32_t flags, uint32_t reserved)
    {
        return SimDriver::instance().startDfu (false, deviceIndex, flags, reserved);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_StartDfuRevertToFactoryImage
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_StartDfuRevertToFactoryImage (uint32_t deviceIndex, uint32_t flags)
    {
        // This entry point has no reserved argument, so -1 is passed in its place.
        return SimDriver::instance().startDfu (true, deviceIndex, flags, -1);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_GetDfuStatus
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_GetDfuStatus (uint32_t* processState, uint32_t* bytesDone, uint32_t* bytesTotal, TUsbAudioStatus* completionStatus)
    {
        return SimDriver::instance().getDfuStatus (processState, bytesDone, bytesTotal, completionStatus);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_EndDfuProc
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_EndDfuProc()
    {
        return SimDriver::instance().endDfuProc();
    }
#endif

#ifndef ZELKQEL_SIM_DROP_GetSupportedStreamFormats
    // maxFormats must be at least 1, and exactly one format id is written.
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_GetSupportedStreamFormats (TUsbAudioHandle handle, uint32_t isInput, uint32_t maxFormats, void* formats, uint32_t* formatCount)
    {
        return SimDriver::instance().getSupportedStreamFormats (handle, isInput, maxFormats, formats, formatCount);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_GetExtendedInfo
    // Only infoType 10 is answered. param carries a 32-bit stream format id, and buffer receives a
    // terminated UTF-16 profile name.
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_GetExtendedInfo (TUsbAudioHandle handle, uint32_t infoType, const void* param, uint32_t paramSize, void* buffer, uint32_t bufferSize, uint32_t* bytesReturned)
    {
        return SimDriver::instance().getExtendedInfo (handle, infoType, param, paramSize, buffer, bufferSize,
                                                      bytesReturned);
    }
#endif

#ifndef ZELKQEL_SIM_DROP_SetSoundDeviceProfile
    // entries holds one or two records; if any record is invalid, no profile changes.
    SIM_EXPORT TUsbAudioStatus TUSBAUDIO_SetSoundDeviceProfile (TUsbAudioHandle handle, const TUsbAudioSoundDeviceProfileEntry* entries, uint32_t count)
    {
        return SimDriver::instance().setSoundDeviceProfile (handle, entries, count);
    }
#endif
} // extern "C"
