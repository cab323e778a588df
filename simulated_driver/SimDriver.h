// The simulated driver as one process sees it: the device list of its last enumeration,
// its open handles with their notification queues, its plug-and-play registration, and
// the calls themselves, each checked, matched against injected faults, journaled and
// applied to the shared state. One instance per process (the library's entry points
// call it); any thread may call; one mutex serialises the calls of this process.
#pragma once

#include <cstdint>
#include <deque>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <set>
#include <string>

#include "SimFault.h"
#include "SimStore.h"
#include "SimWatcher.h"
#include "../device/TUsbAudioApi.h"

namespace qelsim
{
class SimCall;

class SimDriver
{
public:
    static SimDriver& instance();

    SimDriver();
    ~SimDriver();

    SimDriver (const SimDriver&) = delete;
    SimDriver& operator= (const SimDriver&) = delete;

    static const char16_t* statusCodeString (TUsbAudioStatus status);
    // The same, journaled as a call.
    const char16_t* statusCodeStringW (TUsbAudioStatus status);

    TUsbAudioStatus registerPnpNotification (int arrivalFd, int removalFd);
    void unregisterPnpNotification();
    TUsbAudioStatus enumerateDevices();
    uint32_t getDeviceCount();
    TUsbAudioStatus openDeviceByIndex (uint32_t index, TUsbAudioHandle* handle);
    TUsbAudioStatus closeDevice (TUsbAudioHandle handle);
    TUsbAudioStatus getDeviceUsbMode (TUsbAudioHandle handle, uint32_t* usbMode);
    TUsbAudioStatus getDeviceProperties (TUsbAudioHandle handle, void* properties);
    TUsbAudioStatus getDeviceInstanceIdString (TUsbAudioHandle handle, char16_t* buffer, uint32_t units);
    TUsbAudioStatus audioControlRequest (bool isSet, TUsbAudioHandle handle, uint8_t unitId, uint8_t request,
                                         uint8_t selector, uint8_t channel, void* buffer, uint16_t length,
                                         uint32_t* bytesTransferred);
    TUsbAudioStatus registerDeviceNotification (TUsbAudioHandle handle, uint32_t filter, int eventFd);
    TUsbAudioStatus readDeviceNotification (TUsbAudioHandle handle, uint32_t* type, uint32_t* bytesReturned);
    TUsbAudioStatus getCurrentSampleRate (TUsbAudioHandle handle, uint32_t* rate);
    TUsbAudioStatus setSampleRate (TUsbAudioHandle handle, uint32_t rate);
    TUsbAudioStatus getDriverInfo (void* info);
    TUsbAudioStatus getAsioInstanceInfo (uint32_t instanceIndex, TUsbAudioAsioInstanceInfo* info);
    TUsbAudioStatus setAsioBufferPreferredSize (uint32_t reserved, uint32_t instanceId, uint32_t size, uint32_t flags);
    uint32_t getApiVersion();
    int checkApiVersion (uint32_t major, uint32_t minor);
    TUsbAudioStatus loadFirmwareImage (const uint8_t* image, uint32_t size, uint32_t flags);
    TUsbAudioStatus unloadFirmwareImage();
    // reserved: the download's third argument (a revert has none: pass -1).
    TUsbAudioStatus startDfu (bool revert, uint32_t deviceIndex, uint32_t flags, int64_t reserved);
    TUsbAudioStatus getDfuStatus (uint32_t* processState, uint32_t* bytesDone, uint32_t* bytesTotal,
                                  TUsbAudioStatus* completionStatus);
    TUsbAudioStatus endDfuProc();
    TUsbAudioStatus getSupportedStreamFormats (TUsbAudioHandle handle, uint32_t isInput, uint32_t maxFormats,
                                               void* formats, uint32_t* formatCount);
    TUsbAudioStatus getExtendedInfo (TUsbAudioHandle handle, uint32_t infoType, const void* param,
                                     uint32_t paramSize, void* buffer, uint32_t bufferSize,
                                     uint32_t* bytesReturned);
    TUsbAudioStatus setSoundDeviceProfile (TUsbAudioHandle handle, const TUsbAudioSoundDeviceProfileEntry* entries,
                                           uint32_t count);

    static constexpr uint32_t apiVersion = 0x00050007;
    static constexpr uint32_t driverVersion[3] = { 5, 7, 0 };

private:
    struct OpenHandle
    {
        uint64_t plugId = 0;
        std::string key;
        int eventFd = -1;
        std::deque<uint32_t> queue;
    };
    friend class SimCall;

    // A control request under the driver's lock; `slow` gets a slow fault that fired on it,
    // whose delay the caller waits out after the lock is released.
    TUsbAudioStatus answerControlRequest (bool isSet, TUsbAudioHandle handle, uint8_t unitId, uint8_t request,
                                          uint8_t selector, uint8_t channel, void* buffer, uint16_t length,
                                          uint32_t* bytesTransferred, std::optional<SimFault>& slow);
    // Whether the shared state still has this fault (its call count aside).
    bool isFaultSet (const SimFault& fault);
    // Whether the unit behind an open handle is still plugged.
    bool isHandlePlugged (TUsbAudioHandle handle);

    // The firmware process of this process: time-driven states 2 (waiting for the unit),
    // 3 (writing), 4 (rebooting), then 5 (ended) or 6 (ended with an error). The unit is
    // away (unplugged) from the start until the process ends.
    struct DfuProcess
    {
        bool active = false;
        bool revert = false;
        int64_t startMs = 0;
        int64_t durationMs = 0;
        uint32_t totalBytes = 0;
        bool neverFinishes = false;
        bool zeroTotal = false;   // reports 0 total bytes
        bool staysAway = false;   // the unit does not come back by itself
        std::string instanceId;   // the unit comes back under this id when not empty
        uint32_t newRevision = 0; // the unit's revision after a process that ends well
        TUsbAudioStatus completion = 0;
        uint64_t rebootingPlug = 0; // the unit's plug id while it is away; 0 once it is back
    };
    // The process has ended (state 5 or 6 seen) or was closed: the unit runs its new
    // firmware when the process ended well (`completed` and completion 0), and comes back
    // as a new plug with its modules restarted, unless it hangs or stays away.
    void endDfuReboot (SimCall& call, bool completed);

    void onStateFolderChanged();
    void catchUp();
    // Starts the watcher when something is registered, stops it when nothing is.
    void updateWatcher();
    bool hasRegistrations() const;
    void switchFolderIfChanged();

    std::mutex mutex;
    std::unique_ptr<SimStore> store;
    std::vector<uint64_t> deviceList; // plug ids of the last enumeration
    std::map<TUsbAudioHandle, OpenHandle> handles;
    int arrivalFd = -1;
    int removalFd = -1;

    // What this process has seen of the shared state, to signal only what is new.
    bool tracking = false;
    uint64_t caughtUpLoad = 0;
    uint64_t seenEventSeq = 0;
    std::set<uint64_t> knownPlugs;

    std::vector<uint8_t> firmwareImage;
    bool imageLoaded = false;
    DfuProcess dfu;

    std::mutex watcherMutex; // start and stop of the watcher; never under `mutex`
    SimWatcher watcher;
    std::string watchedFolder;
    bool reportedStateError = false;
};
} // namespace qelsim
