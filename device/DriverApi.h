#pragma once

#include <juce_core/juce_core.h>
#include <atomic>
#include "SharedLibrary.h"
#include "TUsbAudioApi.h"

// The USB audio driver's programming interface: finds and loads its library, binds the 30 entry points by name
// (each null until bound) and turns statuses into text. Written only while constructed, then read from any
// thread through counted references; callers hold the driver lock around every call into an entry point.
class DriverApi : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<DriverApi>;

    // The status that stands for an entry point that is not bound.
    static constexpr TUsbAudioStatus statusNotBound = TUSBAUDIO_STATUS_ENTRY_POINT_NOT_BOUND;

    // Where the library is looked for: the file directly in ownFolder, then every file
    // of that name below each program folder, walked in sorted order (SharedLibrary's search).
    struct SearchPath
    {
        juce::File ownFolder;
        juce::Array<juce::File> programFolders;

        // The folder of the device access layer's own file, then the product's and the
        // driver's program-files folders.
        static SearchPath standard();
    };

    // "zelkqelapi_x64.so" on Linux, "zelkqelapi_x64.dll" on Windows.
    static juce::String getLibraryFileName();

    explicit DriverApi (const SearchPath& searchPath = SearchPath::standard());
    // Unloads the library, once the device list, the units and their notification objects have all let go.
    ~DriverApi() override;

    // Empty for 0; the driver's text; "Code " + hexadecimal status without the text entry point.
    juce::String getStatusText (TUsbAudioStatus status) const;

    bool isLoaded() const noexcept { return library.isOpen(); }
    juce::File getLoadedFile() const { return library.getFile(); }
    int getNumBound() const noexcept { return numBound; }

    // Once ended (at the program's end), control requests answer a failure without reaching the
    // driver, so a read that a unit held up makes no request after it. Any thread.
    void endRequests() noexcept { requestsEnded = true; }
    bool haveRequestsEnded() const noexcept { return requestsEnded; }

    // Reads a zero-terminated UTF-16 text of at most maxUnits units.
    static juce::String textFromUtf16 (const char16_t* text, size_t maxUnits);

    // The entry points, null until bound.
    TUSBAUDIO_StatusCodeStringW_t TUSBAUDIO_StatusCodeStringW = nullptr;
    TUSBAUDIO_CloseDevice_t TUSBAUDIO_CloseDevice = nullptr;
    TUSBAUDIO_RegisterPnpNotification_t TUSBAUDIO_RegisterPnpNotification = nullptr;
    TUSBAUDIO_UnregisterPnpNotification_t TUSBAUDIO_UnregisterPnpNotification = nullptr;
    TUSBAUDIO_EnumerateDevices_t TUSBAUDIO_EnumerateDevices = nullptr;
    TUSBAUDIO_GetDeviceCount_t TUSBAUDIO_GetDeviceCount = nullptr;
    TUSBAUDIO_OpenDeviceByIndex_t TUSBAUDIO_OpenDeviceByIndex = nullptr;
    TUSBAUDIO_GetDeviceUsbMode_t TUSBAUDIO_GetDeviceUsbMode = nullptr;
    TUSBAUDIO_GetDeviceProperties_t TUSBAUDIO_GetDeviceProperties = nullptr;
    TUSBAUDIO_GetDeviceInstanceIdString_t TUSBAUDIO_GetDeviceInstanceIdString = nullptr;
    TUSBAUDIO_AudioControlRequestGet_t TUSBAUDIO_AudioControlRequestGet = nullptr;
    TUSBAUDIO_AudioControlRequestSet_t TUSBAUDIO_AudioControlRequestSet = nullptr;
    TUSBAUDIO_RegisterDeviceNotification_t TUSBAUDIO_RegisterDeviceNotification = nullptr;
    TUSBAUDIO_ReadDeviceNotification_t TUSBAUDIO_ReadDeviceNotification = nullptr;
    TUSBAUDIO_GetCurrentSampleRate_t TUSBAUDIO_GetCurrentSampleRate = nullptr;
    TUSBAUDIO_SetSampleRate_t TUSBAUDIO_SetSampleRate = nullptr;
    TUSBAUDIO_GetDriverInfo_t TUSBAUDIO_GetDriverInfo = nullptr;
    TUSBAUDIO_GetASIOInstanceInfo_t TUSBAUDIO_GetASIOInstanceInfo = nullptr;
    TUSBAUDIO_SetASIOBufferPreferredSize_t TUSBAUDIO_SetASIOBufferPreferredSize = nullptr;
    TUSBAUDIO_GetApiVersion_t TUSBAUDIO_GetApiVersion = nullptr;
    TUSBAUDIO_CheckApiVersion_t TUSBAUDIO_CheckApiVersion = nullptr;
    TUSBAUDIO_LoadFirmwareImageFromBuffer_t TUSBAUDIO_LoadFirmwareImageFromBuffer = nullptr;
    TUSBAUDIO_UnloadFirmwareImage_t TUSBAUDIO_UnloadFirmwareImage = nullptr;
    TUSBAUDIO_StartDfuDownload_t TUSBAUDIO_StartDfuDownload = nullptr;
    TUSBAUDIO_StartDfuRevertToFactoryImage_t TUSBAUDIO_StartDfuRevertToFactoryImage = nullptr;
    TUSBAUDIO_GetDfuStatus_t TUSBAUDIO_GetDfuStatus = nullptr;
    TUSBAUDIO_EndDfuProc_t TUSBAUDIO_EndDfuProc = nullptr;
    TUSBAUDIO_GetSupportedStreamFormats_t TUSBAUDIO_GetSupportedStreamFormats = nullptr;
    TUSBAUDIO_GetExtendedInfo_t TUSBAUDIO_GetExtendedInfo = nullptr;
    TUSBAUDIO_SetSoundDeviceProfile_t TUSBAUDIO_SetSoundDeviceProfile = nullptr;

private:
    bool load (const SearchPath& searchPath);
    void bindEntryPoints();
    void checkVersion();

    SharedLibrary library;
    int numBound = 0;
    std::atomic<bool> requestsEnded { false };

    JUCE_DECLARE_NON_COPYABLE (DriverApi)
};
