// SimDriver: the firmware entry points. A download or factory revert runs as a process
// that advances with wall-clock time over ZELKQEL_SIM_DFU_MS milliseconds (default 4000);
// the unit is away meanwhile and comes back running the image's version (a download of an
// interface image, see SimImage) or its factory revision (a revert). Injected faults make
// the process hang, end with an error, report no bytes, or the unit come back under
// another instance id or not at all.
#include "SimDriver.h"

#include <algorithm>
#include <chrono>
#include <cstdlib>

#include "SimCall.h"
#include "SimClock.h"
#include "SimDigest.h"
#include "SimImage.h"
#include "SimText.h"

namespace qelsim
{
namespace
{
    // Images above 16 MiB are refused and are not digested.
    constexpr uint32_t maxImageBytes = 16 * 1024 * 1024;
    // The total byte count reported for a factory revert (131072 bytes).
    constexpr uint32_t factoryImageBytes = 0x20000;

    int64_t nowMs()
    {
        // A steady clock, so timing is unaffected by changes to the wall clock. The timing lives
        // only in this process's `dfu`.
        return std::chrono::duration_cast<std::chrono::milliseconds> (
                   std::chrono::steady_clock::now().time_since_epoch())
            .count();
    }

    int64_t dfuDurationMs()
    {
        const char* text = std::getenv ("ZELKQEL_SIM_DFU_MS");
        if (text == nullptr || *text == 0)
            return 4000;
        char* end = nullptr;
        const long long value = std::strtoll (text, &end, 10);
        // Accepts only an entire decimal number from 0 to 600000. For example, "2500" gives 2500,
        // while "2.5s" or "-1" give 4000. A value of 0 makes the first status read report the end.
        return (*end == 0 && value >= 0 && value <= 600000) ? value : 4000;
    }
} // namespace

TUsbAudioStatus SimDriver::loadFirmwareImage (const uint8_t* image, uint32_t size, uint32_t flags)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "LoadFirmwareImageFromBuffer");
    call.entry.length = static_cast<int> (size);
    call.entry.flags = flags;
    // The digest is computed before the checks, so a rejected call still journals it.
    if (image != nullptr && size <= maxImageBytes)
        call.entry.digest = sha256Hex (image, size);
    TUsbAudioStatus status = call.ready() ? statusSuccess : statusStateUnavailable;
    // A zero size is rejected like a null image.
    if (status == statusSuccess && (image == nullptr || size == 0 || size > maxImageBytes))
        status = statusInvalidParameter;
    if (status == statusSuccess && dfu.active)
        status = statusBusy;
    if (status == statusSuccess && (status = call.injectedStatus()) == statusSuccess)
    {
        // The copy replaces any earlier image and stays until unload, even across processes.
        firmwareImage.assign (image, image + size);
        imageLoaded = true;
    }
    return call.finish (status);
}

TUsbAudioStatus SimDriver::unloadFirmwareImage()
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "UnloadFirmwareImage");
    // No ready check here; unloading is refused while a process runs.
    TUsbAudioStatus status = dfu.active ? statusBusy : call.injectedStatus();
    if (status == statusSuccess)
    {
        firmwareImage.clear();
        imageLoaded = false;
    }
    return call.finish (status);
}

TUsbAudioStatus SimDriver::startDfu (bool revert, uint32_t deviceIndex, uint32_t flags, int64_t reserved)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, revert ? "StartDfuRevertToFactoryImage" : "StartDfuDownload");
    call.entry.flags = flags;
    call.entry.reserved = reserved;
    TUsbAudioStatus status = call.ready() ? statusSuccess : statusStateUnavailable;
    if (status == statusSuccess && dfu.active)
        status = statusBusy;
    if (status == statusSuccess)
        status = call.resolveIndex (deviceIndex);
    // Only a download needs a loaded image; a revert needs none.
    if (status == statusSuccess && ! revert && ! imageLoaded)
        status = statusInvalidParameter;
    if (status == statusSuccess)
        status = call.injectedStatus();
    if (status == statusSuccess)
    {
        // A fresh DfuProcess, so no fault flags or completion survive from an earlier process.
        dfu = DfuProcess();
        dfu.active = true;
        dfu.revert = revert;
        dfu.startMs = nowMs();
        dfu.durationMs = dfuDurationMs();
        dfu.totalBytes = revert ? factoryImageBytes : static_cast<uint32_t> (firmwareImage.size());
        const SimUnit& unit = call.unit->unit;
        if (revert)
        {
            dfu.newRevision = unit.factoryRevision;
        }
        else if (const auto version = SimImage::versionOf (firmwareImage.data(), firmwareImage.size(), SimImage::interfaceKind))
        {
            dfu.newRevision = *version;
        }
        else
        {
            // Not an interface image: the revision stays and the completion is an error, so the
            // process runs its timeline and ends in state 6.
            dfu.newRevision = unit.firmwareRevision;
            dfu.completion = statusImageRejected;
        }
        TUsbAudioStatus faultStatus = statusSuccess;
        dfu.neverFinishes = call.faultFires (SimFault::Kind::dfuNeverFinishes, faultStatus);
        // Each fault kind is tested on its own; a dfuError's status replaces statusImageRejected
        // as the completion.
        if (call.faultFires (SimFault::Kind::dfuError, faultStatus))
            dfu.completion = faultStatus;
        dfu.zeroTotal = call.faultFires (SimFault::Kind::dfuZeroTotal, faultStatus);
        dfu.staysAway = call.faultFires (SimFault::Kind::dfuStaysAway, faultStatus);
        if (const SimFault* fault = call.firing (SimFault::Kind::dfuInstanceId))
            dfu.instanceId = fault->instanceId;
        dfu.rebootingPlug = call.unit->plugId;
        // The unit is taken away from the plugged units. The call then drops its pointer, and
        // markChanged has the away state saved.
        store->state.startReboot (call.entry.unitIndex);
        call.unit = nullptr;
        call.markChanged();
    }
    return call.finish (status);
}

TUsbAudioStatus SimDriver::getDfuStatus (uint32_t* processState, uint32_t* bytesDone, uint32_t* bytesTotal,
                                         TUsbAudioStatus* completionStatus)
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "GetDfuStatus");
    TUsbAudioStatus status = call.ready() ? statusSuccess : statusStateUnavailable;
    if (status == statusSuccess
        && (processState == nullptr || bytesDone == nullptr || bytesTotal == nullptr || completionStatus == nullptr))
        status = statusInvalidParameter;
    if (status == statusSuccess && ! dfu.active)
        status = statusInvalidParameter;
    if (status == statusSuccess && (status = call.injectedStatus()) == statusSuccess)
    {
        const auto elapsed = nowMs() - dfu.startMs;
        const auto duration = dfu.durationMs;
        const auto total = static_cast<int64_t> (dfu.totalBytes);
        uint32_t state = 5;
        int64_t done = total;
        // Tested first, so a hanging process stays in state 3 at half the bytes from the 10% mark
        // on; before that it shows state 2 like any other.
        if (dfu.neverFinishes && elapsed >= duration / 10)
        {
            state = 3;
            done = total / 2;
        }
        else if (elapsed < duration / 10)
        {
            state = 2;
            done = 0;
        }
        else if (elapsed < duration * 8 / 10)
        {
            state = 3;
            // Writing covers 10% to 80% of the duration. With 4000 ms and 131072 bytes, a read at
            // 1800 ms gives 131072 × 1400 / 2800 = 65536. The max keeps the divisor at least 1.
            done = total * (elapsed - duration / 10) / std::max<int64_t> (duration * 7 / 10, 1);
        }
        else if (elapsed < duration)
        {
            state = 4;
        }
        else if (dfu.completion != statusSuccess)
        {
            state = 6;
        }
        // Every read in state 5 or 6 calls this, but after the first one rebootingPlug is 0 and it
        // returns at once. The states keep being reported until EndDfuProc resets `dfu`.
        if (state >= 5)
            endDfuReboot (call, true);
        *processState = state;
        *bytesDone = dfu.zeroTotal ? 0 : static_cast<uint32_t> (done);
        *bytesTotal = dfu.zeroTotal ? 0 : dfu.totalBytes;
        *completionStatus = state >= 5 ? dfu.completion : statusSuccess;
        // The four reported words go to the journal in this order.
        const uint32_t words[4] = { *processState, *bytesDone, *bytesTotal, *completionStatus };
        call.entry.data = hexOf (words);
    }
    return call.finish (status);
}

TUsbAudioStatus SimDriver::endDfuProc()
{
    std::lock_guard<std::mutex> guard (mutex);
    SimCall call (*this, "EndDfuProc");
    const auto status = call.injectedStatus();
    if (status == statusSuccess)
    {
        // Closed before its end, the process leaves the unit on its old firmware.
        if (dfu.active && ! dfu.neverFinishes)
            endDfuReboot (call, nowMs() - dfu.startMs >= dfu.durationMs);
        // Clearing `dfu` makes a new download possible; the loaded image is kept.
        dfu = DfuProcess();
    }
    return call.finish (status);
}

void SimDriver::endDfuReboot (SimCall& call, bool completed)
{
    // When the state is not ready, rebootingPlug is kept, so a later status read or EndDfuProc can
    // retry.
    if (dfu.rebootingPlug == 0 || ! call.ready())
        return;
    // When no away unit has this plug id, only rebootingPlug is cleared.
    if (SimPluggedUnit* away = store->state.findRebooting (dfu.rebootingPlug))
    {
        // The revision changes only when the process completed with status 0. An instance id fault
        // renames the unit either way.
        if (completed && dfu.completion == statusSuccess)
            away->unit.firmwareRevision = dfu.newRevision;
        if (! dfu.instanceId.empty())
            away->unit.instanceId = dfu.instanceId;
        call.markChanged();
        // With staysAway the unit remains away; otherwise endReboot brings it back, given the
        // memory folder and the wall-clock time.
        if (! dfu.staysAway)
            store->state.endReboot (dfu.rebootingPlug, store->memoryFolder(), wallClockMs());
    }
    dfu.rebootingPlug = 0;
}
} // namespace qelsim
