/*
 * Table tests of ComboVerb, HeadphoneVerb and TDMVerb against the fake unit, plus ComboVerb's
 * number and current formatting and TDMVerb's shortest decimal text. Rows check which slot a verb
 * picks, the checks made before anything is written, the order of writes and the exact module
 * parameter calls logged.
 */
#include "CommandCase.h"
#include "ComboVerb.h"
#include "HeadphoneVerb.h"
#include "TDMVerb.h"

namespace
{
const int A = QEL_MODULE_A, C = QEL_MODULE_C, H = QEL_MODULE_H, T = QEL_MODULE_T;

// Sets up a QEL-C module in the given slot with the given current range, an AUX input of 5 and an
// overcurrent threshold in amperes; range 2 reads back as 250 mA.
std::function<void (FakeInterface&)> comboInRange (int slot, int range, double thresholdAmps = 0.0)
{
    return [=] (FakeInterface& f) {
        f.moduleTypes[slot] = C;
        f.intParameters[{ slot, QEL_COMBO_DC_CURRENT_RANGE }] = range;
        f.intParameters[{ slot, QEL_COMBO_AUX_INPUT }] = 5;
        f.doubleParameters[{ slot, QEL_COMBO_OVER_CURRENT_THRESHOLD_AMPERES }] = thresholdAmps;
    };
}

// Builds the line the fake logs for setModuleIntParameter, with the id in hexadecimal as the fake
// writes it.
std::string set (int slot, int id, int value)
{
    return "setModuleIntParameter " + std::to_string (slot) + " " + juce::String::toHexString (id).toStdString()
           + " " + std::to_string (value);
}
}

TEST (ComboCommand, ChecksConversionsAndOrder)
{
    // Outer slot, index 1 and shown as SLOT2, with range 2 (the 250 mA range) and a threshold of
    // 0.
    const auto outer = comboInRange (1, 2);
    // The --variable-dc-mv value is written before the enable whatever the argument order. 500 and
    // 5001 mV are out of range, and text that is not a number counts as 0 mV. --aux-out takes hex
    // up to ff, with or without a lowercase 0x, so 0Xff, a bare 0x and 100 (256) fail. --aux-in
    // only reads; given a value, it prints that value back without the prefix.
    const std::vector<CommandCase> cases {
        { outer, { "c", "--variable-dc=on", "--variable-dc-mv=600" }, { "Set SLOT2 variable DC power output voltage to 600 mV", "Enabled SLOT2 variable DC power" }, { set (1, QEL_COMBO_TARGET_MILLIVOLTS, 600), set (1, QEL_COMBO_VARIABLE_DC_POWER_ENABLED, 1) } },
        { outer, { "c", "--variable-dc-mv=500" }, { "Variable DC power supply voltage out of range: 500 mV" }, {} },
        { outer, { "c", "--variable-dc-mv=5001" }, { "Variable DC power supply voltage out of range: 5001 mV" }, {} },
        { outer, { "c", "--variable-dc-mv=volts" }, { "Variable DC power supply voltage out of range: 0 mV" }, {} },
        { outer, { "combo", "--aux-out=0xff" }, { "Set SLOT2 AUX out to ff" }, { set (1, QEL_COMBO_AUX_OUTPUT, 255) } },
        { outer, { "qel-c", "--aux-out=3f" }, { "Set SLOT2 AUX out to 3f" }, { set (1, QEL_COMBO_AUX_OUTPUT, 63) } },
        { outer, { "c", "--aux-out=0x" }, { "Invalid hexadecimal value 0x" }, {} },
        { outer, { "c", "--aux-out=0Xff" }, { "Invalid hexadecimal value 0Xff" }, {} },
        { outer, { "c", "--aux-out=100" }, { "Invalid value 100" }, {} },
        { outer, { "c", "--aux-in" }, { "SLOT2 AUX in is 5" }, {} },
        { outer, { "c", "--aux-in=0x5" }, { "Unexpected value 5" }, {} },
        { outer, { "c", "--5vdc" }, { "SLOT2 5 VDC power is disabled" }, {} },
        { outer, { "c", "--dc-current-measurement-max" }, { "SLOT2 DC current measurement maximum amperes is 250 mA" }, {} },
        { outer, { "c", "--dc-current-measurement-max=0.25" }, { "Set SLOT2 DC current measurement max to 250 uA" }, { set (1, QEL_COMBO_DC_CURRENT_RANGE, 0) } },
        { outer, { "c", "--dc-current-measurement-max=100" }, { "Set SLOT2 DC current measurement max to 250 mA" }, { set (1, QEL_COMBO_DC_CURRENT_RANGE, 2) } },
        { outer, { "c", "--dc-current-measurement-max=0.2" }, { "DC current measurement max value out of range: 200 uA" }, {} },
        { outer, { "c", "--dc-current-measurement-max=1281" }, { "DC current measurement max value out of range: 1.28 A" }, {} },
        { outer, { "c", "--dc-current-measurement-max=1260" }, { "DC current measurement max value out of range: 1260 mA" }, {} },
        { outer, { "c", "--dc-current-measurement-max=nan" }, { "DC current measurement max value out of range: nan mA" }, {} },
        { outer, { "c", "--dc-current-measurement-max=inf" }, { "DC current measurement max value out of range: inf mA" }, {} },
        { outer, { "c", "--overcurrent-threshold=nan" }, { "Overcurrent threshold out of range: nan mA" }, {} },
        { outer, { "c", "--overcurrent-threshold=-inf" }, { "Overcurrent threshold out of range: -inf mA" }, {} },
        { outer, { "c", "--overcurrent-threshold=300" }, { "Overcurrent threshold of 300 mA is too high; maximum DC current measurement is 250 mA." }, {} },
        { outer, { "c", "--overcurrent-threshold=100", "--dc-current-measurement-max=1250" }, { "Set SLOT2 DC current measurement max to 1.25 A", "Set SLOT2 overcurrent threshold to 100.0 mA" }, { set (1, QEL_COMBO_DC_CURRENT_RANGE, 3), "setModuleDoubleParameter 1 1 0.1" } },
        { outer, { "c", "--dc-current-measurement-max=100", "--overcurrent-threshold=200" }, { "Overcurrent threshold of 200 mA is too high; maximum DC current measurement is 100.0 mA." }, {} },
        { comboInRange (1, 2, 0.1), { "c", "--overcurrent-threshold" }, { "Overcurrent threshold for SLOT2 is 100.0 mA" }, {} },
        { outer, { "c", "--slot=1", "--aux-in" }, { "Not supported for this QEL" }, {} },
        { outer, { "c", "--slot=1", "--dc-current-measurement-max" }, { "QEL-C module not found for SLOT1" }, {} },
        { outer, { "c", "--slot=3", "--aux-in" }, { "Invalid module slot specified" }, {} },
        { [] (FakeInterface& f) { comboInRange (0, 2) (f); comboInRange (1, 2) (f); }, { "C", "--5vdc=on" }, { "Enabled SLOT2 5 VDC power" }, { set (1, QEL_COMBO_DC5V_POWER_ENABLED, 1) } },
        { [] (FakeInterface& f) { f.moduleTypes[1] = A; comboInRange (0, 2) (f); }, { "c", "--5vdc=off" }, { "Disabled SLOT1 5 VDC power" }, { set (0, QEL_COMBO_DC5V_POWER_ENABLED, 0) } },
        { modules (A, A), { "c", "--aux-in" }, { "QEL-C module not found" }, {} },
    };

    // The requested maximum in mA picks the range: 0.25 gives range 0 (250 uA), 100 gives range 2
    // (250 mA) and 1250 gives range 3 (1.25 A). 0.2, 1260, 1281, nan and inf are rejected. A
    // threshold is checked against any range set in the same command, which is written first. The
    // threshold is sent in amperes as a double, so 100 mA goes out as 0.1. With C in both slots,
    // slot 2 is chosen; with C only in the centre, slot 1.
    runCommandCases<ComboVerb> (cases);
}

TEST (ComboCommand, CurrentDisplay)
{
    // Each pair pins the rounding and the digits kept: for example, 1234 becomes 1230, 99.95
    // rounds up to 100.0 and 999.6 to 1000.
    const std::pair<double, const char*> significant[] = {
        { 250, "250" },
        { 1.25, "1.25" },
        { 0.25, "0.250" },
        { 3, "3.00" },
        { 1234, "1230" },
        { 12345, "12300" },
        { 0.0625, "0.0625" },
        { 1, "1.000" },
        { 100, "100.0" },
        { 99.95, "100.0" },
        { 999.6, "1000" },
        { 0, "0.00" },
        { -2.5, "-2.50" },
    };
    for (auto& [value, text] : significant)
        EXPECT_EQ (ComboVerb::formatSignificant (value), text) << value;

    // Currents from 1 A up are shown in A, from 1 mA up in mA, and below that in uA. So 0 shows as
    // 0.00 uA, and 1600 * 6.25e-5 = 0.1 A shows as 100.0 mA.
    const std::pair<double, const char*> currents[] = {
        { 0.25, "250 mA" },
        { 0.00025, "250 uA" },
        { 1.25, "1.25 A" },
        { 0.003, "3.00 mA" },
        { 0, "0.00 uA" },
        { 1600 * 6.25e-5, "100.0 mA" },
        { 1.0, "1.000 A" },
    };
    for (auto& [value, text] : currents)
        EXPECT_EQ (ComboVerb::formatCurrent (value), text) << value;
}

TEST (HeadphoneCommand, SelectsAndShowsTheChannel)
{
    // A channel is matched by its full word or its first letter in any case, with left writing 1
    // and right 2. Without --slot the first QEL-H slot is used, and an empty value reads the
    // current channel.
    const std::vector<CommandCase> cases {
        { modules (H, C), { "headphone", "--hp-channel=L" }, { "Set SLOT1 headphone impedance channel to left" }, { set (0, QEL_HEADPHONE_MONITOR_SELECT, 1) } },
        { modules (H, C), { "hp", "--headphone-impedance-select=LEFT" }, { "Set SLOT1 headphone impedance channel to left" }, { set (0, QEL_HEADPHONE_MONITOR_SELECT, 1) } },
        { modules (C, H), { "h", "--hp-channel=Right" }, { "Set SLOT2 headphone impedance channel to right" }, { set (1, QEL_HEADPHONE_MONITOR_SELECT, 2) } },
        { modules (H, H), { "head", "--headphone-channel=r" }, { "Set SLOT1 headphone impedance channel to right" }, { set (0, QEL_HEADPHONE_MONITOR_SELECT, 2) } },
        { modules (H, C), { "headphone", "--hp-channel=centre" }, { "Invalid channel parameter" }, {} },
        { [] (FakeInterface& f) { modules (H, C) (f); f.intParameters[{ 0, QEL_HEADPHONE_MONITOR_SELECT }] = 2; },
          { "headphone", "--hp-channel=" },
          { "SLOT1 headphone impedance channel is right" },
          {} },
        { modules (H, C), { "headphone", "--slot=2", "--hp-channel=right" }, { "QEL-H module not found for SLOT2" }, {} },
        { modules (A, C), { "headphone", "--hp-channel=right" }, { "QEL-H module not found" }, {} },
    };

    runCommandCases<HeadphoneVerb> (cases);
}

TEST (TDMCommand, ChecksBeforeWritesInTableOrder)
{
    // A QEL-T module in the center slot: clock source, 128-bit frame, shift enabled.
    auto centre = [] (FakeInterface& f) {
        f.moduleTypes[0] = T;
        f.intParameters[{ 0, QEL_TDM_BITS_PER_FRAME }] = 128;
        f.intParameters[{ 0, QEL_TDM_SHIFT_ENABLE }] = 1;
    };
    // Values are case-sensitive, so Sink is rejected with this text, then a blank line and a hint.
    const std::string clockMessage = "Invalid clock mode:Sink";

    // Every check runs before any write, so one bad option, such as a 1.8 5 V logic level, blocks
    // a valid FSYNC width. Writes and reads follow the verb's own order, not the argument order:
    // width before position, frame size before word size, clock mode before OUT shift. With T in
    // both slots and no --slot the outer slot is picked. Its frame size is unset (0), so width 4
    // fails there.
    const std::vector<CommandCase> cases {
        { centre, { "tdm", "--fsync-position=6", "--fsync-width=4" }, { "Set SLOT1 FSYNC width to 4", "Set SLOT1 FSYNC position to 6" }, { set (0, QEL_TDM_FSYNC_WIDTH, 4), set (0, QEL_TDM_FSYNC_POSITION, 6) } },
        { [&] (FakeInterface& f) { centre (f); f.moduleTypes[1] = T; }, { "T", "--fsync-width=4" }, { "FSYNC width must be less than the number of bits per frame" }, {} },
        { modules (A, C), { "tdm", "--fsync-width=4" }, { "QEL-T module not found" }, {} },
        { centre, { "tdm", "--clock-mode=Sink" }, { clockMessage, "", "Valid clock modes are source or sink. For example, --clock-mode=source" }, {} },
        { centre, { "qel-t", "--clock-mode=sink" }, { "Set SLOT1 clock mode to sink mode" }, { set (0, QEL_TDM_CLOCK_SINK, 1) } },
        { centre, { "tdm", "--logic-level=3.3V" }, { "Set SLOT1 logic level to 3.3 V" }, { set (0, QEL_TDM_LOGIC_LEVEL_TOGGLE, 1) } },
        { centre, { "tdm", "--logic-level=1.85", "--fsync-width=4" }, { "Invalid logic level:1.85", "", "Valid levels are 1.8 or 3.3V. For example: --logic-level=1.8" }, {} },
        { centre, { "tdm", "--bits-per-word=24" }, { "24 bits/word only supported for 256 bits/frame" }, {} },
        { centre, { "tdm", "--bits-per-word=24", "--bits-per-frame=256" }, { "Set SLOT1 bits per frame to 256", "Set SLOT1 bits per word to 24" }, { set (0, QEL_TDM_BITS_PER_FRAME, 256), set (0, QEL_TDM_BITS_PER_WORD, 24) } },
        { centre, { "tdm", "--bits-per-word=16" }, { "Invalid bits per word: 16" }, {} },
        { centre, { "tdm", "--bits-per-frame=512" }, { "Invalid bits per frame: 512" }, {} },
        { centre, { "tdm", "--bits-per-frame", "--fsync-width=4" }, { "FSYNC width must be less than the number of bits per frame" }, {} },
        { centre, { "tdm", "--out-shift-enabled=on" }, { "Audio output shift requires clock sink mode" }, {} },
        { centre, { "tdm", "--out-shift-enabled=on", "--clock-mode=sink" }, { "Set SLOT1 clock mode to sink mode", "Enabled SLOT1 OUT shift" }, { set (0, QEL_TDM_CLOCK_SINK, 1), set (0, QEL_TDM_SHIFT_ENABLE, 1) } },
        { centre, { "tdm", "--clock-mode", "--out-shift-enabled=on" }, { "Audio output shift requires clock sink mode" }, {} },
        { centre, { "tdm", "--in-shift=on", "--clock=sink" }, { "Audio input shift requires clock source mode" }, {} },
        { centre, { "tdm", "--in-phase-delay=on", "--fsync-width=2" }, { "Cannot set input phase delay in clock source mode" }, {} },
        { centre, { "tdm", "--bits-per-frame=64", "--out-phase-delay=on" }, { "Set SLOT1 bits per frame to 64", "Enabled SLOT1 FSYNC out phase delay" }, { set (0, QEL_TDM_BITS_PER_FRAME, 64), set (0, QEL_TDM_PHASE_DELAY, 1) } },
        { centre, { "tdm", "--in-shift-bits=0" }, { "Invalid value for audio data shift: 0" }, {} },
        { centre, { "tdm", "--in-shift-count=8" }, { "Invalid value for audio data shift: 8" }, {} },
        { centre, { "tdm", "--in-shift-bits=7" }, { "Set SLOT1 IN shift bit count to 7" }, { set (0, QEL_TDM_SHIFT_BIT_COUNT, 7) } },
        { centre, { "tdm", "--fsync-position=-1" }, { "FSYNC position must be greater than or equal to zero" }, {} },
        { centre, { "tdm", "--fsync-pos=128" }, { "FSYNC position must be less than the number of bits per frame" }, {} },
        { centre, { "tdm", "--fsync-width=127", "--fsync-pos=0" }, { "Set SLOT1 FSYNC width to 127", "Set SLOT1 FSYNC position to 0" }, { set (0, QEL_TDM_FSYNC_WIDTH, 127), set (0, QEL_TDM_FSYNC_POSITION, 0) } },
        { centre, { "tdm", "--in-shift-enabled", "--out-shift-enabled" }, { "SLOT1 OUT shift is enabled", "SLOT1 IN shift is enabled" }, {} },
        { centre, { "tdm", "--invert-sclk=on" }, { "Set SLOT1 SCLK inversion to inverted" }, { set (0, QEL_TDM_SCLK_POLARITY, 1) } },
        { centre, { "tdm", "--sclk-invert", "--logic-level", "--clock-mode", "--frame-bits" }, { "SLOT1 logic level is 1.8 V", "SLOT1 clock mode is source", "SLOT1 bits per frame is 128", "SLOT1 SCLK inversion is not inverted" }, {} },
        { centre, { "tdm", "--slot=2", "--fsync-width=4" }, { "Not supported for this QEL" }, {} },
        { centre, { "tdm", "--slot=3" }, { "Invalid module slot specified" }, {} },
    };

    // 24 bits/word needs a 256-bit frame, which may be set in the same command. OUT shift and
    // input phase delay need sink mode, and IN shift needs source mode. A bare --clock-mode reads
    // and does not change the mode. Shift counts run from 1 to 7, and FSYNC position must lie
    // between 0 and bits per frame minus 1. Unset parameters read as 0, shown as 1.8 V, source
    // clock and not inverted.
    runCommandCases<TDMVerb> (cases);

    // shortestText prints the shortest decimal that reads back as the same double, so 1.8 stays
    // 1.8 while a slightly larger double keeps all its digits.
    EXPECT_EQ (TDMVerb::shortestText (1.8), "1.8");
    EXPECT_EQ (TDMVerb::shortestText (3.3), "3.3");
    EXPECT_EQ (TDMVerb::shortestText (1.8000000000000003), "1.8000000000000003");
}
