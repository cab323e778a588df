/*
 * Backs the Library function table with an in-memory QEL unit held in one file-scope
 * FakeInterface. makeLibrary fills each entry with a lambda that reads or writes that shared
 * object. Every setter first appends a text line to calls, then returns failingSetCode if it is
 * non-zero, and only then checks the channel or slot. Input channels run across both module slots,
 * centre first. inputCount and micInputs decide which of those channels are microphone inputs.
 * captureLines turns what a verb prints to std::cout into lines.
 */
#include "FakeInterface.h"

#include <iostream>
#include <sstream>

namespace
{
// Every lambda and helper refers to this one object, so reset must run before makeLibrary in each
// test, and tests that share it must not overlap.
FakeInterface fake;

// Number of channels a module type adds to the flat input list; any type not named here adds 4.
int inputCount (int type)
{
    switch (type)
    {
        case QEL_MODULE_T:
        case QEL_MODULE_M: return 10;
        case QEL_MODULE_B: return 2;
        case QEL_MODULE_NONE: return 0;
        default: return 4;
    }
}

// How many of a module's first channels have gain, constant current and TEDS controls; other types
// have none.
int micInputs (int type)
{
    switch (type)
    {
        case QEL_MODULE_A:
        case QEL_MODULE_L:
        case QEL_MODULE_C: return 4;
        case QEL_MODULE_S:
        case QEL_MODULE_H: return 2;
        default: return 0;
    }
}

// Below the centre module's input count a channel belongs to slot 0; otherwise it belongs to slot
// 1, offset by that count. With modules A and A, channel 6 is 6 - 4 = 2 in the outer slot, which
// is below its 4 mic inputs, so it is a mic.
int isMic (int channel)
{
    if (channel < 0)
        return 0;
    const auto first = inputCount (fake.moduleTypes[0]);
    if (channel < first)
        return channel < micInputs (fake.moduleTypes[0]) ? 1 : 0;
    return channel - first < micInputs (fake.moduleTypes[1]) ? 1 : 0;
}

void log (const std::string& text) { fake.calls.push_back (text); }

// Returns 0 when the module in the slot accepts the id, QEL_ERROR_INVALID_MODULE_SLOT for a slot
// other than 0 or 1, and QEL_ERROR_NOT_SUPPORTED otherwise. A C module takes ids whose bits from
// 16 up equal 0xC, plus ids 0 and 1. A T module takes ids whose bits from 12 up equal 0xD. An H
// module takes only QEL_HEADPHONE_MONITOR_SELECT.
int slotCode (int slot, int id)
{
    if (slot < 0 || slot > 1)
        return QEL_ERROR_INVALID_MODULE_SLOT;
    const auto type = fake.moduleTypes[slot];
    const bool supported = (type == QEL_MODULE_C && (id >> 16) == 0xC)
                           || (type == QEL_MODULE_T && (id >> 12) == 0xD)
                           || (type == QEL_MODULE_H && id == QEL_HEADPHONE_MONITOR_SELECT)
                           || (type == QEL_MODULE_C && (id == 0 || id == 1));
    return supported ? 0 : QEL_ERROR_NOT_SUPPORTED;
}
}

FakeInterface& FakeInterface::get() { return fake; }
FakeInterface& FakeInterface::reset()
{
    fake = FakeInterface();
    return fake;
}

Library::Ptr FakeInterface::makeLibrary()
{
    Library::Ptr library (new Library());
    auto& l = *library;

    // Settings reach the in-memory unit at once: a new context has nothing left to write.
    l.QEL_initialize = [] {};
    l.QEL_isQELConnected = [] { return fake.connected ? 1 : 0; };
    // The in-memory unit never changes under a context: no failure to tell.
    l.QEL_getErrorString = [] (char* buffer, uint64_t size) {
        if (buffer != nullptr && size > 0)
            buffer[0] = 0;
    };
    l.QEL_getNumInputChannels = [] { return inputCount (fake.moduleTypes[0]) + inputCount (fake.moduleTypes[1]); };
    l.QEL_getNumOutputChannels = [] { return 4; };
    l.QEL_getModuleType = [] (int slot) { return slot == 0 || slot == 1 ? fake.moduleTypes[slot] : 0; };
    l.QEL_hasComboModule = [] (int slot) { return (slot == 0 || slot == 1) && fake.moduleTypes[slot] == QEL_MODULE_C ? 1 : 0; };
    l.QEL_hasTModule = [] (int slot) { return (slot == 0 || slot == 1) && fake.moduleTypes[slot] == QEL_MODULE_T ? 1 : 0; };
    l.QEL_hasInputGainControl = isMic;
    l.QEL_hasConstantCurrentControl = isMic;
    l.QEL_hasTEDS = isMic;
    // A mic channel that was never set reads as gain 1.
    l.QEL_getInputGain = [] (int channel, int* gain) -> int {
        if (! isMic (channel))
            return QEL_ERROR_INVALID_INPUT;
        *gain = fake.gains.count (channel) ? fake.gains[channel] : 1;
        return 0;
    };
    // The call is logged before any check, so a failed or rejected set still shows up in calls.
    l.QEL_setInputGain = [] (int channel, int gain) -> int {
        log ("setInputGain " + std::to_string (channel) + " " + std::to_string (gain));
        if (fake.failingSetCode != 0)
            return fake.failingSetCode;
        if (! isMic (channel))
            return QEL_ERROR_INVALID_INPUT;
        fake.gains[channel] = gain;
        return 0;
    };
    l.QEL_getConstantCurrentState = [] (int channel, int* state) -> int {
        if (! isMic (channel))
            return QEL_ERROR_INVALID_INPUT;
        *state = fake.ccp[channel];
        return 0;
    };
    l.QEL_setConstantCurrentState = [] (int channel, int state) -> int {
        log ("setConstantCurrentState " + std::to_string (channel) + " " + std::to_string (state));
        if (fake.failingSetCode != 0)
            return fake.failingSetCode;
        // Only the low byte decides the stored state, so a state of 256 passed through unchanged
        // would store 0.
        fake.ccp[channel] = (state & 0xff) != 0 ? 1 : 0;
        return 0;
    };
    // The size needed, including the terminating null, is reported before the size check. A caller
    // can therefore retry with a large enough buffer after QEL_ERROR_BUFFER_TOO_SMALL. An empty
    // teds gives QEL_ERROR_NO_TEDS.
    l.QEL_getTEDSProperties = [] (int, char* buffer, uint64_t size, uint64_t* required) -> int {
        if (fake.teds.empty())
            return QEL_ERROR_NO_TEDS;
        if (required != nullptr)
            *required = fake.teds.size() + 1;
        if (size < fake.teds.size() + 1)
            return QEL_ERROR_BUFFER_TOO_SMALL;
        std::memcpy (buffer, fake.teds.c_str(), fake.teds.size() + 1);
        return 0;
    };
    // The parameter id is ignored: every device parameter reads and writes clockSource.
    l.QEL_getDeviceIntParameter = [] (int, int* value) { *value = fake.clockSource; return 0; };
    l.QEL_setDeviceIntParameter = [] (int, int value) -> int {
        log ("setDeviceIntParameter " + std::to_string (value));
        if (fake.failingSetCode != 0)
            return fake.failingSetCode;
        fake.clockSource = value;
        return 0;
    };
    // The output is zeroed first so a rejected read yields 0; operator[] also reads a parameter
    // that was never set as 0.
    l.QEL_getModuleIntParameter = [] (int slot, int id, int* value) -> int {
        *value = 0;
        if (auto code = slotCode (slot, id))
            return code;
        *value = fake.intParameters[{ slot, id }];
        return 0;
    };
    l.QEL_setModuleIntParameter = [] (int slot, int id, int value) -> int {
        // The id is logged in hexadecimal here but in decimal by setModuleDoubleParameter, and
        // expected call strings must match each form.
        log ("setModuleIntParameter " + std::to_string (slot) + " " + juce::String::toHexString (id).toStdString()
             + " " + std::to_string (value));
        if (fake.failingSetCode != 0)
            return fake.failingSetCode;
        if (auto code = slotCode (slot, id))
            return code;
        fake.intParameters[{ slot, id }] = value;
        return 0;
    };
    l.QEL_getModuleDoubleParameter = [] (int slot, int id, double* value) -> int {
        *value = 0;
        if (auto code = slotCode (slot, id))
            return code;
        *value = fake.doubleParameters[{ slot, id }];
        return 0;
    };
    l.QEL_setModuleDoubleParameter = [] (int slot, int id, double value) -> int {
        log ("setModuleDoubleParameter " + std::to_string (slot) + " " + std::to_string (id) + " "
             + juce::String (value).toStdString());
        if (fake.failingSetCode != 0)
            return fake.failingSetCode;
        if (auto code = slotCode (slot, id))
            return code;
        fake.doubleParameters[{ slot, id }] = value;
        return 0;
    };

    return library;
}

// Swaps std::cout's buffer for a string buffer while action runs, then splits the text at each
// newline. A final newline adds no empty line, blank lines in the middle are kept, and any
// carriage return stays at the end of its line.
std::vector<std::string> captureLines (const std::function<void()>& action)
{
    std::ostringstream captured;
    auto* previous = std::cout.rdbuf (captured.rdbuf());
    action();
    std::cout.rdbuf (previous);

    std::vector<std::string> lines;
    std::istringstream in (captured.str());
    for (std::string line; std::getline (in, line);)
        lines.push_back (line);
    return lines;
}
