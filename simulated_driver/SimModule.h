// One module in a slot of a simulated unit: its reported and actual type codes, its
// channel layout, and the module's own registers (QEL-C, QEL-B, QEL-T) with their rules.
// Owned by its SimUnit; called under the simulator's state lock.
#pragma once

#include <cstdint>
#include <map>
#include <string>

#include "SimMemory.h"
#include "SimStatus.h"

namespace qelsim
{
class SimModule
{
public:
    enum class Kind
    {
        none,
        a,
        s,
        m,
        l,
        t,
        c,
        h,
        b
    };

    // Fresh module of the given reported and actual codes, with power-on registers.
    static SimModule make (int slot, uint8_t reportedCode, uint8_t actualCode);

    int slot = 0;
    uint8_t reportedCode = 0; // the 4-bit code the unit reports (selects the host's module object)
    uint8_t actualCode = 0;   // the 4-bit "actual module types" code

    Kind kind() const { return kindOf (reportedCode); }
    static Kind kindOf (uint8_t reportedCode);
    // The kind's name in scenarios and listings: "empty", "QEL-A", ... "QEL-B".
    static const char* labelOf (Kind kind);
    bool isEmpty() const { return kind() == Kind::none; }
    int numInputs() const;
    int numOutputs() const;
    // Inputs with gain, constant current and TEDS.
    bool isMicrophoneInput (int localInput) const;
    bool hasFlash() const { return kind() == Kind::c || kind() == Kind::b; }
    bool hasRegisters() const { return kind() == Kind::c || kind() == Kind::b || kind() == Kind::t; }

    // QEL-T: ready (state register 5) at nowMs, not resetting.
    bool isTdmReady (int64_t nowMs) const;
    // QEL-T: ready and running a loaded image.
    bool isTdmRunning (int64_t nowMs) const;

    TUsbAudioStatus readRegister (uint8_t reg, uint16_t& value, int64_t nowMs) const;
    TUsbAudioStatus writeRegister (uint8_t reg, uint16_t value, int64_t nowMs);
    // A module reset: the module restarts and loads its firmware (QEL-T from extended flash).
    void reset (SimMemory& memory, int64_t nowMs);
    // QEL-C: the current drawn from the variable supply; may trip the over-current latch.
    void setLoadCurrent (double amperes);
    // The module as the unit is plugged: a QEL-T or QEL-C is ready readyDelayMs after nowMs.
    void powerUp (int64_t nowMs);

    // QEL-C: the variable supply's source resistance (ohms) behind the measured voltage, and
    // the temperature rise of the sensor per watt the supply delivers (1/16 degree C units).
    static constexpr double comboSourceOhms = 0.2;
    static constexpr double comboHeatingPerWatt = 32.0;
    // Marks the module's flash as reprogrammed: the next reset runs the image in flash.
    void noteFlashWritten() { flashWritten = true; }

    // QEL-C/QEL-B: the version of the image at module flash 0x2000 when it is a whole image of
    // this module's kind whose checksum holds (see SimImage), else 0xFFFF (no firmware).
    uint16_t armImageVersion (const SimMemory& memory) const;

    // The QEL-T version that an image header at extended-flash 0x30000 gives: its version
    // when the header's checksum holds, else 0xFFFF.
    static uint16_t tdmImageVersion (const SimMemory& memory);

    static constexpr uint32_t tdmImageAddress = 0x30000;
    static constexpr uint32_t armImageAddress = 0x2000;
    static constexpr uint16_t tdmReadyState = 5;
    static constexpr uint16_t tdmLoadingState = 1;

    // QEL-C current ranges: amperes per step of the threshold and the measured current.
    static double comboStepAmperes (int rangeIndex);

    std::map<uint8_t, uint16_t> registers;        // live register values
    std::map<uint8_t, uint16_t> powerOnRegisters; // values after a reset
    double loadCurrent = 0.0;                     // QEL-C: amperes drawn from the variable supply when on
    bool flashWritten = false;                    // QEL-C/QEL-B: flash written since the last reset
    int64_t readyDelayMs = 0;                     // QEL-T/QEL-C: time from a plug, a reset or the unit's restart until ready
    int64_t readyAtMs = 0;                        // QEL-T/QEL-C: wall-clock ms at which the running reset ends
    uint16_t tdmVersion = 0xFFFF;                 // QEL-T: version of the loaded image, 0xFFFF none

private:
    TUsbAudioStatus writeComboRegister (uint8_t reg, uint16_t value);
    void updateComboLatch();
    uint16_t comboMeasuredCurrent() const;
    uint16_t comboMeasuredMillivolts() const;
    uint16_t comboTemperature() const;
};
} // namespace qelsim
