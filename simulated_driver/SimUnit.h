// The model of one simulated unit: its driver-level properties and the unit's own rules
// behind every extension-unit control (0xA1 interface, 0xA4 modules). A request the unit
// would refuse gets an error status, never a silent success. Built from a scenario,
// stored in the shared state file through toJson/fromJson; bulky memories in SimMemory.
// Not thread-safe: callers hold the simulator's state lock for each call.
#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include <nlohmann/json.hpp>

#include "SimMemory.h"
#include "SimModule.h"
#include "SimStatus.h"

namespace qelsim
{
// A channel's signal as the meters see it, relative to full scale, before the input gain.
struct SimSignal
{
    enum class Shape
    {
        sine,
        square
    };
    Shape shape = Shape::sine;
    double level = 0.0;     // peak amplitude, 1.0 = full scale
    double variation = 0.0; // 0 to 1: how far the amplitude wanders around `level` over time

    // The amplitude at nowMs (wall-clock ms) relative to `level`: 1 without variation, else
    // 1 + variation x (0.6 sin(2 pi t / 1700 ms + c) + 0.4 sin(2 pi t / 230 ms + 2c)), with
    // c the channel number, so channels move apart and every reader sees the same value.
    double amplitudeFactor (int64_t nowMs, int channel) const;
    // Peak and mean square relative to full scale after the gain and the factor, clipped at
    // full scale.
    double peak (double gain, double factor = 1.0) const;
    double meanSquare (double gain, double factor = 1.0) const;
};

class SimUnit
{
public:
    // Validates a scenario unit object and builds the unit from it; bad input fails with a
    // clear message (naming the key), leaving `unit` unchanged.
    static SimResult fromScenario (const nlohmann::json& scenario, SimUnit& unit);
    // The units of a scenario file: its "units" array (each inheriting the file's "name"
    // when it has none), or the file itself as one unit.
    static std::vector<nlohmann::json> unitsOfScenario (const nlohmann::json& file);

    // The full mutable state, in the scenario format (human-readable, hex where it helps).
    nlohmann::json toJson() const;
    static SimResult fromJson (const nlohmann::json& state, SimUnit& unit);

    // Writes the scenario's initial flash contents (module flash, extended flash, a QEL-T
    // image) and lets QEL-T modules load their image, as at power-up. Call once at plug.
    SimResult seedMemory (SimMemory& memory);

    // Driver-level fields.
    std::string name;
    std::string instanceId;
    uint32_t usbMode = 0;
    uint32_t firmwareRevision = 0x4830;
    uint32_t factoryRevision = 0x4830; // what a revert to the factory image gives
    uint32_t sampleRate = 48000;
    std::vector<uint32_t> supportedSampleRates { 44100, 48000, 88200, 96000, 176400, 192000 };
    uint32_t asioInstanceId = 1;
    uint32_t asioPreferredSize = 512;
    std::vector<uint32_t> asioSizes { 64, 128, 256, 512, 1024, 2048 };
    uint32_t inputFormatId = 1;
    uint32_t outputFormatId = 2;
    std::string inputProfile = "rec";
    std::string outputProfile = "plb";
    bool failsToOpen = false;
    bool apiIncompatible = false;

    // The modules as the unit is plugged at nowMs (wall-clock ms): a QEL-T gets ready later.
    void powerUpModules (int64_t nowMs);
    // Restarts every module as at power-up (after an interface firmware download or a
    // revert): each module is reset, a QEL-T reloads its image from extended flash.
    void restartModules (SimMemory& memory, int64_t nowMs);

    // Extension-unit requests; nowMs is wall-clock milliseconds (shared across processes).
    // A get only reads: what changes with time is computed from nowMs, never stored.
    TUsbAudioStatus controlGet (uint8_t unitId, uint8_t selector, uint8_t channel, uint8_t* data,
                                uint16_t length, const SimMemory& memory, int64_t nowMs) const;
    TUsbAudioStatus controlSet (uint8_t unitId, uint8_t selector, uint8_t channel, const uint8_t* data,
                                uint16_t length, SimMemory& memory, int64_t nowMs);

    // A channel's signal level for the meters: peak amplitude relative to full scale
    // (1.0 = full scale), before the input gain.
    // A negative variation keeps the channel's variation.
    SimResult setMeterLevel (bool input, int channel, double level, double variation = -1.0);
    // QEL-C: the current drawn from the variable supply, in amperes.
    SimResult setLoadCurrent (int slot, double amperes);

    uint16_t generation() const;
    // The highest sample rate the modules allow (48000 with a QEL-M, QEL-T or QEL-B), Hz.
    uint32_t maximumSampleRate() const;
    int numInputs() const;
    int numOutputs() const;
    const SimModule& module (int slot) const { return modules[static_cast<size_t> (slot)]; }
    // A short description of the slots, e.g. "QEL-A(8) + QEL-C(7)".
    std::string describeModules() const;

    // The checksum of the calibration block and of the QEL-T image header over 32-bit words.
    static uint32_t checksum (const uint32_t* words, size_t count);
    static uint32_t checksumOfBytes (const uint8_t* bytes, size_t wordCount);

    struct Input
    {
        uint8_t micGain = 1;
        uint8_t constantCurrent = 0;
        std::optional<std::array<uint8_t, 128>> teds; // absent: no TEDS chip
        SimSignal signal;
    };
    struct Output
    {
        uint8_t ampGain = 255;
        SimSignal signal;
    };
    struct FlashSeed
    {
        SimMemory::Region region;
        uint32_t address;
        std::vector<uint8_t> bytes;
    };

private:
    friend class SimUnitJson;

    std::array<SimModule, 2> modules;
    std::vector<Input> inputs;
    std::vector<Output> outputs;
    uint8_t clockSource = 1;
    std::optional<uint8_t> lockStatusOverride;
    std::array<uint8_t, 2> headphoneMonitor {};
    std::array<uint8_t, 32> calibration {};
    uint32_t moduleFlashAddress = 0;
    std::vector<FlashSeed> flashSeeds; // consumed by seedMemory, not part of the state

    void resizeChannels();
    bool isValidClockSource (uint8_t source) const;
    uint8_t lockStatus (int64_t nowMs) const;
    uint8_t moduleStatusByte() const;
    uint8_t reportedTypeByte() const;
    uint8_t actualTypeByte() const;
    // True when the unit's input channel is a microphone input of its module (gain,
    // constant current, TEDS); false also when there is no such channel.
    bool isMicrophoneChannel (int channel) const;
    double inputGain (int channel) const;
    // The peak or mean-square words of every channel of one side.
    void meters (uint8_t selector, uint8_t* data, int64_t nowMs) const;
    // One control of the interface unit: whether it exists for a channel, its length, and
    // what a get and a set do once both are checked (null: the direction is refused).
    struct InterfaceControl;
    static const std::vector<InterfaceControl>& interfaceControls();
    // The control a request names, once it exists for the channel and the length fits;
    // null with `status` telling why not (stalled, or invalid parameter for a bad length).
    const InterfaceControl* interfaceControl (bool isSet, uint8_t selector, uint8_t channel, uint16_t length,
                                              TUsbAudioStatus& status) const;
    TUsbAudioStatus moduleGet (uint8_t selector, uint8_t channel, uint8_t* data, uint16_t length,
                               const SimMemory& memory, int64_t nowMs) const;
    TUsbAudioStatus moduleSet (uint8_t selector, uint8_t channel, const uint8_t* data, uint16_t length,
                               SimMemory& memory, int64_t nowMs);
};
} // namespace qelsim
