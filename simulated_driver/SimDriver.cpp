/*
 * The process-wide simulated driver: status texts, plug-and-play and device notifications,
 * enumeration, and opening and closing of handles. Each entry point takes `mutex`, opens a SimCall
 * that journals it, checks in a fixed order (state ready, parameters, handle or index, injected
 * fault), applies the change, and most return what call.finish returns. catchUp signals registered
 * fds by comparing the shared state with what this process saw last. The watcher calls it when the
 * state folder changes. updateWatcher starts or stops the watcher as registrations come and go,
 * and callers run it only after releasing `mutex`.
 */
#include "SimDriver.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include <unistd.h>

#include "SimCall.h"
#include "SimText.h"

namespace qelsim
{
namespace
{
    // Every status this driver returns is 0 or lies in its own range 0xEE000000 to 0xEE0000FF.
    constexpr TUsbAudioStatus ownStatusFirst = 0xEE000000u, ownStatusLast = 0xEE0000FFu;
} // namespace

SimDriver& SimDriver::instance()
{
    // A function-local static: built on first use, once, with thread-safe initialisation.
    static SimDriver driver;
    return driver;
}

SimDriver::SimDriver() : store (std::make_unique<SimStore> (SimStore::defaultFolder()))
{
}

// Stops the watcher under watcherMutex, as updateWatcher does, because the watcher's callback
// calls back into this object.
SimDriver::~SimDriver()
{
    std::lock_guard<std::mutex> watcherGuard (watcherMutex);
    watcher.stop();
}

const char16_t* SimDriver::statusCodeString (TUsbAudioStatus status)
{
    // One lasting buffer per status that has a text of its own; the rest share "Unknown status".
    static const std::u16string unknown = utf8ToUtf16 (statusText (0xFFFFFFFFu));
    // The map is built once, and its strings live until the program ends, so callers may keep the
    // returned pointers.
    static const auto texts = [] {
        std::map<TUsbAudioStatus, std::u16string> map;
        map[statusSuccess] = utf8ToUtf16 (statusText (statusSuccess));
        // Covers the 256 own statuses; the bound is below UINT32_MAX, so `++status` cannot wrap.
        // An own status whose text equals the 0xFFFFFFFF text gets no entry and shares the
        // `unknown` buffer.
        for (auto status = ownStatusFirst; status <= ownStatusLast; ++status)
            if (auto text = utf8ToUtf16 (statusText (status)); text != unknown)
                map[status] = std::move (text);
        return map;
    }();
    const auto found = texts.find (status);
    return found != texts.end() ? found->second.c_str() : unknown.c_str();
}

const char16_t* SimDriver::statusCodeStringW (TUsbAudioStatus status)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "StatusCodeStringW");
    call.entry.data = hexOf (status);
    // The result of finish is ignored: the text is returned whatever happens to the journal.
    call.finish (statusSuccess);
    return statusCodeString (status);
}

// --- Notifications --------------------------------------------------------------------

void SimDriver::catchUp()
{
    const auto& state = store->state;
    // The store has not reloaded since the last catch-up, so nothing can be new. The first call
    // (tracking false) never returns here and never signals: it only records a baseline, so events
    // from before registration are not delivered.
    if (tracking && store->getLoadCount() == caughtUpLoad)
        return;
    std::set<uint64_t> plugs;
    for (const auto& unit : state.units)
        plugs.insert (unit.plugId);
    if (tracking)
    {
        for (const auto& event : state.events)
        {
            // Events up to seenEventSeq were delivered by an earlier catch-up.
            if (event.seq <= seenEventSeq)
                continue;
            for (auto& [value, open] : handles)
            {
                // Only handles open on the event's unit with a registered fd get it;
                // readDeviceNotification pops what is queued here.
                if (open.plugId != event.plugId || open.eventFd < 0)
                    continue;
                open.queue.push_back (event.type);
                SimWatcher::signalEventFd (open.eventFd);
            }
        }
        // Each new plug signals arrival once and each vanished plug signals removal once. For
        // example, known {1,2} and now {2,3} gives one arrival signal (3) and one removal signal
        // (1).
        for (const auto plug : plugs)
            if (knownPlugs.count (plug) == 0)
                SimWatcher::signalEventFd (arrivalFd);
        for (const auto plug : knownPlugs)
            if (plugs.count (plug) == 0)
                SimWatcher::signalEventFd (removalFd);
    }
    tracking = true;
    caughtUpLoad = store->getLoadCount();
    seenEventSeq = state.lastEventSeq();
    knownPlugs = std::move (plugs);
}

void SimDriver::onStateFolderChanged()
{
    std::lock_guard<std::mutex> guard (mutex);
    SimStoreLock lock (*store);
    // store->state is only read while the store lock is held; when the lock fails, nothing is
    // signalled until a later change succeeds.
    if (lock)
        catchUp();
}

bool SimDriver::hasRegistrations() const
{
    // The caller must hold `mutex`.
    if (arrivalFd >= 0 || removalFd >= 0)
        return true;
    for (const auto& [value, open] : handles)
        if (open.eventFd >= 0)
            return true;
    return false;
}

void SimDriver::updateWatcher()
{
    std::lock_guard<std::mutex> watcherGuard (watcherMutex);
    bool needed = false;
    std::string folder;
    {
        // `mutex` is held only to read, and never while starting or stopping, because the
        // watcher's callback itself takes `mutex`.
        std::lock_guard<std::mutex> guard (mutex);
        needed = hasRegistrations();
        folder = store->getFolder();
    }
    // The store was switched to another folder: stop, so that the watcher restarts below on the
    // new folder if still needed.
    if (watcher.isRunning() && folder != watchedFolder)
        watcher.stop();
    if (needed && ! watcher.isRunning())
    {
        watchedFolder = folder;
        // A failed start is only reported; the registration stays in place.
        if (auto started = watcher.start (folder, [this] { onStateFolderChanged(); }); ! started)
            std::fprintf (stderr, "zelkqel-sim: %s\n", started.error.c_str());
    }
    else if (! needed && watcher.isRunning())
    {
        watcher.stop();
    }
}

void SimDriver::switchFolderIfChanged()
{
    // A new ZELKQEL_SIM_HOME takes effect while nothing of the old folder is in use.
    const auto folder = SimStore::defaultFolder();
    // The switch happens only when no handle or fd could refer to the old folder's state.
    if (folder == store->getFolder() || ! handles.empty() || hasRegistrations())
        return;
    store = std::make_unique<SimStore> (folder);
    deviceList.clear();
    // With tracking false, the next catchUp records the new folder as a baseline instead of
    // signalling all its plugs as arrivals.
    tracking = false;
    knownPlugs.clear();
    reportedStateError = false;
}

TUsbAudioStatus SimDriver::registerPnpNotification (int arrival, int removal)
{
    TUsbAudioStatus status = statusSuccess;
    {
        std::lock_guard<std::mutex> guard (mutex);
        SimCall call (*this, "RegisterPnpNotification");
        if (! call.ready())
            status = statusStateUnavailable;
        else
        {
            // Either fd may be -1, but not both; a later registration replaces both fds.
            if (arrival < 0 && removal < 0)
                status = statusInvalidParameter;
            else if ((status = call.injectedStatus()) == statusSuccess)
            {
                arrivalFd = arrival;
                removalFd = removal;
            }
        }
        status = call.finish (status);
    }
    // Runs after the lock scope ends, as updateWatcher requires.
    updateWatcher();
    return status;
}

void SimDriver::unregisterPnpNotification()
{
    {
        std::lock_guard<std::mutex> guard (mutex);
        SimCall call (*this, "UnregisterPnpNotification");
        // Always succeeds, even with nothing registered.
        arrivalFd = removalFd = -1;
        call.finish (statusSuccess);
    }
    updateWatcher();
}

TUsbAudioStatus SimDriver::registerDeviceNotification (TUsbAudioHandle handle, uint32_t filter, int eventFd)
{
    TUsbAudioStatus status = statusSuccess;
    {
        std::lock_guard<std::mutex> guard (mutex);
        SimCall call (*this, "RegisterDeviceNotification");
        // Only the low byte of the filter is journaled.
        call.entry.selector = static_cast<int> (filter & 0xFF);
        if ((status = call.resolve (handle)) == statusSuccess
            && (status = call.injectedStatus()) == statusSuccess)
        {
            // Checked after the injected fault, so a firing fault wins over a negative fd; a new
            // fd replaces the handle's earlier one.
            if (eventFd < 0)
                status = statusInvalidParameter;
            else
                handles[handle].eventFd = eventFd;
        }
        status = call.finish (status);
    }
    updateWatcher();
    return status;
}

TUsbAudioStatus SimDriver::readDeviceNotification (TUsbAudioHandle handle, uint32_t* type, uint32_t* bytesReturned)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "ReadDeviceNotification");
    TUsbAudioStatus status = call.resolve (handle);
    if (status == statusSuccess && type == nullptr)
        status = statusInvalidParameter;
    if (status == statusSuccess)
        status = call.injectedStatus();
    if (status == statusSuccess)
    {
        // Each call pops one queued type; an empty queue gives statusNoMoreItems, and `*type` is
        // left untouched.
        auto& queue = handles[handle].queue;
        if (queue.empty())
        {
            status = statusNoMoreItems;
        }
        else
        {
            *type = queue.front();
            queue.pop_front();
            call.entry.data = hexOf (*type);
            if (bytesReturned != nullptr)
                *bytesReturned = 0;
        }
    }
    return call.finish (status);
}

// --- Device list ----------------------------------------------------------------------

TUsbAudioStatus SimDriver::enumerateDevices()
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "EnumerateDevices");
    TUsbAudioStatus status = call.ready() ? call.injectedStatus() : statusStateUnavailable;
    if (status == statusSuccess)
    {
        // A snapshot of plug ids: later plugs and unplugs do not change it until the next
        // enumeration.
        deviceList.clear();
        for (const auto& unit : store->state.units)
            deviceList.push_back (unit.plugId);
    }
    return call.finish (status);
}

uint32_t SimDriver::getDeviceCount()
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "GetDeviceCount");
    // Counts the last enumeration, not the current state: this is 0 before any enumeration. There
    // is no ready check and no fault check.
    const auto count = static_cast<uint32_t> (deviceList.size());
    call.entry.data = hexOf (count);
    call.finish (statusSuccess);
    return count;
}

TUsbAudioStatus SimDriver::openDeviceByIndex (uint32_t index, TUsbAudioHandle* handle)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "OpenDeviceByIndex");
    TUsbAudioStatus status = call.ready() ? statusSuccess : statusStateUnavailable;
    if (status == statusSuccess && handle == nullptr)
        status = statusInvalidParameter;
    if (status == statusSuccess)
        status = call.resolveIndex (index);
    if (status == statusSuccess)
        status = call.injectedStatus();
    // A unit flagged failsToOpen fails only after the injected-fault check.
    if (status == statusSuccess && call.unit->unit.failsToOpen)
        status = statusOpenFailed;
    if (status == statusSuccess)
    {
        // The counter lives in the shared state, so handle values are unique across processes;
        // markChanged has finish save it.
        const auto value = store->state.nextHandle++;
        call.markChanged();
        // A new handle has no event fd (-1) and an empty queue.
        handles[value] = OpenHandle { call.unit->plugId, call.unit->key, -1, {} };
        *handle = value;
        call.entry.handle = value;
    }
    status = call.finish (status);
    if (status != statusSuccess && handle != nullptr && call.entry.handle >= 0)
    {
        // The handle counter could not be saved: do not hand out a value that may come again.
        handles.erase (static_cast<TUsbAudioHandle> (call.entry.handle));
        *handle = 0;
    }
    return status;
}

TUsbAudioStatus SimDriver::closeDevice (TUsbAudioHandle handle)
{
    bool hadRegistration = false;
    TUsbAudioStatus status = statusSuccess;
    {
        std::lock_guard<std::mutex> guard (mutex);
        SimCall call (*this, "CloseDevice");
        call.entry.handle = handle;
        // Only this process's handles are known; an unknown or already closed value gives
        // statusInvalidHandle.
        const auto found = handles.find (handle);
        if (found == handles.end())
        {
            status = statusInvalidHandle;
        }
        else
        {
            // The unit is journaled only while it is still plugged.
            if (const auto position = store->state.findPlug (found->second.plugId); position >= 0)
                call.setUnit (position);
            hadRegistration = found->second.eventFd >= 0;
            // Any queued notifications are dropped with the handle.
            handles.erase (found);
        }
        status = call.finish (status);
    }
    // Only a handle with an fd could change hasRegistrations, so only then is the watcher updated.
    if (hadRegistration)
        updateWatcher();
    return status;
}

} // namespace qelsim
