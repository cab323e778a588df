/*
 * Names every element, property and option key as a juce::Identifier whose text matches the member
 * name, gathered in one object. The constructor is private and get() returns a single
 * function-local static, so every caller reads the same members and none can build another copy.
 * The members are const, so nothing changes them after construction.
 */
#pragma once

#include <juce_core/juce_core.h>

/** The process-wide identifiers that name the elements and properties of the
    command-line session trees and identify the command options. Created once on
    first use, never changed; safe to read from any thread. */
class SessionIdentifiers
{
public:
    // Returns a reference to the one static instance; callers compare option keys against its
    // members, so the same object is used everywhere.
    static const SessionIdentifiers& get();

    const juce::Identifier Modules { "Modules" };
    // Key of the slot option that Verb::slotRow() builds and Verb::getSlot() reads back.
    const juce::Identifier OneBasedModuleSlot { "OneBasedModuleSlot" };
    const juce::Identifier AnalogModule { "AnalogModule" };
    const juce::Identifier Module { "Module" }; // a slot whose module's settings were left out
    const juce::Identifier ComboModule { "ComboModule" };
    const juce::Identifier AUX_OUTPUT { "AUX_OUTPUT" };
    const juce::Identifier AUX_INPUT { "AUX_INPUT" };
    const juce::Identifier DC5V_POWER_ENABLED { "DC5V_POWER_ENABLED" };
    const juce::Identifier VARIABLE_DC_POWER_ENABLED { "VARIABLE_DC_POWER_ENABLED" };
    const juce::Identifier TARGET_MILLIVOLTS { "TARGET_MILLIVOLTS" };
    const juce::Identifier DC_CURRENT_RANGE { "DC_CURRENT_RANGE" };
    const juce::Identifier DC_CURRENT_MAX_MILLIAMPS { "DC_CURRENT_MAX_MILLIAMPS" };
    const juce::Identifier OVER_CURRENT_THRESHOLD_AMPERES { "OVER_CURRENT_THRESHOLD_AMPERES" };
    const juce::Identifier OVER_CURRENT_THRESHOLD_MILLIAMPS { "OVER_CURRENT_THRESHOLD_MILLIAMPS" };
    const juce::Identifier TDM { "TDM" };
    const juce::Identifier ControlRegister { "ControlRegister" };
    const juce::Identifier OutputShiftEnabled { "OutputShiftEnabled" };
    const juce::Identifier InputShiftEnabled { "InputShiftEnabled" };
    const juce::Identifier OutputShiftBits { "OutputShiftBits" };
    const juce::Identifier InputShiftBits { "InputShiftBits" };
    const juce::Identifier OutputPhaseDelay { "OutputPhaseDelay" };
    const juce::Identifier InputPhaseDelay { "InputPhaseDelay" };
    // TDMVerb::isClockSink() looks up the clock mode option by this key, so the shift and phase
    // delay checks depend on it.
    const juce::Identifier CLOCK_SINK { "CLOCK_SINK" };
    const juce::Identifier SCLK_POL { "SCLK_POL" };
    // TDMVerb::getFrameSize() reads this option, and the word size, FSYNC width and FSYNC position
    // checks compare against it.
    const juce::Identifier BitsPerFrame { "BitsPerFrame" };
    const juce::Identifier BitsPerWord { "BitsPerWord" };
    const juce::Identifier LogicLevelToggle { "LogicLevelToggle" };
    const juce::Identifier FsyncFormatRegister { "FsyncFormatRegister" };
    const juce::Identifier WIDTH { "WIDTH" };
    const juce::Identifier POSITION { "POSITION" };
    const juce::Identifier HeadphoneModule { "HeadphoneModule" };
    const juce::Identifier HeadphoneImpedanceSelect { "HeadphoneImpedanceSelect" };
    const juce::Identifier ZelkQELSession { "ZelkQELSession" };
    const juce::Identifier LoadFile { "LoadFile" };
    const juce::Identifier SaveFile { "SaveFile" };
    const juce::Identifier OutputGroups { "OutputGroups" };
    const juce::Identifier OutputGroup { "OutputGroup" };
    const juce::Identifier InputGroups { "InputGroups" };
    const juce::Identifier InputGroup { "InputGroup" };
    const juce::Identifier Expanded { "Expanded" };
    const juce::Identifier QELModel { "QELModel" };
    const juce::Identifier ClockSource { "ClockSource" };
    const juce::Identifier ASIOBufferSize { "ASIOBufferSize" };
    const juce::Identifier SampleRate { "SampleRate" };
    const juce::Identifier WASAPIEnabled { "WASAPIEnabled" };
    const juce::Identifier Inputs { "Inputs" };
    const juce::Identifier Input { "Input" };
    const juce::Identifier Outputs { "Outputs" };
    const juce::Identifier Output { "Output" };
    const juce::Identifier ConstantCurrent { "ConstantCurrent" };
    const juce::Identifier TEDS { "TEDS" };
    const juce::Identifier MicGain { "MicGain" };

private:
    // Private, so get() is the only way to reach an instance.
    SessionIdentifiers() = default;
};
