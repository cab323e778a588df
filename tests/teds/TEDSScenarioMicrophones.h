#pragma once

// The TEDS memories of the simulated driver's scenario files: a 1/2" free-field
// measurement microphone (every case bit 0) and a 1/4" pressure microphone (every
// case bit 1). The scenario files hold their images as hex under "teds".

#include "TEDSImageWriter.h"

namespace ScenarioMicrophones
{
// 1/2" free-field, prepolarized, 45.3 mV/Pa at 251 Hz, calibrated 12 Mar 2026.
inline TEDSImageWriter freeFieldHalfInch()
{
    TEDSImageWriter writer;
    writer.basicTEDS (43, 512, 2, 1, 2461337); // version "B"

    MicrophoneRecord record;
    record.sensitivity = 42097;      // 0.0453 V/Pa
    record.referenceFrequency = 191; // 251 Hz
    record.polarization = 0;         // prepolarized
    record.micType = 0;              // free field
    record.micSize = 1;              // 1/2"
    record.equivalentVolume = 10;    // 1e-08 m^3
    record.polarity = 0;
    record.calibrationDate = 10297; // 12 Mar 2026
    record.calibrationInitials = initials ("JKL");
    record.calibrationPeriod = 365;
    record.measurementId = 17;
    record.writeTo (writer);

    writer.sealWithChecksum();
    return writer;
}

// 1/4" pressure, 200 V polarization, low 4 mV/Pa and high 40 mV/Pa at 1 kHz, with a
// test gain and a corrected response; calibrated 4 Nov 2025.
inline TEDSImageWriter pressureQuarterInch()
{
    TEDSImageWriter writer;
    writer.basicTEDS (43, 518, 1, 3, 3105822); // version "A"

    MicrophoneRecord record;
    record.sensitivityCase = true;
    record.defaultSensitivity = 1; // low sensitivity
    record.multiplexer = 1;
    record.lowSensitivity = 29960;   // 0.004 V/Pa
    record.highSensitivity = 41474;  // 0.04 V/Pa
    record.referenceFrequency = 231; // 989 Hz
    record.polarization = 2;         // 200 V
    record.testGainCase = true;
    record.testGain = 602;       // 6.02 dB
    record.micType = 1;          // pressure
    record.micSize = 2;          // 1/4"
    record.equivalentVolume = 2; // 2e-09 m^3
    record.responseCase = true;
    const std::uint32_t response[9] = {
        1,   // corrected
        56,  // lowest high-pass cutoff 1 Hz
        186, // high-pass cutoff 2 Hz
        35,  // low-pass cutoff of the low lift 20 Hz
        61,  // high/low lift 1.2
        180, // resonance 70 kHz
        102, // quality factor 1.5
        40,  // second resonance 100 kHz
        40,  // its quality factor 2
    };
    std::copy (std::begin (response), std::end (response), record.response);
    record.polarity = 1;
    record.calibrationDate = 10169; // 4 Nov 2025
    record.calibrationInitials = initials ("MRW");
    record.calibrationPeriod = 730;
    record.measurementId = 1021;
    record.writeTo (writer);

    writer.sealWithChecksum();
    return writer;
}
} // namespace ScenarioMicrophones
