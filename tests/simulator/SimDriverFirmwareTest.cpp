// The simulated driver's firmware process: states, completion and the injected DFU faults.
#include <cstdlib>
#include <vector>

#include "SimDriverFixture.h"

using namespace qelsim;

namespace
{
struct DfuStatus
{
    TUsbAudioStatus status = 0;
    uint32_t state = 0, done = 0, total = 0;
    TUsbAudioStatus completion = 0;
};
} // namespace

TEST_F (SimDriverTest, FirmwareProcessEndsAsTheFaultsSay)
{
    ::setenv ("ZELKQEL_SIM_DFU_MS", "0", 1); // the process ends at once unless it hangs
    ASSERT_TRUE (control.reset());
    ASSERT_EQ (api.EnumerateDevices(), 0u);
    const auto poll = [&] {
        DfuStatus s;
        s.status = api.GetDfuStatus (&s.state, &s.done, &s.total, &s.completion);
        return s;
    };
    const std::vector<uint8_t> image (20000, 0x5A);

    EXPECT_NE (api.StartDfuDownload (0, 0, 0), 0u); // no image loaded
    EXPECT_NE (poll().status, 0u);                  // no process
    ASSERT_EQ (api.LoadFirmwareImageFromBuffer (image.data(), static_cast<uint32_t> (image.size()), 0), 0u);
    EXPECT_NE (api.StartDfuDownload (1, 0, 0), 0u); // no such device

    const struct
    {
        std::vector<std::string> fault;
        uint32_t state;
        uint32_t done;
        TUsbAudioStatus completion;
    } cases[] = {
        { {}, 5, 20000, 0 },
        { { "fault", "dfu-error", "status=0xEE000040" }, 6, 20000, 0xEE000040 },
        { { "fault", "dfu-hang" }, 3, 10000, 0 },
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE (item.state);
        ASSERT_EQ (qelsim ({ "fault", "clear" }).exitCode, 0);
        if (! item.fault.empty())
        {
            ASSERT_EQ (qelsim (item.fault).exitCode, 0);
        }
        ASSERT_EQ (api.EnumerateDevices(), 0u);
        ASSERT_EQ (api.GetDeviceCount(), 1u);
        ASSERT_EQ (api.StartDfuDownload (0, 0, 0), 0u);
        EXPECT_EQ (api.StartDfuRevertToFactoryImage (0, 0), statusBusy);
        // The unit is away while its firmware is written.
        ASSERT_EQ (api.EnumerateDevices(), 0u);
        EXPECT_EQ (api.GetDeviceCount(), 0u);
        const auto s = poll();
        EXPECT_EQ (s.status, 0u);
        EXPECT_EQ (s.state, item.state);
        EXPECT_EQ (s.done, item.done);
        EXPECT_EQ (s.total, 20000u);
        EXPECT_EQ (s.completion, item.completion);
        EXPECT_EQ (api.EndDfuProc(), 0u);
        // It comes back when the process has ended, and never when it hangs.
        ASSERT_EQ (api.EnumerateDevices(), 0u);
        EXPECT_EQ (api.GetDeviceCount(), s.state == 3 ? 0u : 1u);
    }
    EXPECT_EQ (api.UnloadFirmwareImage(), 0u);
    ASSERT_TRUE (control.reset());
    ASSERT_EQ (api.EnumerateDevices(), 0u);
    EXPECT_NE (api.StartDfuDownload (0, 0, 0), 0u); // the image is gone
    ::unsetenv ("ZELKQEL_SIM_DFU_MS");
}
