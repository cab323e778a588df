// The unit's rules behind each extension-unit control: a table of request sequences,
// each run on a fresh unit from a scenario file, with the status and bytes expected.
#include "SimUnitTestFixture.h"

namespace qelsim::test
{
namespace
{
    // One request of a case: op chooses set or get, and the other fields give entity, selector,
    // channel, the bytes sent or expected, and the status that must come back.
    struct Step
    {
        char op; // 'G' get, 'S' set
        uint8_t unit, selector, channel;
        std::vector<uint8_t> bytes; // set: the bytes sent; get: the bytes expected (empty: not checked)
        TUsbAudioStatus status;
        // A get asks for getLength when it is nonzero or when bytes is empty, otherwise for
        // bytes.size(); empty bytes with getLength 0 asks for 0 bytes.
        size_t getLength = 0; // get: length asked for when bytes are not checked or differ
    };

    // Steps run in order on one unit loaded from the named scenario, so a set's effect is seen by
    // later gets of the same case.
    struct Case
    {
        const char* name;
        const char* scenario;
        std::vector<Step> steps;
    };

    // Builds a get step; status defaults to ok and len to 0, which means the size of expect.
    Step G (uint8_t unit, uint8_t sel, uint8_t ch, std::vector<uint8_t> expect, TUsbAudioStatus st = ok, size_t len = 0)
    {
        return { 'G', unit, sel, ch, std::move (expect), st, len };
    }
    // Builds a set step; getLength stays 0 because a set sends the length of its bytes.
    Step S (uint8_t unit, uint8_t sel, uint8_t ch, std::vector<uint8_t> bytes, TUsbAudioStatus st = ok)
    {
        return { 'S', unit, sel, ch, std::move (bytes), st };
    }

    // Each case starts on a fresh unit, and a refused set is shown to change nothing by a later
    // get of the earlier value: the MIC gain case sets 10, has 5 and 0 refused, and still reads
    // 10. Unit 0xA1 carries the unit's own controls, 0xA4 the module controls; statuses are ok,
    // refused or badLength.
    const std::vector<Case> cases = {
        { "module types from revision 0x70, actual types from 0x4820", "default", { G (0xA1, 0x8A, 0, { 0x71 }), G (0xA1, 0x91, 0, { 0x78 }), G (0xA1, 0x81, 0, {}, refused, 1), G (0xA1, 0x8A, 1, {}, refused, 1), G (0xA1, 0x8A, 0, {}, badLength, 2) } },
        { "revision 0x481F has no actual types and no mean squares", "revision-481f", { G (0xA1, 0x8A, 0, { 0x71 }), G (0xA1, 0x91, 0, {}, refused, 1), G (0xA1, 0xA2, 0, {}, refused, 16), G (0xA1, 0xA3, 0, {}, refused, 64), G (0xA1, 0xA1, 0, {}, ok, 32) } },
        { "old firmware: module status, no module types, no calibration block", "old-firmware", { G (0xA1, 0x81, 0, { 0x01 }), G (0xA1, 0x8A, 0, {}, refused, 1), G (0xA1, 0x89, 0x7F, {}, refused, 32), S (0xA1, 0x89, 0x7F, std::vector<uint8_t> (32, 0), refused) } },
        { "code 8 is reported as it is; its actual type is no module", "qel-a1-empty", { G (0xA1, 0x8A, 0, { 0x81 }), G (0xA1, 0x91, 0, { 0x08 }), G (0xA1, 0x82, 4, {}, refused, 1) } },
        { "no modules: zero-length meter reads succeed, any other length is refused", "no-modules", { G (0xA1, 0x8A, 0, { 0x00 }), G (0xA1, 0xA0, 0, {}, ok, 0), G (0xA1, 0xA3, 0, {}, ok, 0), G (0xA1, 0xA1, 0, {}, badLength, 4), G (0xA1, 0x82, 0, {}, refused, 1) } },
        { "MIC gain takes 1, 10 or 100 on microphone inputs only", "default", { S (0xA1, 0x82, 0, { 10 }), G (0xA1, 0x82, 0, { 10 }), S (0xA1, 0x82, 0, { 5 }, refused), S (0xA1, 0x82, 0, { 0 }, refused), G (0xA1, 0x82, 0, { 10 }), S (0xA1, 0x82, 7, { 100 }), G (0xA1, 0x82, 7, { 100 }), S (0xA1, 0x82, 8, { 1 }, refused), S (0xA1, 0x82, 0, { 1, 0 }, badLength) } },
        { "monitor inputs of a QEL-H have no gain, constant current or TEDS", "qel-ah", { S (0xA1, 0x82, 5, { 10 }), S (0xA1, 0x82, 6, { 10 }, refused), S (0xA1, 0x83, 7, { 1 }, refused), G (0xA1, 0x85, 6, {}, refused, 128) } },
        { "constant current is 0 or 1", "default", { S (0xA1, 0x83, 1, { 1 }), G (0xA1, 0x83, 1, { 1 }), S (0xA1, 0x83, 1, { 2 }, refused), G (0xA1, 0x83, 1, { 1 }) } },
        { "AMP gain holds 0-255 on every existing output", "default", { S (0xA1, 0x84, 3, { 0x80 }), G (0xA1, 0x84, 3, { 0x80 }), S (0xA1, 0x84, 4, { 255 }, refused), S (0xA1, 0x84, 0, {}, badLength) } },
        { "TEDS: 128 bytes, all 0xFF without a chip", "default", { G (0xA1, 0x85, 1, std::vector<uint8_t> (128, 0xFF)), G (0xA1, 0x85, 0, {}, badLength, 64), S (0xA1, 0x85, 1, std::vector<uint8_t> (128, 0), refused) } },
        { "clock sources: internal and USB on generation 4, no TDM without a QEL-T", "default", { S (0xA1, 0x8B, 0, { 2 }), G (0xA1, 0x8B, 0, { 2 }), S (0xA1, 0x8B, 0, { 3 }, refused), S (0xA1, 0x8B, 0, { 0 }, refused), G (0xA1, 0x8B, 0, { 2 }), G (0xA1, 0x8D, 0, { 1 }) } },
        { "generation 2: no USB clock and no lock status", "generation-2", { S (0xA1, 0x8B, 0, { 2 }, refused), S (0xA1, 0x8B, 0, { 1 }), G (0xA1, 0x8D, 0, {}, refused, 1) } },
        { "a QEL-T in slot 0 offers clock 3, not 4", "qel-tb", { S (0xA1, 0x8B, 0, { 3 }), S (0xA1, 0x8B, 0, { 4 }, refused), G (0xA1, 0x8B, 0, { 3 }), G (0xA1, 0x8D, 0, { 1 }) } },
        { "headphone monitor only on the QEL-H's slot, byte 0 or 1", "qel-ah", { S (0xA1, 0x8F, 1, { 1 }), G (0xA1, 0x8F, 1, { 1 }), S (0xA1, 0x8F, 1, { 2 }, refused), S (0xA1, 0x8F, 0, { 0 }, refused), G (0xA1, 0x8F, 0, {}, refused, 1) } },
        { "calibration block: channel 0x7F, 32 bytes, stored as written", "default", { S (0xA1, 0x89, 0x7F, std::vector<uint8_t> (32, 0x5A)), G (0xA1, 0x89, 0x7F, std::vector<uint8_t> (32, 0x5A)), G (0xA1, 0x89, 0, {}, refused, 32), S (0xA1, 0x89, 0x7F, std::vector<uint8_t> (16, 0), badLength) } },
        { "extended flash: 64 pages of 64 bytes, commit to a 4096-aligned sector", "default", { S (0xA1, 0x12, 63, std::vector<uint8_t> (64, 1)), S (0xA1, 0x12, 64, std::vector<uint8_t> (64, 1), refused), S (0xA1, 0x12, 0, std::vector<uint8_t> (32, 1), badLength), S (0xA1, 0x13, 0, { 0x00, 0x10, 0x03, 0x00 }), S (0xA1, 0x13, 0, { 0x01, 0x10, 0x03, 0x00 }, refused), S (0xA1, 0x13, 0, { 0x00, 0x00, 0x00, 0x10 }, refused), S (0xA1, 0x13, 0, { 0x00, 0x10, 0x03 }, badLength), G (0xA1, 0x12, 0, {}, refused, 64) } },
        { "module reset: value 0 on an occupied slot", "qel-b1", { S (0xA4, 0x81, 0, { 0 }), S (0xA4, 0x81, 0, { 1 }, refused), S (0xA4, 0x01, 0, { 0 }, refused), G (0xA4, 0x81, 0, {}, refused, 1) } },
        { "module registers exist only where the module has them", "default", { G (0xA4, 0x03, 0, {}, refused, 2), G (0xA4, 0x83, 0, { 0xC1, 0x00 }), G (0xA4, 0x83, 13, {}, refused, 2), S (0xA4, 0x83, 0, { 1, 0 }, refused), S (0xA4, 0x83, 5, { 1, 0 }, refused), G (0xA4, 0x83, 0, {}, badLength, 1), S (0xA4, 0x83, 3, { 0x00, 0xA5 }), G (0xA4, 0x83, 3, { 0x05, 0xA5 }), G (0xA4, 0x05, 8, {}, refused, 8) } },
        { "QEL-B: register 0 only, read-only", "qel-tb", { G (0xA4, 0x83, 0, { 0xB2, 0x00 }), S (0xA4, 0x83, 0, { 0xB3, 0 }, refused), G (0xA4, 0x83, 1, {}, refused, 2) } },
        { "module flash: address of 3 bytes, data length equal to the channel", "default", { S (0xA4, 0x04, 0, { 0x00, 0x20, 0x00 }), S (0xA4, 0x04, 0, { 0x00, 0x20 }, badLength), S (0xA4, 0x85, 4, { 1, 2, 3, 4 }), G (0xA4, 0x85, 4, { 1, 2, 3, 4 }), G (0xA4, 0x85, 8, {}, badLength, 4), S (0xA4, 0x85, 0, {}, refused), S (0xA4, 0x05, 4, { 1, 2, 3, 4 }, refused), G (0xA4, 0x04, 0, {}, refused, 3) } },
        { "unknown units and selectors are refused", "default", { G (0xA2, 0x8A, 0, {}, refused, 1), G (0xA1, 0x99, 0, {}, refused, 1), S (0xA1, 0x8A, 0, { 0x71 }, refused), S (0xA4, 0x02, 0, { 0 }, refused), S (0xA1, 0xA0, 0, std::vector<uint8_t> (8, 0), refused) } },
    };

    // Adds nothing to SimUnitFixture; the tests below run under this fixture name.
    class SimUnitControlTest : public SimUnitFixture
    {
    };

    // Runs every case in table order, tracing the case name and step index so a failure names
    // both.
    TEST_F (SimUnitControlTest, RequestsFollowTheUnitsRules)
    {
        for (const Case& c : cases)
        {
            SCOPED_TRACE (c.name);
            SimUnit unit = loadFile (c.scenario);
            for (size_t i = 0; i < c.steps.size(); ++i)
            {
                const Step& s = c.steps[i];
                SCOPED_TRACE ("step " + std::to_string (i));
                // A set is checked by its status only; what it stored is checked by later gets.
                if (s.op == 'S')
                {
                    EXPECT_EQ (set (unit, s.unit, s.selector, s.channel, s.bytes), s.status);
                    continue;
                }
                std::vector<uint8_t> out;
                // G(..., {0x71}) asks for 1 byte, G(..., {}, refused, 16) for 16, and G(..., {},
                // ok, 0) for none.
                const size_t length = s.getLength != 0 || s.bytes.empty() ? s.getLength : s.bytes.size();
                EXPECT_EQ (get (unit, s.unit, s.selector, s.channel, out, length), s.status);
                // Bytes are compared only on a successful get that expects some.
                if (s.status == ok && ! s.bytes.empty())
                {
                    EXPECT_EQ (out, s.bytes);
                }
                if (s.status != ok)
                {
                    // out must come back as exactly length bytes of 0xEE: a refused get neither
                    // writes into the buffer nor changes its size.
                    EXPECT_EQ (out, std::vector<uint8_t> (length, 0xEE)) << "a refused get leaves the buffer alone";
                }
            }
        }
    }

    TEST_F (SimUnitControlTest, NullBufferIsAnInvalidParameter)
    {
        SimUnit unit = loadFile ("default");
        // A null buffer with length 1 gives badLength, the same status as a wrong length, for both
        // controlGet and controlSet.
        EXPECT_EQ (unit.controlGet (0xA1, 0x8A, 0, nullptr, 1, *memory, 0), badLength);
        EXPECT_EQ (unit.controlSet (0xA1, 0x82, 0, nullptr, 1, *memory, 0), badLength);
    }

    // Gives slot 0's input 0 a 0.05 sine and input 1 a 0.5 square, then follows their peaks and
    // mean squares through gains 10 and 100.
    TEST_F (SimUnitControlTest, MetersScaleWithTheInputGainAndClipAtFullScale)
    {
        nlohmann::json scenario = scenarioFile ("default");
        auto& inputs = scenario["slots"][0]["inputs"];
        inputs[0]["signal"] = { { "shape", "sine" }, { "level", 0.05 } };
        inputs[1]["signal"] = { { "shape", "square" }, { "level", 0.5 } };
        SimUnit unit = load (scenario);
        const auto peakOf = [&] (int channel) {
            std::vector<uint8_t> out;
            // Peaks are 4 bytes a channel, eight channels in one 32-byte read; channel n starts at
            // byte 4n, low byte first, signed.
            EXPECT_EQ (get (unit, 0xA1, 0xA1, 0, out, 4 * 8), ok);
            return static_cast<int32_t> (out[4 * channel] | out[4 * channel + 1] << 8 | out[4 * channel + 2] << 16
                                         | static_cast<uint32_t> (out[4 * channel + 3]) << 24);
        };
        const auto meanSquareOf = [&] (int channel) {
            std::vector<uint8_t> out;
            // Mean squares are 8 bytes a channel, eight channels in 64 bytes, read from the high
            // byte down into v.
            EXPECT_EQ (get (unit, 0xA1, 0xA3, 0, out, 8 * 8), ok);
            uint64_t v = 0;
            for (int b = 7; b >= 0; --b)
                v = v << 8 | out[8 * channel + b];
            // Divides by 2^63; the largest value, 2^63-1, rounds to exactly 2^63 as a double, so a
            // clipped square reads exactly 1.0.
            return static_cast<double> (static_cast<int64_t> (v)) / 9223372036854775808.0;
        };
        constexpr double fullScale = 2147483647.0;

        EXPECT_NEAR (peakOf (0), 0.05 * fullScale, 1.0);
        // A sine's mean square is half its peak squared: 0.05^2/2 = 0.00125.
        EXPECT_NEAR (meanSquareOf (0), 0.05 * 0.05 / 2, 1e-12);
        ASSERT_EQ (set (unit, 0xA1, 0x82, 0, { 10 }), ok);
        // Gain 10 takes the 0.05 sine to a 0.5 peak, giving a mean square of 0.125.
        EXPECT_NEAR (peakOf (0), 0.5 * fullScale, 1.0) << "gain 10 is +20 dB";
        EXPECT_NEAR (meanSquareOf (0), 0.5 * 0.5 / 2, 1e-12);
        ASSERT_EQ (set (unit, 0xA1, 0x82, 0, { 100 }), ok);
        // At gain 100 the sine would peak at 5.0, so it is flattened at full scale, and its mean
        // square lies between a full-scale sine's 0.5 and a square's 1.0.
        EXPECT_EQ (peakOf (0), 0x7FFFFFFF) << "clipped at full scale";
        EXPECT_GT (meanSquareOf (0), 0.5);
        EXPECT_LT (meanSquareOf (0), 1.0);

        EXPECT_NEAR (meanSquareOf (1), 0.25, 1e-12) << "a square wave's mean square is its peak squared";
        ASSERT_EQ (set (unit, 0xA1, 0x82, 1, { 10 }), ok);
        // Gain 10 would take the 0.5 square to 5.0, so it clips to full scale on every sample.
        EXPECT_EQ (meanSquareOf (1), 1.0) << "a clipped square wave reads the largest mean square";

        SimResult result;
        // setMeterLevel(true, 2, 1.0) gives channel 2 a full-scale peak; index 8, past the eight
        // channels read above, and level -1.0 are refused with an error.
        EXPECT_TRUE ((result = unit.setMeterLevel (true, 2, 1.0)).ok()) << result.error;
        EXPECT_EQ (peakOf (2), 0x7FFFFFFF);
        EXPECT_FALSE ((result = unit.setMeterLevel (true, 8, 0.1)).ok());
        EXPECT_FALSE ((result = unit.setMeterLevel (false, 0, -1.0)).ok());

        std::vector<uint8_t> out;
        // Lengths are exact, so 12 bytes for 0xA0 fail, and 16 bytes fail for 0xA2.
        EXPECT_EQ (get (unit, 0xA1, 0xA0, 0, out, 4 * 4), ok) << "four outputs";
        EXPECT_EQ (get (unit, 0xA1, 0xA0, 0, out, 4 * 3), badLength);
        EXPECT_EQ (get (unit, 0xA1, 0xA2, 0, out, 4 * 4), badLength) << "mean squares take 8 bytes a channel";
    }
} // namespace
} // namespace qelsim::test
