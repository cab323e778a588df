// The simulated driver's firmware process: states, completion, the revision the unit comes
// back with, its modules restarting, the DFU faults, qelsim return, and the journal fields.
#include <cstdlib>
#include <cstring>
#include <vector>

#include "SimDigest.h"
#include "SimImage.h"
#include "SimDriverFixture.h"
#include "SimText.h"

using namespace qelsim;

namespace
{
// What one GetDfuStatus call yields: the call's own return in status, then the state, done, total
// and completion values it writes through its four out-parameters.
struct DfuStatus
{
    TUsbAudioStatus status = 0;
    uint32_t state = 0, done = 0, total = 0;
    TUsbAudioStatus completion = 0;
};

// A whole image of `size` bytes behind the simulator's header: "ZQEL", version, kind, 0,
// length, checksum.
std::vector<uint8_t> image (size_t size, uint16_t version, char kind)
{
    // The body gets a fixed pattern, byte i being i*7+3 cut to 8 bits (3, 10, 17, ...), so
    // neighbouring bytes differ and altered's one-bit change shows against a body that is not
    // flat.
    std::vector<uint8_t> bytes (size);
    for (size_t i = 0; i < size; ++i)
        bytes[i] = static_cast<uint8_t> (i * 7 + 3);
    // Images smaller than SimImage::headerSize keep only the pattern and get no header or seal.
    if (size >= SimImage::headerSize)
    {
        std::memcpy (bytes.data(), "ZQEL", 4);
        // Version goes low byte first: 0x4901 is written as 0x01, then 0x49.
        bytes[4] = static_cast<uint8_t> (version);
        bytes[5] = static_cast<uint8_t> (version >> 8);
        bytes[6] = static_cast<uint8_t> (kind);
        bytes[7] = 0;
        // The image length fills bytes 8 to 11 low byte first: 20000 (0x4E20) becomes 0x20, 0x4E,
        // 0, 0.
        for (int i = 0; i < 4; ++i)
            bytes[8 + i] = static_cast<uint8_t> (size >> (8 * i));
        // Sealed only after every header byte is written, so seal sees the final header as well as
        // the body.
        SimImage::seal (bytes.data(), size);
    }
    return bytes;
}

// The image with one byte of its body changed.
std::vector<uint8_t> altered (std::vector<uint8_t> bytes)
{
    // Flips the lowest bit of the middle byte, index 10000 in the 20000-byte images here, far past
    // the header fields written by image.
    bytes[bytes.size() / 2] ^= 0x01;
    return bytes;
}

// Adds to the fixture the helpers these tests share: a DFU status poll, the unit's revision and
// instance id, and two-byte reads and writes of a module slot's registers.
class SimDriverFirmwareTest : public SimDriverTest
{
protected:
    // ZELKQEL_SIM_DFU_MS is set in the process environment by the tests, so it is removed before
    // the fixture's own teardown to keep it out of later tests.
    void TearDown() override
    {
        ::unsetenv ("ZELKQEL_SIM_DFU_MS");
        SimDriverTest::TearDown();
    }

    DfuStatus poll()
    {
        DfuStatus s;
        s.status = api.GetDfuStatus (&s.state, &s.done, &s.total, &s.completion);
        return s;
    }

    uint32_t revision (TUsbAudioHandle handle)
    {
        uint8_t properties[TUSBAUDIO_DEVICE_PROPERTIES_SIZE] {};
        EXPECT_EQ (api.GetDeviceProperties (handle, properties), 0u);
        uint32_t value = 0;
        // The revision is the 32-bit value at offset 8 of the property block, copied out with
        // memcpy because that offset need not be aligned; before any update it reads 0x4837.
        std::memcpy (&value, properties + 8, sizeof value);
        return value;
    }

    std::u16string instanceId (TUsbAudioHandle handle)
    {
        // 260 char16_t units, zero-filled, with the same 260 passed as the buffer length.
        char16_t text[260] {};
        EXPECT_EQ (api.GetDeviceInstanceIdString (handle, text, 260), 0u);
        return text;
    }

    uint16_t readRegister (TUsbAudioHandle handle, int slot, uint8_t reg)
    {
        uint8_t bytes[2] {};
        uint32_t transferred = 0;
        // Entity 0xA4, selector slot<<7|3 (0x03 for slot 0, 0x83 for slot 1) and the register
        // number as the channel; the two bytes come back low byte first, so {0xC1, 0x00} reads as
        // 0x00C1.
        EXPECT_EQ (api.AudioControlRequestGet (handle, 0xA4, 1, static_cast<uint8_t> (slot << 7 | 3), reg, bytes, 2,
                                               &transferred, 1000),
                   0u);
        return static_cast<uint16_t> (bytes[0] | bytes[1] << 8);
    }

    TUsbAudioStatus writeRegister (TUsbAudioHandle handle, int slot, uint8_t reg, uint16_t value)
    {
        // Sent low byte first: 0x4000|1200 = 0x44B0 goes out as 0xB0, 0x44.
        uint8_t bytes[2] = { static_cast<uint8_t> (value), static_cast<uint8_t> (value >> 8) };
        uint32_t transferred = 0;
        return api.AudioControlRequestSet (handle, 0xA4, 1, static_cast<uint8_t> (slot << 7 | 3), reg, bytes, 2,
                                           &transferred, 1000);
    }
};
} // namespace

// Each row resets the simulator, adds the row's faults through qelsim, starts a download or a
// revert, checks the single status poll, ends the process, and checks what the unit comes back as:
// listed or away, its revision, its instance id and its module's state.
TEST_F (SimDriverFirmwareTest, UnitComesBackAsTheProcessAndItsFaultsSay)
{
    const auto good = image (20000, 0x4901, 'I');
    const auto comboImage = image (20000, 0x4901, 'C');
    const auto changedByte = altered (good);
    const std::vector<uint8_t> cutOff (good.begin(), good.end() - 1);
    const std::vector<uint8_t> plain (20000, 0x5A);
    const std::u16string defaultId = u"USB\\VID_2B5A&PID_0100\\QEL000001";
    // A rejected or failed image leaves the unit at 0x4837, the revision checked before every
    // start; a good image brings 0x4901, the version in its header; a revert brings 0x4830 with a
    // total of 0x20000 whatever was loaded. The cut-off row shows that done and total follow the
    // loaded length, 19999. dfu-hang stops at 10000 of 20000, and it and dfu-stays-away leave the
    // unit away until qelsim return.
    const struct
    {
        const char* what;
        std::vector<std::string> fault;
        const std::vector<uint8_t>* image; // null: a revert
        const char* durationMs;
        uint32_t state, done, total;
        TUsbAudioStatus completion;
        bool back;         // in the device list after EndDfuProc
        uint32_t revision; // after it is back (by itself or through qelsim return)
        std::u16string id;
    } cases[] = {
        { "interface image", {}, &good, "0", 5, 20000, 20000, 0, true, 0x4901, defaultId },
        { "no header", {}, &plain, "0", 6, 20000, 20000, statusImageRejected, true, 0x4837, defaultId },
        { "another kind's image", {}, &comboImage, "0", 6, 20000, 20000, statusImageRejected, true, 0x4837, defaultId },
        { "a byte changed", {}, &changedByte, "0", 6, 20000, 20000, statusImageRejected, true, 0x4837, defaultId },
        { "cut off", {}, &cutOff, "0", 6, 19999, 19999, statusImageRejected, true, 0x4837, defaultId },
        { "revert", {}, nullptr, "0", 5, 0x20000, 0x20000, 0, true, 0x4830, defaultId },
        { "error", { "dfu-error", "status=0xEE000040" }, &good, "0", 6, 20000, 20000, 0xEE000040, true, 0x4837, defaultId },
        { "error on a revert only", { "dfu-error", "on=revert" }, &good, "0", 5, 20000, 20000, 0, true, 0x4901, defaultId },
        { "zero total", { "dfu-zero-total" }, &good, "0", 5, 0, 0, 0, true, 0x4901, defaultId },
        { "closed before its end", {}, &good, "600000", 2, 0, 20000, 0, true, 0x4837, defaultId },
        { "hang", { "dfu-hang" }, &good, "0", 3, 10000, 20000, 0, false, 0x4837, defaultId },
        { "stays away", { "dfu-stays-away" }, &good, "0", 5, 20000, 20000, 0, false, 0x4901, defaultId },
        { "new PID", { "dfu-instance-id", "id=USB\\VID_2B5A&PID_0101\\QEL000001" }, nullptr, "0", 5, 0x20000, 0x20000, 0, true, 0x4830, u"USB\\VID_2B5A&PID_0101\\QEL000001" },
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE (item.what);
        ::setenv ("ZELKQEL_SIM_DFU_MS", item.durationMs, 1);
        // The reset comes first in every row, so the 0x4837 checked below holds even after an
        // earlier row wrote 0x4901.
        ASSERT_TRUE (control.reset());
        if (! item.fault.empty())
        {
            // Builds "qelsim fault <name> <key=value>...", e.g. fault dfu-error status=0xEE000040;
            // a nonzero exit stops the row and prints qelsim's output.
            std::vector<std::string> args { "fault" };
            args.insert (args.end(), item.fault.begin(), item.fault.end());
            const auto added = qelsim (args);
            ASSERT_EQ (added.exitCode, 0) << added.output;
        }
        const auto before = openUnit();
        ASSERT_EQ (revision (before), 0x4837u);
        // Register 4 of slot 1 gets the 0x4000 bit with 1200 here, so the 0x04B0 read after the
        // unit is back shows the module restarted with that bit cleared.
        ASSERT_EQ (writeRegister (before, 1, 4, 0x4000 | 1200), 0u) << "QEL-C supply on";

        if (item.image != nullptr)
        {
            ASSERT_EQ (api.LoadFirmwareImageFromBuffer (item.image->data(), static_cast<uint32_t> (item.image->size()), 0), 0u);
            ASSERT_EQ (api.StartDfuDownload (0, 0, 0), 0u);
        }
        else
        {
            ASSERT_EQ (api.StartDfuRevertToFactoryImage (0, 0), 0u);
        }
        // A revert asked for while the row's own download or revert is running is refused with
        // statusBusy.
        EXPECT_EQ (api.StartDfuRevertToFactoryImage (0, 0), statusBusy);
        ASSERT_EQ (api.EnumerateDevices(), 0u);
        // Enumerating during the process lists no unit, and the handle opened before the start now
        // gives statusDeviceGone, so every later check uses a handle opened afterwards.
        EXPECT_EQ (api.GetDeviceCount(), 0u) << "away while its firmware is written";
        uint8_t properties[TUSBAUDIO_DEVICE_PROPERTIES_SIZE] {};
        EXPECT_EQ (api.GetDeviceProperties (before, properties), statusDeviceGone) << "the old handle is gone";

        const auto s = poll();
        EXPECT_EQ (s.status, 0u);
        EXPECT_EQ (s.state, item.state);
        EXPECT_EQ (s.done, item.done);
        EXPECT_EQ (s.total, item.total);
        EXPECT_EQ (s.completion, item.completion);
        // StatusCodeStringW must give the same text as statusText for every completion in the
        // table, including 0 and the injected 0xEE000040.
        EXPECT_EQ (std::u16string (api.StatusCodeStringW (s.completion)), utf8ToUtf16 (statusText (item.completion)))
            << "the driver names every status it returns";
        EXPECT_EQ (api.EndDfuProc(), 0u);
        EXPECT_EQ (api.UnloadFirmwareImage(), 0u);
        ASSERT_EQ (api.EnumerateDevices(), 0u);
        // Whether the unit is listed again is decided by the enumeration after EndDfuProc and
        // UnloadFirmwareImage; item.back gives the expected answer.
        ASSERT_EQ (api.GetDeviceCount(), item.back ? 1u : 0u);
        if (! item.back)
        {
            // A unit kept away appears in qelsim list as "away  QEL000001"; one return brings it
            // back, and a second one finds nothing away and exits 1.
            const auto listed = qelsim ({ "list" });
            EXPECT_NE (listed.output.find ("away  QEL000001"), std::string::npos) << listed.output;
            const auto returned = qelsim ({ "return" });
            EXPECT_EQ (returned.output, "Returned QEL000001\n");
            EXPECT_EQ (qelsim ({ "return" }).exitCode, 1) << "nothing away any more";
        }
        // openUnit enumerates again, so a unit brought back by qelsim return is found here without
        // a separate EnumerateDevices.
        const auto after = openUnit();
        EXPECT_EQ (revision (after), item.revision);
        EXPECT_EQ (instanceId (after), item.id);
        EXPECT_EQ (readRegister (after, 1, 4), 0x04B0) << "the QEL-C restarted with the unit";
        EXPECT_EQ (readRegister (after, 1, 0), 0x00C1);
    }
    // The dfu-instance-id fault given without an id= argument makes qelsim exit 1.
    EXPECT_EQ (qelsim ({ "fault", "dfu-instance-id" }).exitCode, 1) << "needs id=";
}

// Each scenario is plugged alone and taken through a revert; the total it reports and the instance
// id it comes back with, or its staying away, belong to the scenario itself, with no fault added.
TEST_F (SimDriverFirmwareTest, DfuScenariosComeBackAsTheirNamesSay)
{
    ::setenv ("ZELKQEL_SIM_DFU_MS", "0", 1);
    const struct
    {
        const char* scenario;
        std::u16string id; // empty: stays away
        uint32_t total;
    } cases[] = {
        { "dfu-new-pid", u"USB\\VID_2B5A&PID_0101\\QEL000021", 0x20000 },
        { "dfu-new-serial", u"USB\\VID_2B5A&PID_0100\\QEL000099", 0x20000 },
        { "dfu-zero-total", u"USB\\VID_2B5A&PID_0100\\QEL000023", 0 },
        { "dfu-hang", u"", 0x20000 },
        { "dfu-stays-away", u"", 0x20000 },
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE (item.scenario);
        ASSERT_TRUE (control.reset());
        // The default unit is removed first, so the scenario's unit is the only one and sits at
        // index 0, which the revert and openUnit use.
        ASSERT_TRUE (control.unplug ("0"));
        ASSERT_TRUE (control.plug (item.scenario));
        ASSERT_EQ (api.EnumerateDevices(), 0u);
        ASSERT_EQ (api.StartDfuRevertToFactoryImage (0, 0), 0u);
        // dfu-zero-total reports a total of 0 even for a revert, where the other scenarios report
        // 0x20000.
        EXPECT_EQ (poll().total, item.total);
        EXPECT_EQ (api.EndDfuProc(), 0u);
        ASSERT_EQ (api.EnumerateDevices(), 0u);
        // An empty expected id means the unit stays out of the list; this test does not bring it
        // back.
        ASSERT_EQ (api.GetDeviceCount(), item.id.empty() ? 0u : 1u);
        if (! item.id.empty())
        {
            EXPECT_EQ (instanceId (openUnit()), item.id);
        }
    }
}

// Checks the digest helper against the SHA-256 results of empty input, "abc" and a two-block
// message, then makes one download, one revert and two ASIO calls and reads back the flags,
// reserved value and digest the journal kept for each.
TEST_F (SimDriverFirmwareTest, JournalRecordsFlagsAndTheImageDigest)
{
    // Empty input is passed as a null pointer with length 0.
    EXPECT_EQ (sha256Hex (nullptr, 0), "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855");
    const std::string abc = "abc", twoBlocks = "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq";
    EXPECT_EQ (sha256Hex (reinterpret_cast<const uint8_t*> (abc.data()), abc.size()),
               "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad");
    EXPECT_EQ (sha256Hex (reinterpret_cast<const uint8_t*> (twoBlocks.data()), twoBlocks.size()),
               "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1");

    ::setenv ("ZELKQEL_SIM_DFU_MS", "600000", 1);
    ASSERT_TRUE (control.reset());
    ASSERT_EQ (api.EnumerateDevices(), 0u);
    const auto bytes = image (65536, 0x4837, 'I');
    ASSERT_EQ (api.LoadFirmwareImageFromBuffer (bytes.data(), static_cast<uint32_t> (bytes.size()), 7), 0u);
    // The arguments 1 and 2 reappear in the journal as flags and reserved; calls given only one
    // such value are journaled with reserved -1, and GetASIOInstanceInfo with both at -1.
    ASSERT_EQ (api.StartDfuDownload (0, 1, 2), 0u);
    ASSERT_EQ (api.EndDfuProc(), 0u);
    ASSERT_EQ (api.EnumerateDevices(), 0u);
    ASSERT_EQ (api.StartDfuRevertToFactoryImage (0, 3), 0u);
    ASSERT_EQ (api.EndDfuProc(), 0u);
    // The last argument, 0x10000, is what the journal keeps as flags for this call, with reserved
    // 0.
    ASSERT_EQ (api.SetASIOBufferPreferredSize (0, 1, 256, 0x10000), 0u);
    TUsbAudioAsioInstanceInfo info {};
    ASSERT_EQ (api.GetASIOInstanceInfo (0, &info), 0u);

    std::vector<SimJournalEntry> journal;
    ASSERT_TRUE (control.readJournal (journal));
    // Returns the first journal entry for the call; a missing call records a failure and yields a
    // default entry so the remaining checks still run.
    const auto find = [&] (const std::string& call) {
        for (const auto& entry : journal)
            if (entry.entryPoint == call)
                return entry;
        ADD_FAILURE() << call << " not journaled";
        return SimJournalEntry();
    };
    // Digests are expected only for calls that carry a buffer: the whole loaded image, and the
    // whole info struct GetASIOInstanceInfo filled.
    const struct
    {
        const char* call;
        int64_t flags, reserved;
        std::string digest;
    } cases[] = {
        { "LoadFirmwareImageFromBuffer", 7, -1, sha256Hex (bytes.data(), bytes.size()) },
        { "StartDfuDownload", 1, 2, "" },
        { "StartDfuRevertToFactoryImage", 3, -1, "" },
        { "SetASIOBufferPreferredSize", 0x10000, 0, "" },
        { "GetASIOInstanceInfo", -1, -1, sha256Hex (reinterpret_cast<const uint8_t*> (&info), sizeof info) },
    };
    for (const auto& item : cases)
    {
        SCOPED_TRACE (item.call);
        const auto entry = find (item.call);
        EXPECT_EQ (entry.flags, item.flags);
        EXPECT_EQ (entry.reserved, item.reserved);
        EXPECT_EQ (entry.digest, item.digest);
    }
    EXPECT_EQ (find ("LoadFirmwareImageFromBuffer").length, 65536);
    // The printed journal shows flags in hex, 7 as 0x7, and prints the download's index, flags,
    // reserved value and status on one line.
    const auto printed = qelsim ({ "journal" }).output;
    EXPECT_NE (printed.find (" flags=0x7 sha256=" + sha256Hex (bytes.data(), bytes.size())), std::string::npos) << printed;
    EXPECT_NE (printed.find ("index=0 flags=0x1 reserved=0x2 status=0x0"), std::string::npos) << printed;
}

// Arms corrupt-write for the second call to selector 0x85, flipping bit 0x10 of byte 1, writes one
// 32-byte chunk twice after setting a flash address, and reads 32 bytes back.
TEST_F (SimDriverFirmwareTest, CorruptWriteReachesTheFlashSoTheReadBackDiffers)
{
    ASSERT_TRUE (control.reset());
    const auto handle = openUnit();
    ASSERT_EQ (qelsim ({ "fault", "corrupt-write", "selector=0x85", "call=2", "byte=1", "xor=0x10" }).exitCode, 0);
    uint32_t transferred = 0;
    // Three address bytes, the length the flash address takes; the read after both writes returns
    // the corrupted second one, so the writes and the read address the same place.
    uint8_t address[3] = { 0x00, 0x20, 0x00 };
    ASSERT_EQ (api.AudioControlRequestSet (handle, 0xA4, 1, 4, 0, address, 3, &transferred, 1000), 0u);
    // The chunk starts with "ZQEL", so the flipped byte 1 is the 'Q' of that magic.
    const auto chunk = image (32, 0x00C2, 'C');
    for (int n = 0; n < 2; ++n)
        ASSERT_EQ (api.AudioControlRequestSet (handle, 0xA4, 1, 0x85, 32, chunk.data(), 32, &transferred, 1000), 0u);
    uint8_t back[32] {};
    ASSERT_EQ (api.AudioControlRequestGet (handle, 0xA4, 1, 0x85, 32, back, 32, &transferred, 1000), 0u);
    auto expected = chunk;
    expected[1] ^= 0x10;
    EXPECT_EQ (std::vector<uint8_t> (back, back + 32), expected) << "the second write lost a bit";

    std::vector<SimJournalEntry> journal;
    ASSERT_TRUE (control.readJournal (journal));
    ASSERT_GE (journal.size(), 2u);
    // The entry before the last (the read) is the second write, and it holds the chunk as sent:
    // the fault acts after the journal records the data.
    EXPECT_EQ (journal[journal.size() - 2].data, toHex (chunk.data(), chunk.size())) << "journal: what was sent";

    uint8_t reset = 0;
    // After the reset through selector 0x81, register 0 of slot 1 reads 0xFFFF instead of the
    // 0x00C1 it gives after a normal restart.
    ASSERT_EQ (api.AudioControlRequestSet (handle, 0xA4, 1, 0x81, 0, &reset, 1, &transferred, 1000), 0u);
    EXPECT_EQ (readRegister (handle, 1, 0), 0xFFFF) << "\"ZQEL\" was damaged: no firmware";
}
