// Small value types shared by the module objects and their users: the kind of a channel,
// a clock source of the unit, and a module with a channel index inside it.
#pragma once

#include <juce_core/juce_core.h>

class QELModule;

// The type code of a module. The unit reports a 4-bit code per slot (the codes of each kind's
// first version: none, A, S, M, L, T, Tv2, C, H, B, Tv3); units with the actual-module-types
// control also tell the exact version (all codes 0 to 13).
enum ModuleTypeCode : int
{
    noModuleCode = 0,
    qelAModuleCode = 1, // QEL-Av2
    qelSModuleCode = 2,
    qelMModuleCode = 3,
    qelLModuleCode = 4,
    qelTv1ModuleCode = 5, // the first QEL-T: no TDM controls
    qelTv2ModuleCode = 6,
    qelCModuleCode = 7,
    qelAv3ModuleCode = 8,
    qelHModuleCode = 9,
    qelBModuleCode = 10,
    qelTv3ModuleCode = 11,
    qelSv2ModuleCode = 12,
    qelLv2ModuleCode = 13,
    numModuleTypeCodes = 14
};

// The kind of one channel of a module; a plain signed integer in sessions and panels.
enum ChannelType : int
{
    noChannel = -1,             // empty slot
    micInputChannel = 0,        // microphone input with gain, constant current and TEDS
    mbInputChannel = 1,         // QEL-M input
    sVoltageMonitorChannel = 2, // QEL-S voltage monitor input
    sCurrentMonitorChannel = 3, // QEL-S current monitor input
    tdmInputChannel = 4,
    hVoltageMonitorChannel = 5, // QEL-H voltage monitor input
    hCurrentMonitorChannel = 6, // QEL-H current monitor input
    bluetoothInputChannel = 7,
    amplifierOutputChannel = 8, // QEL-A, QEL-S
    mbOutputChannel = 9,        // QEL-M output
    tdmOutputChannel = 10,
    lineOutputChannel = 11,      // QEL-L, QEL-C
    headphoneOutputChannel = 12, // QEL-H
    bluetoothOutputChannel = 13
};

// The identifier of a clock source, as the unit's clock selector takes it.
enum ClockSourceIdentifier : int
{
    internalClockSource = 1,
    usbClockSource = 2,
    firstTDMClockSource = 3 // the TDM clock of a QEL-T module in slot 0; slot 1's is the next
};

// One clock source of the unit and the name it is shown by.
struct ClockSource
{
    int identifier = 0;
    juce::String name;

    bool operator== (const ClockSource& other) const { return identifier == other.identifier && name == other.name; }
    bool operator!= (const ClockSource& other) const { return ! operator== (other); }
};

// A module object (owned by its unit, null when the channel belongs to none) and the
// channel's index inside that module.
struct ModuleChannel
{
    QELModule* module = nullptr;
    int index = 0;
};
