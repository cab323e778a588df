// Entry points of the USB audio driver's API library, as this system calls them.
// The simulated driver implements exactly these; on Windows the real driver's library
// offers the same names. Plain C so that the library can be built without JUCE.
// Texts are UTF-16 (char16_t). Where the Windows API takes an event handle, this
// interface takes an eventfd descriptor: the driver signals it by writing to it.
#pragma once

#include <stdint.h>
#ifndef __cplusplus
#include <uchar.h>
#endif

#ifdef __cplusplus
// C linkage keeps the names unmangled, so a C++ caller and a library built as plain C agree on
// every symbol declared below.
extern "C"
{
#endif

    // StatusCodeStringW takes any such status and returns UTF-16 text for it.
    typedef uint32_t TUsbAudioStatus; // 0 success, anything else a failure
    // A handle comes from OpenDeviceByIndex and goes back to CloseDevice; every per-device entry
    // point takes one as its first argument.
    typedef uint32_t TUsbAudioHandle; // a device handle, never reused by the driver

    enum
    {
        // Callers test results against this value; any other status is a failure.
        TUSBAUDIO_STATUS_SUCCESS = 0,
        // Being a 32-bit unsigned value like TUsbAudioStatus, it can be stored and compared
        // wherever a driver status is.
        TUSBAUDIO_STATUS_ENTRY_POINT_NOT_BOUND = 0xEE000001u // used by callers, never returned by the driver
    };

    // Sizes of the records the callers pass.
    enum
    {
        // GetDeviceProperties fills an untyped pointer, so the caller's buffer must hold at least
        // this many bytes; byte 8 is the third 32-bit word.
        TUSBAUDIO_DEVICE_PROPERTIES_SIZE = 1040, // firmware revision is the 32-bit word at byte 8
        // Passed as bufferUnits to GetDeviceInstanceIdString: 260 char16_t, which is 520 bytes.
        TUSBAUDIO_INSTANCE_ID_UNITS = 260,       // UTF-16 units of the instance id buffer
        // GetDriverInfo fills an untyped pointer; the version words at indexes 2 to 4 occupy bytes
        // 8 to 19.
        TUSBAUDIO_DRIVER_INFO_SIZE = 24,         // six 32-bit words; 2, 3, 4 = version numbers
        // The payload buffer size a caller passes as bufferSize to ReadDeviceNotification; the
        // type comes back separately through notificationType.
        TUSBAUDIO_NOTIFICATION_BUFFER_SIZE = 64,
        // 332 bytes are 83 32-bit words, of which only the first is described here.
        TUSBAUDIO_STREAM_FORMATS_BUFFER_SIZE = 332,    // first 32-bit word: the side's stream format id
        // 384 bytes hold up to 192 UTF-16 units including the terminating zero.
        TUSBAUDIO_EXTENDED_INFO_BUFFER_SIZE = 384,     // zero-terminated UTF-16 profile name
        // Halved below for the profileName array: 128 bytes are 64 char16_t.
        TUSBAUDIO_SOUND_DEVICE_PROFILE_NAME_SIZE = 128 // bytes of the UTF-16 name in a profile entry
    };

    // Device notification types read by TUSBAUDIO_ReadDeviceNotification.
    enum
    {
        // Values written to notificationType; a sample rate change and a buffer size change are
        // the only types named here.
        TUSBAUDIO_NOTIFY_SAMPLE_RATE_CHANGED = 1,
        TUSBAUDIO_NOTIFY_ASIO_BUFFER_SIZE_CHANGED = 7
    };

// The ASIO instance record: word 1 is the instance id, word 7 the preferred size,
// word 8 the number of sizes, the sizes follow from word 9 on.
#define TUSBAUDIO_MAX_ASIO_SIZES 40
    // Filled by GetASIOInstanceInfo for one instance index; the members follow the word positions
    // in the comment above, so nothing may be inserted or reordered.
    typedef struct TUsbAudioAsioInstanceInfo
    {
        uint32_t reserved0;
        uint32_t instanceId;
        // Five words for indexes 2 to 6, which place preferredBufferSize at byte 28.
        uint32_t reserved2to6[5];
        uint32_t preferredBufferSize;
        // Counts the valid entries of bufferSizes; the array has room for 40, no more.
        uint32_t numBufferSizes;
        // From byte 36 on: 9 header words plus 40 sizes give 49 words, the 196 bytes checked
        // below.
        uint32_t bufferSizes[TUSBAUDIO_MAX_ASIO_SIZES];
    } TUsbAudioAsioInstanceInfo;

#ifdef __cplusplus
    // This check exists only in C++; a C build of the library compiles the record without it.
    static_assert (sizeof (TUsbAudioAsioInstanceInfo) == 196, "the ASIO instance record is 196 bytes");
#endif

    // One entry of TUSBAUDIO_SetSoundDeviceProfile: 132 bytes.
    typedef struct TUsbAudioSoundDeviceProfileEntry
    {
        // Word 0 of the entry; the name starts at byte 4, so 4 + 128 = 132 bytes with no padding,
        // since no member needs more than 4-byte alignment.
        uint32_t streamFormatId;
        // 64 UTF-16 units; SetSoundDeviceProfile takes count such entries in one contiguous array.
        char16_t profileName[TUSBAUDIO_SOUND_DEVICE_PROFILE_NAME_SIZE / 2];
    } TUsbAudioSoundDeviceProfileEntry;

// Each entry is (return type, name without the TUSBAUDIO_ prefix, parameter list). The list is
// expanded once per macro passed as X, so one new entry yields both its pointer type and, when
// TUSBAUDIO_DECLARE_PROTOTYPES is defined, its prototype. The two can therefore never disagree.
#define TUSBAUDIO_FUNCTIONS(X)                                                                                                                                                                                                     \
    X (const char16_t*, StatusCodeStringW, (TUsbAudioStatus status))                                                                                                                                                               \
    X (TUsbAudioStatus, RegisterPnpNotification, (int arrivalEventFd, int removalEventFd, void* window, uint32_t windowMessage, uint32_t flags))                                                                                   \
    X (void, UnregisterPnpNotification, (void) )                                                                                                                                                                                   \
    X (TUsbAudioStatus, EnumerateDevices, (void) )                                                                                                                                                                                 \
    X (uint32_t, GetDeviceCount, (void) )                                                                                                                                                                                          \
    X (TUsbAudioStatus, OpenDeviceByIndex, (uint32_t deviceIndex, TUsbAudioHandle * handle))                                                                                                                                       \
    X (TUsbAudioStatus, CloseDevice, (TUsbAudioHandle handle))                                                                                                                                                                     \
    X (TUsbAudioStatus, GetDeviceUsbMode, (TUsbAudioHandle handle, uint32_t * usbMode))                                                                                                                                            \
    X (TUsbAudioStatus, GetDeviceProperties, (TUsbAudioHandle handle, void* properties))                                                                                                                                           \
    X (TUsbAudioStatus, GetDeviceInstanceIdString, (TUsbAudioHandle handle, char16_t* buffer, uint32_t bufferUnits))                                                                                                               \
    X (TUsbAudioStatus, AudioControlRequestGet, (TUsbAudioHandle handle, uint8_t unitId, uint8_t request, uint8_t selector, uint8_t channel, void* buffer, uint16_t length, uint32_t* bytesTransferred, uint32_t timeoutMs))       \
    X (TUsbAudioStatus, AudioControlRequestSet, (TUsbAudioHandle handle, uint8_t unitId, uint8_t request, uint8_t selector, uint8_t channel, const void* buffer, uint16_t length, uint32_t* bytesTransferred, uint32_t timeoutMs)) \
    X (TUsbAudioStatus, RegisterDeviceNotification, (TUsbAudioHandle handle, uint32_t categoryFilter, int eventFd, uint32_t flags))                                                                                                \
    X (TUsbAudioStatus, ReadDeviceNotification, (TUsbAudioHandle handle, uint32_t * notificationType, void* buffer, uint32_t bufferSize, uint32_t* bytesReturned))                                                                 \
    X (TUsbAudioStatus, GetCurrentSampleRate, (TUsbAudioHandle handle, uint32_t * sampleRate))                                                                                                                                     \
    X (TUsbAudioStatus, SetSampleRate, (TUsbAudioHandle handle, uint32_t sampleRate))                                                                                                                                              \
    X (TUsbAudioStatus, GetDriverInfo, (void* driverInfo))                                                                                                                                                                         \
    X (TUsbAudioStatus, GetASIOInstanceInfo, (uint32_t instanceIndex, TUsbAudioAsioInstanceInfo * info))                                                                                                                           \
    X (TUsbAudioStatus, SetASIOBufferPreferredSize, (uint32_t reserved, uint32_t instanceId, uint32_t sizeInSamples, uint32_t flags))                                                                                              \
    X (uint32_t, GetApiVersion, (void) )                                                                                                                                                                                           \
    X (int, CheckApiVersion, (uint32_t majorVersion, uint32_t minorVersion))                                                                                                                                                       \
    X (TUsbAudioStatus, LoadFirmwareImageFromBuffer, (const uint8_t* image, uint32_t size, uint32_t flags))                                                                                                                        \
    X (TUsbAudioStatus, UnloadFirmwareImage, (void) )                                                                                                                                                                              \
    X (TUsbAudioStatus, StartDfuDownload, (uint32_t deviceIndex, uint32_t flags, uint32_t reserved))                                                                                                                               \
    X (TUsbAudioStatus, StartDfuRevertToFactoryImage, (uint32_t deviceIndex, uint32_t flags))                                                                                                                                      \
    X (TUsbAudioStatus, GetDfuStatus, (uint32_t * processState, uint32_t * bytesDone, uint32_t * bytesTotal, TUsbAudioStatus * completionStatus))                                                                                  \
    X (TUsbAudioStatus, EndDfuProc, (void) )                                                                                                                                                                                       \
    X (TUsbAudioStatus, GetSupportedStreamFormats, (TUsbAudioHandle handle, uint32_t isInput, uint32_t maxFormats, void* formats, uint32_t* formatCount))                                                                          \
    X (TUsbAudioStatus, GetExtendedInfo, (TUsbAudioHandle handle, uint32_t infoType, const void* param, uint32_t paramSize, void* buffer, uint32_t bufferSize, uint32_t* bytesReturned))                                           \
    X (TUsbAudioStatus, SetSoundDeviceProfile, (TUsbAudioHandle handle, const TUsbAudioSoundDeviceProfileEntry* entries, uint32_t count))

// Function pointer types, e.g. TUSBAUDIO_GetDeviceCount_t.
#define TUSBAUDIO_DECLARE_TYPE(ret, name, args) typedef ret (*TUSBAUDIO_##name##_t) args;
    // One typedef per entry, e.g. typedef uint32_t (*TUSBAUDIO_GetDeviceCount_t) (void).
    TUSBAUDIO_FUNCTIONS (TUSBAUDIO_DECLARE_TYPE)
#undef TUSBAUDIO_DECLARE_TYPE

#ifdef TUSBAUDIO_DECLARE_PROTOTYPES
#define TUSBAUDIO_DECLARE_PROTOTYPE(ret, name, args) ret TUSBAUDIO_##name args;
    TUSBAUDIO_FUNCTIONS (TUSBAUDIO_DECLARE_PROTOTYPE)
#undef TUSBAUDIO_DECLARE_PROTOTYPE
#endif

#ifdef __cplusplus
}
#endif
