// What the simulated driver shares between processes: values, plug and unplug events,
// and device notifications for sample-rate and ASIO buffer-size changes.
#include <sys/eventfd.h>
#include <unistd.h>

#include "SimDriverFixture.h"

using namespace qelsim;

namespace
{
struct EventFd
{
    int fd = ::eventfd (0, EFD_CLOEXEC | EFD_NONBLOCK);
    ~EventFd() { ::close (fd); }
};
} // namespace

TEST_F (SimDriverTest, ValueSetInOneProcessIsReadInAnother)
{
    ASSERT_EQ (qelsim ({ "ensure-default" }).exitCode, 0);
    const auto handle = openUnit();

    ASSERT_EQ (setMicGain (handle, 100), 0u);
    ASSERT_EQ (api.SetSampleRate (handle, 96000), 0u);
    const auto listed = qelsim ({ "list" });
    EXPECT_EQ (listed.exitCode, 0);
    EXPECT_NE (listed.output.find ("rate 96000 Hz"), std::string::npos) << listed.output;

    ASSERT_EQ (qelsim ({ "rate", "QEL000001", "44100" }).exitCode, 0);
    uint32_t rate = 0;
    EXPECT_EQ (api.GetCurrentSampleRate (handle, &rate), 0u);
    EXPECT_EQ (rate, 44100u);
    EXPECT_EQ (getMicGain (handle), 100);

    // Journal entries of every process land in one journal.
    const auto journal = qelsim ({ "journal" });
    EXPECT_NE (journal.output.find ("SetSampleRate handle=" + std::to_string (handle)), std::string::npos)
        << journal.output;
}

TEST_F (SimDriverTest, PlugAndUnplugElsewhereSignalTheRegisteredEvents)
{
    ASSERT_TRUE (control.reset());
    EventFd arrival, removal;
    ASSERT_EQ (api.RegisterPnpNotification (arrival.fd, removal.fd, nullptr, 0, 0), 0u);

    ASSERT_EQ (qelsim ({ "plug", "default" }).exitCode, 0);
    EXPECT_TRUE (waitForEvent (arrival.fd));
    EXPECT_FALSE (isSignalled (removal.fd));

    ASSERT_EQ (qelsim ({ "unplug", "1" }).exitCode, 0);
    EXPECT_TRUE (waitForEvent (removal.fd));
    EXPECT_FALSE (isSignalled (arrival.fd));

    // After unregistering nothing is signalled any more.
    api.UnregisterPnpNotification();
    ASSERT_EQ (qelsim ({ "plug", "default" }).exitCode, 0);
    ASSERT_EQ (api.EnumerateDevices(), 0u); // this process has surely seen the change now
    EXPECT_FALSE (isSignalled (arrival.fd));
}

TEST_F (SimDriverTest, RateAndBufferChangesQueueNotificationsOneAndSeven)
{
    ASSERT_TRUE (control.reset());
    const auto handle = openUnit();
    EventFd event;
    ASSERT_EQ (api.RegisterDeviceNotification (handle, 0x21, event.fd, 0), 0u);

    const auto readAll = [&] {
        std::vector<uint32_t> types;
        uint32_t type = 0;
        uint8_t buffer[TUSBAUDIO_NOTIFICATION_BUFFER_SIZE];
        TUsbAudioStatus status = 0;
        while ((status = api.ReadDeviceNotification (handle, &type, buffer, sizeof (buffer), nullptr)) == 0)
            types.push_back (type);
        EXPECT_EQ (status, statusNoMoreItems);
        return types;
    };

    // Changed by another process, as in the driver's own control panel.
    ASSERT_EQ (qelsim ({ "rate", "0", "96000" }).exitCode, 0);
    ASSERT_TRUE (waitForEvent (event.fd));
    EXPECT_EQ (readAll(), std::vector<uint32_t> ({ 1 }));
    ASSERT_EQ (qelsim ({ "buffer", "0", "256" }).exitCode, 0);
    ASSERT_TRUE (waitForEvent (event.fd));
    EXPECT_EQ (readAll(), std::vector<uint32_t> ({ 7 }));

    // Changed by this process through the driver.
    ASSERT_EQ (api.SetSampleRate (handle, 48000), 0u);
    ASSERT_TRUE (waitForEvent (event.fd));
    EXPECT_EQ (readAll(), std::vector<uint32_t> ({ 1 }));

    // A refused or unchanged value notifies nothing.
    EXPECT_NE (api.SetSampleRate (handle, 1000), 0u);
    EXPECT_EQ (api.SetSampleRate (handle, 48000), 0u);
    EXPECT_FALSE (isSignalled (event.fd));
    EXPECT_TRUE (readAll().empty());

    // A raw batch arrives whole and in order.
    ASSERT_TRUE (control.notify ("0", { 1, 5, 7 }));
    ASSERT_TRUE (waitForEvent (event.fd));
    EXPECT_EQ (readAll(), std::vector<uint32_t> ({ 1, 5, 7 }));

    // A closed handle's queue is gone with it.
    EXPECT_EQ (api.CloseDevice (handle), 0u);
    openHandles.clear();
    uint32_t type = 0;
    EXPECT_EQ (api.ReadDeviceNotification (handle, &type, nullptr, 0, nullptr), statusInvalidHandle);
}
