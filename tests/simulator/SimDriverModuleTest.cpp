// The simulated modules as programs see them over time through the driver: a QEL-T that
// gets ready a while after it is plugged, and a QEL-C load set by qelsim tripping the latch.
#include <cstdint>

#include "SimDriverFixture.h"
#include "TestSupport.h"

using namespace qelsim;

namespace
{
// The buffer starts as 0xEE 0xEE, so a refused read that leaves it alone returns 0xEEEE rather
// than a register value; pass status to tell the two apart.
uint16_t readModuleRegister (SimDriverApi& api, TUsbAudioHandle handle, int slot, uint8_t reg,
                             TUsbAudioStatus* status = nullptr)
{
    uint8_t bytes[2] = { 0xEE, 0xEE };
    const auto result =
        api.AudioControlRequestGet (handle, 0xA4, 1, static_cast<uint8_t> (slot << 7 | 3), reg, bytes, 2, nullptr, 1000);
    if (status != nullptr)
        *status = result;
    return static_cast<uint16_t> (bytes[0] | bytes[1] << 8);
}

// Sends the value low byte first to the same entity, selector and channel that readModuleRegister
// uses.
TUsbAudioStatus writeModuleRegister (SimDriverApi& api, TUsbAudioHandle handle, int slot, uint8_t reg, uint16_t value)
{
    const uint8_t bytes[2] = { static_cast<uint8_t> (value), static_cast<uint8_t> (value >> 8) };
    return api.AudioControlRequestSet (handle, 0xA4, 1, static_cast<uint8_t> (slot << 7 | 3), reg, bytes, 2, nullptr, 1000);
}
} // namespace

TEST_F (SimDriverTest, TdmModuleGetsReadyItsDelayAfterThePlug)
{
    ASSERT_TRUE (control.plug ("qel-t2")); // QEL-T modules with "readyDelayMs": 1500
    const auto handle = openUnit();
    EXPECT_EQ (readModuleRegister (api, handle, 0, 0xD0), 1) << "loading right after the plug";
    EXPECT_EQ (readModuleRegister (api, handle, 0, 0), 0xFFFF);
    // Polled with a 10 s limit, far above the 1500 ms delay, so a slow machine still sees register
    // 0xD0 reach 5.
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return readModuleRegister (api, handle, 0, 0xD0) == 5; },
                                        std::chrono::seconds (10)));
    EXPECT_EQ (readModuleRegister (api, handle, 0, 1), 0x020F) << "running once ready";
}

TEST_F (SimDriverTest, QelsimLoadTripsTheComboLatchAndTheMeasurementsFollow)
{
    ASSERT_TRUE (control.plug ("default")); // QEL-C in slot 1, threshold 255 uA on range 0
    const auto handle = openUnit();
    // The 0x4000 bit with 3300 switches the supply on at 3300, which register 5 then reads back.
    ASSERT_EQ (writeModuleRegister (api, handle, 1, 4, 0x4000 | 3300), statusSuccess);
    EXPECT_EQ (readModuleRegister (api, handle, 1, 5), 3300);
    EXPECT_EQ (readModuleRegister (api, handle, 1, 7), 3200) << "the scenario's 200 uA load";

    // 0.0003 A is 300 uA, over the 255 uA threshold; qelsim sets it from another process and this
    // handle sees the latch.
    ASSERT_EQ (qelsim ({ "load", "0", "1", "0.0003" }).exitCode, 0);
    EXPECT_EQ (readModuleRegister (api, handle, 1, 7), 0x8000) << "over the threshold: latched";
    EXPECT_EQ (readModuleRegister (api, handle, 1, 4), 3300) << "the module switched the variable supply off";
    EXPECT_EQ (readModuleRegister (api, handle, 1, 5), 0);
    EXPECT_EQ (writeModuleRegister (api, handle, 1, 4, 0x4000 | 3300), statusRequestStalled) << "latched";
    // Writing 0 to register 7 clears the latch; the load drops to 100 uA before the supply is
    // turned on again, so it does not trip at once.
    ASSERT_EQ (writeModuleRegister (api, handle, 1, 7, 0), statusSuccess);
    ASSERT_EQ (qelsim ({ "load", "0", "1", "0.0001" }).exitCode, 0);
    ASSERT_EQ (writeModuleRegister (api, handle, 1, 4, 0x4000 | 3300), statusSuccess);
    // 200 uA read 3200 and 100 uA reads 1600: register 7 follows the load at 16 per uA.
    EXPECT_EQ (readModuleRegister (api, handle, 1, 7), 1600);
}
