// The modules' own behaviour inside the simulated unit: the calibration checksum, the
// QEL-C over-current latch, the QEL-T's readiness and image version, and module flash.
#include "SimImage.h"
#include "SimUnitTestFixture.h"

namespace qelsim::test
{
namespace
{
    class SimUnitModuleTest : public SimUnitFixture
    {
    protected:
        // Writes a buffer to extended flash as the firmware update does: pages, then commits.
        void writeExtendedFlash (SimUnit& unit, uint32_t address, const std::vector<uint8_t>& buffer)
        {
            // Only whole 4096-byte sectors are written, because the division truncates; a shorter
            // tail would be dropped, which is why tdmImage pads its buffer to a multiple of 4096.
            // A failed ASSERT here returns from this helper only, so the calling test keeps
            // running.
            for (size_t sector = 0; sector < buffer.size() / 4096; ++sector)
            {
                // 64 pages of 64 bytes fill one 4096-byte sector, and each page is sent with its
                // page index as the third argument.
                for (uint8_t page = 0; page < 64; ++page)
                {
                    const auto* first = buffer.data() + sector * 4096 + page * 64u;
                    ASSERT_EQ (set (unit, 0xA1, 0x12, page, std::vector<uint8_t> (first, first + 64)), ok);
                }
                // The commit names the sector's target address: the base plus 4096 per sector
                // already written, sent as four little-endian bytes.
                const uint32_t at = address + static_cast<uint32_t> (sector * 4096);
                ASSERT_EQ (set (unit, 0xA1, 0x13, 0, { uint8_t (at), uint8_t (at >> 8), uint8_t (at >> 16), uint8_t (at >> 24) }), ok);
            }
        }

        // A QEL-T image of `length` bytes behind its header: checksum, length, version.
        static std::vector<uint8_t> tdmImage (uint32_t length, uint16_t version)
        {
            // Rounds the 8-byte header plus body up to whole sectors and fills the rest with 0xFF.
            // For 4089 bytes: (4089 + 8 + 4095) / 4096 * 4096 = 8192, so two sectors; for 20740
            // bytes it gives 24576, six sectors.
            std::vector<uint8_t> buffer ((length + 8 + 4095) / 4096 * 4096, 0xFF);
            buffer[4] = uint8_t (length);
            buffer[5] = uint8_t (length >> 8);
            buffer[6] = uint8_t (version);
            buffer[7] = uint8_t (version >> 8);
            // The body is a repeating i * 13 pattern truncated to a byte, so flipping any body
            // byte changes the checksum.
            for (uint32_t i = 0; i < length; ++i)
                buffer[8 + i] = uint8_t (i * 13);
            // The checksum covers whole 32-bit words from byte 4 on, so it includes length and
            // version but not itself. For 4089 bytes that is (4097) / 4 - 1 = 1023 words, bytes 4
            // to 4095.
            const uint32_t crc = SimUnit::checksumOfBytes (buffer.data() + 4, (length + 8) / 4 - 1);
            // Stores the checksum little-endian in bytes 0 to 3, after it was computed over the
            // rest.
            for (int b = 0; b < 4; ++b)
                buffer[size_t (b)] = uint8_t (crc >> (8 * b));
            return buffer;
        }
    };

    TEST_F (SimUnitModuleTest, ChecksumVectorsAndTheScenarioCalibrationBlock)
    {
        // Seven zero words give the checksum that a blank calibration block must carry.
        const uint32_t zeros[7] = {};
        EXPECT_EQ (SimUnit::checksum (zeros, 7), 0x7F8F8816u);
        const uint32_t abc[7] = { 0, 'a' | 'b' << 8 | 'c' << 16 };
        EXPECT_EQ (SimUnit::checksum (abc, 7), 0x2799CAB2u);

        std::vector<uint8_t> block;
        SimUnit blank = loadFile ("no-modules");
        ASSERT_EQ (get (blank, 0xA1, 0x89, 0x7F, block, 32), ok);
        EXPECT_EQ (std::vector<uint8_t> (block.begin() + 28, block.end()), (std::vector<uint8_t> { 0x16, 0x88, 0x8F, 0x7F }))
            << "without calibration data: an empty name under a valid checksum";

        nlohmann::json scenario = scenarioFile ("default");
        scenario["calibration"] = { { "customName", "abc" } };
        SimUnit unit = load (scenario);
        ASSERT_EQ (get (unit, 0xA1, 0x89, 0x7F, block, 32), ok);
        EXPECT_EQ (std::string (block.begin() + 4, block.begin() + 7), "abc");
        EXPECT_EQ (std::vector<uint8_t> (block.begin() + 28, block.end()), (std::vector<uint8_t> { 0xB2, 0xCA, 0x99, 0x27 }));
    }

    TEST_F (SimUnitModuleTest, ComboOverCurrentLatchesAndSwitchesTheVariableSupplyOff)
    {
        SimUnit unit = loadFile ("default"); // QEL-C in slot 1, 200 uA load, threshold 4080 steps of range 0
        // Bit 14 combined with 1200 is the value written to and read back from register 4, which
        // the test names switched on at 1200.
        const uint16_t on1200 = 0x4000 | 1200;
        ASSERT_EQ (writeRegister (unit, 1, 4, on1200), ok);
        EXPECT_EQ (readRegister (unit, 1, 4), on1200);
        EXPECT_EQ (readRegister (unit, 1, 5), 1200) << "measured voltage follows the target";
        // 200 uA divided by 62.5 nA is 3200 steps; the threshold of 4080 steps, 255 uA, is above
        // it.
        EXPECT_EQ (readRegister (unit, 1, 7), 3200) << "200 uA in steps of 62.5 nA, no over-current";

        // 1000 steps of 62.5 nA is 62.5 uA, less than the 200 uA load, so the write itself trips
        // the latch.
        ASSERT_EQ (writeRegister (unit, 1, 6, 1000), ok) << "threshold 62.5 uA, below the load";
        EXPECT_EQ (readRegister (unit, 1, 7), 0x8000) << "latched, supply off, no current";
        // Register 4 keeps its 1200 target while the measured voltage in register 5 drops to 0.
        EXPECT_EQ (readRegister (unit, 1, 4), 1200);
        EXPECT_EQ (readRegister (unit, 1, 5), 0);
        EXPECT_EQ (writeRegister (unit, 1, 4, on1200), refused) << "cannot switch on while latched";
        EXPECT_EQ (writeRegister (unit, 1, 7, 1), refused) << "only 0 clears the latch";
        ASSERT_EQ (writeRegister (unit, 1, 7, 0), ok);
        EXPECT_EQ (readRegister (unit, 1, 7), 0);
        ASSERT_EQ (writeRegister (unit, 1, 4, on1200), ok);
        // The latch is rechecked when the supply is switched on, with the threshold still at 62.5
        // uA.
        EXPECT_EQ (readRegister (unit, 1, 7), 0x8000) << "switching on into an over-current trips again";

        ASSERT_EQ (writeRegister (unit, 1, 7, 0), ok);
        // Bits 12 and 13 carry the range, here 2, and 0xFF0 = 4080 is the top threshold value.
        ASSERT_EQ (writeRegister (unit, 1, 6, 0x2FF0), ok) << "range 2 (250 mA), top threshold";
        ASSERT_EQ (writeRegister (unit, 1, 4, on1200), ok);
        // 200 uA in 62.5 uA steps is 3.2, read back as 3.
        EXPECT_EQ (readRegister (unit, 1, 7), 3) << "200 uA in steps of 62.5 uA";
        SimResult result;
        // 0.3 A is above 4080 x 62.5 uA = 0.255 A, so setting the load trips the latch without any
        // register write.
        ASSERT_TRUE ((result = unit.setLoadCurrent (1, 0.3)).ok()) << result.error;
        EXPECT_EQ (readRegister (unit, 1, 7), 0x8000) << "a load change trips the latch too";
        EXPECT_FALSE ((result = unit.setLoadCurrent (0, 0.1)).ok()) << "no QEL-C in slot 0";

        // Each write below is expected to be refused. 5001 is one above the 5000 mV that a later
        // test writes successfully, and 4081 is one above the 4080 top threshold. Registers 1 and
        // 10 are not writable.
        for (auto [reg, value] : std::vector<std::pair<uint8_t, uint16_t>> {
                 { 4, 100 },
                 { 4, 5001 },
                 { 4, 0x2000 | 1200 },
                 { 6, 0x4000 },
                 { 6, 4081 },
                 { 1, 0 },
                 { 10, 1000 } })
            EXPECT_EQ (writeRegister (unit, 1, reg, value), refused) << "register " << int (reg) << " value " << value;
    }

    TEST_F (SimUnitModuleTest, TdmModuleIsNotReadyAfterAResetThenRunsTheImageInExtendedFlash)
    {
        SimUnit unit = loadFile ("qel-tb"); // QEL-T in slot 0 running image 0x0220, 1500 ms to get ready
        EXPECT_EQ (readRegister (unit, 0, 0xD0), 5);
        EXPECT_EQ (readRegister (unit, 0, 0), 0x0220);
        ASSERT_EQ (writeRegister (unit, 0, 1, 0x020E), ok);
        EXPECT_EQ (writeRegister (unit, 0, 1, 0x0200), refused) << "word length code 0";
        EXPECT_EQ (writeRegister (unit, 0, 1, 0x024F), refused) << "reserved bit 6";
        EXPECT_EQ (writeRegister (unit, 0, 0, 0x0228), refused) << "version is read-only";
        EXPECT_EQ (writeRegister (unit, 0, 0xD0, 5), refused) << "state is read-only";
        EXPECT_EQ (writeRegister (unit, 0, 3, 0), refused) << "no such register";

        // The image goes to 0x30000 in two sectors, and the running version stays 0x0220 until a
        // reset.
        writeExtendedFlash (unit, 0x30000, tdmImage (4089, 0x0228));
        EXPECT_EQ (readRegister (unit, 0, 0), 0x0220) << "the new image runs only after a reset";
        // The reset is stamped at 10000 ms, so with the scenario's 1500 ms load time the module is
        // ready at 11500.
        ASSERT_EQ (set (unit, 0xA4, 0x01, 0, { 0 }, 10000), ok);
        ASSERT_EQ (set (unit, 0xA1, 0x8B, 0, { 3 }), ok);
        // 10000 and 11499 are the first and last millisecond of loading. During that time the
        // version reads 0xFFFF and writes are refused.
        for (int64_t t : { 10000, 11499 })
        {
            EXPECT_EQ (readRegister (unit, 0, 0xD0, t), 1) << t;
            EXPECT_EQ (readRegister (unit, 0, 0, t), 0xFFFF) << t;
            EXPECT_EQ (writeRegister (unit, 0, 2, 0x2000, t), refused) << t;
            std::vector<uint8_t> lock;
            EXPECT_EQ (get (unit, 0xA1, 0x8D, 0, lock, 1, t), ok);
            EXPECT_EQ (lock[0], 0) << "no TDM clock while loading";
        }
        // At exactly 10000 + 1500 ms the new image 0x0228 runs.
        EXPECT_EQ (readRegister (unit, 0, 0xD0, 11500), 5);
        EXPECT_EQ (readRegister (unit, 0, 0, 11500), 0x0228);
        EXPECT_EQ (readRegister (unit, 0, 1, 11500), 0x020F) << "registers back at their power-on values";

        std::vector<uint8_t> broken = tdmImage (4089, 0x0228);
        // Byte 100 lies inside the checksummed bytes 4 to 4095, so the flipped bit makes the
        // checksum fail.
        broken[100] ^= 0x01;
        writeExtendedFlash (unit, 0x30000, broken);
        ASSERT_EQ (set (unit, 0xA4, 0x01, 0, { 0 }, 20000), ok);
        // Even 10 s after the reset the state reads 0xFFFF, not 1, so a failed image does not
        // count as loading.
        EXPECT_EQ (readRegister (unit, 0, 0xD0, 30000), 0xFFFF) << "checksum fails: nothing loaded";
        EXPECT_EQ (readRegister (unit, 0, 0, 30000), 0xFFFF);
        EXPECT_EQ (readRegister (unit, 0, 1, 30000), 0xFFFF);
        EXPECT_EQ (writeRegister (unit, 0, 1, 0x020F, 30000), refused);
        std::vector<uint8_t> lock;
        EXPECT_EQ (get (unit, 0xA1, 0x8D, 0, lock, 1, 30000), ok);
        EXPECT_EQ (lock[0], 0);

        // A six-sector image reloads with the same 1500 ms delay: 41499 is still loading and 41500
        // is ready.
        writeExtendedFlash (unit, 0x30000, tdmImage (20740, 0x0228));
        unit.restartModules (*memory, 40000);
        EXPECT_EQ (readRegister (unit, 0, 0xD0, 41499), 1) << "a restart reloads like a reset";
        EXPECT_EQ (readRegister (unit, 0, 0, 41500), 0x0228);
    }

    TEST_F (SimUnitModuleTest, ModuleFlashOverwritesAtTheAddressAndAResetLoadsTheNewFirmware)
    {
        SimUnit unit = loadFile ("qel-tb"); // QEL-B in slot 1 with version 0xB2
        std::vector<uint8_t> out;
        // The module-flash address is sent as three little-endian bytes, here 0x002000.
        ASSERT_EQ (set (unit, 0xA4, 0x04, 0, { 0x00, 0x20, 0x00 }), ok);
        // The third argument of the 0x85 get is the byte count, the same as the requested length.
        ASSERT_EQ (get (unit, 0xA4, 0x85, 8, out, 8), ok);
        EXPECT_EQ (out, std::vector<uint8_t> (8, 0xFF)) << "erased";
        ASSERT_EQ (set (unit, 0xA4, 0x85, 4, { 1, 2, 3, 4 }), ok);
        // The second write lands at 0x2000 again, over bytes 1 and 2.
        ASSERT_EQ (set (unit, 0xA4, 0x85, 2, { 5, 6 }), ok);
        ASSERT_EQ (get (unit, 0xA4, 0x85, 5, out, 5), ok);
        EXPECT_EQ (out, (std::vector<uint8_t> { 5, 6, 3, 4, 0xFF })) << "no auto-increment";
        EXPECT_EQ (set (unit, 0xA4, 0x05, 2, { 5, 6 }), refused) << "the QEL-T has no module flash";

        // Moves the address 4 bytes below 0x2000, so a 6-byte read spans 4 untouched bytes and
        // then the 5, 6 written earlier.
        ASSERT_EQ (set (unit, 0xA4, 0x04, 0, { 0xFC, 0x1F, 0x00 }), ok);
        ASSERT_EQ (get (unit, 0xA4, 0x85, 6, out, 6), ok);
        EXPECT_EQ (out, (std::vector<uint8_t> { 0xFF, 0xFF, 0xFF, 0xFF, 5, 6 })) << "below the first write is erased";

        ASSERT_EQ (set (unit, 0xA4, 0x04, 0, { 0xFF, 0xFF, 0xFF }), ok);
        // Reading 2 bytes from 0xFFFFFF would run past the last address of the 3-byte space.
        EXPECT_EQ (get (unit, 0xA4, 0x85, 2, out, 2), refused) << "past the end of the 24-bit space";
    }
    TEST_F (SimUnitModuleTest, ArmModuleRunsTheVersionOfAnImageOfItsOwnKindAfterTheReset)
    {
        // A whole image of 40 bytes (two writes), its checksum made before `change` alters it.
        const auto header = [] (const char* magic, uint16_t version, char kind, int change = -1) {
            // Header layout: 4 magic bytes, version little-endian, kind character, a zero byte,
            // then the total length 40 as a 32-bit little-endian value.
            std::vector<uint8_t> bytes { uint8_t (magic[0]), uint8_t (magic[1]), uint8_t (magic[2]), uint8_t (magic[3]),
                                         uint8_t (version), uint8_t (version >> 8), uint8_t (kind), 0, 40, 0, 0, 0 };
            bytes.resize (40, 0x5A);
            // Sealing comes before the optional bit flip, so the flip leaves a checksum that no
            // longer matches. Byte 4 is the version's low byte, and byte 30 is in the 0x5A body.
            SimImage::seal (bytes.data(), bytes.size());
            if (change >= 0)
                bytes[(size_t) change] ^= 0x01;
            return bytes;
        };
        const struct
        {
            const char* what;
            const char* scenario;         // its QEL-C or QEL-B sits in slot 1
            // An empty vector skips the write loop, so that case only resets and keeps the
            // scenario's version.
            std::vector<uint8_t> written; // at 0x2000; empty: no write before the reset
            uint16_t version;
        } cases[] = {
            { "QEL-C image", "default", header ("ZQEL", 0x00C2, 'C'), 0x00C2 },
            { "QEL-B image", "qel-tb", header ("ZQEL", 0x00B3, 'B'), 0x00B3 },
            { "QEL-B image in a QEL-C", "default", header ("ZQEL", 0x00B3, 'B'), 0xFFFF },
            { "damaged magic", "default", header ("ZQEK", 0x00C2, 'C'), 0xFFFF },
            { "a byte of the body changed", "default", header ("ZQEL", 0x00C2, 'C', 30), 0xFFFF },
            { "the version changed", "qel-tb", header ("ZQEL", 0x00B3, 'B', 4), 0xFFFF },
            { "header only", "default", [&] { auto b = header ("ZQEL", 0x00C2, 'C'); b.resize (SimImage::headerSize); return b; }(), 0xFFFF },
            { "invalidated", "qel-tb", std::vector<uint8_t> (8, 0xFF), 0xFFFF },
            { "no write", "qel-tb", {}, 0x00B2 },
        };
        for (const auto& item : cases)
        {
            SCOPED_TRACE (item.what);
            // Module flash lives in files that outlive the SimUnit, so this clears the previous
            // case's writes before loading.
            memory->removeFiles();
            SimUnit unit = loadFile (item.scenario);
            const uint16_t before = readRegister (unit, 1, 0);
            if (! item.written.empty())
            {
                // Writes in chunks of at most 32 bytes. The 40-byte image goes as 32 bytes at
                // 0x2000 and 8 at 0x2020; the 8-byte invalidation goes in one write.
                for (size_t at = 0; at < item.written.size(); at += 32)
                {
                    const auto end = std::min (item.written.size(), at + 32);
                    const std::vector<uint8_t> chunk (item.written.begin() + (long) at, item.written.begin() + (long) end);
                    const auto address = uint32_t (0x2000 + at);
                    ASSERT_EQ (set (unit, 0xA4, 0x04, 0, { uint8_t (address), uint8_t (address >> 8), uint8_t (address >> 16) }), ok);
                    // The chunk size is passed as the third argument, as in the 0x85 reads
                    // earlier.
                    ASSERT_EQ (set (unit, 0xA4, 0x85, uint8_t (chunk.size()), chunk), ok);
                }
                EXPECT_EQ (readRegister (unit, 1, 0), before) << "the old firmware runs until the reset";
            }
            // The reset triggers the check. Only an image with matching magic, kind and checksum
            // that is not truncated sets the version; any other case reads 0xFFFF.
            ASSERT_EQ (set (unit, 0xA4, 0x81, 0, { 0 }), ok);
            EXPECT_EQ (readRegister (unit, 1, 0), item.version);
            ASSERT_EQ (set (unit, 0xA4, 0x81, 0, { 0 }), ok);
            EXPECT_EQ (readRegister (unit, 1, 0), item.version) << "a second reset keeps it";
        }
    }

    TEST_F (SimUnitModuleTest, MemoryFilesStayInTheirFolderAndOutliveTheObject)
    {
        // Keys with a parent step, backslashes, an empty key and a leading dot must all map to one
        // plain, non-hidden file directly inside the folder.
        for (const char* key : { "../escape", "USB\\VID_2B5A&PID_0100\\QEL1", "", ".hidden" })
        {
            // Each key gets its own SimMemory, and the path is only computed, not written.
            const std::string path = SimMemory (folder, key).pathOf (SimMemory::Region::extendedFlash);
            EXPECT_EQ (path.rfind (folder + "/", 0), 0u) << key;
            EXPECT_EQ (path.find ('/', folder.size() + 1), std::string::npos) << key;
            EXPECT_NE (path[folder.size() + 1], '.') << key;
        }

        SimResult result;
        const uint8_t bytes[] = { 1, 2, 3 };
        ASSERT_TRUE ((result = memory->write (SimMemory::Region::moduleFlash1, 0x10, bytes, 3)).ok()) << result.error;
        uint8_t back[4] {};
        // A fresh SimMemory on the same folder and key "unit" is expected to read what the
        // fixture's memory wrote, so the bytes live in the files. The fourth byte was never
        // written and reads as erased 0xFF.
        ASSERT_TRUE ((result = SimMemory (folder, "unit").read (SimMemory::Region::moduleFlash1, 0x10, back, 4)).ok()) << result.error;
        EXPECT_EQ (std::vector<uint8_t> (back, back + 4), (std::vector<uint8_t> { 1, 2, 3, 0xFF }));
        // Two bytes from offset 4095 would reach offset 4096, and the failure is expected to carry
        // an error message.
        EXPECT_FALSE ((result = memory->write (SimMemory::Region::sectorBuffer, 4095, bytes, 2)).ok());
        EXPECT_FALSE (result.error.empty());
        memory->removeFiles();
        // After the files are removed, reads still succeed and return erased 0xFF.
        ASSERT_TRUE ((result = memory->read (SimMemory::Region::moduleFlash1, 0x10, back, 1)).ok()) << result.error;
        EXPECT_EQ (back[0], 0xFF);
    }
    TEST_F (SimUnitModuleTest, ComboMeasurementsFollowTheSupplyAndItsLoad)
    {
        SimUnit unit = loadFile ("default"); // QEL-C in slot 1, sensor 45 % / 23.5 C / 1013 hPa
        // Range 3 in 312.5 uA steps: 4080 x 312.5 uA = 1.275 A, so the 0.5 A load does not trip.
        ASSERT_EQ (writeRegister (unit, 1, 6, 0x3FF0), ok) << "range 3, top threshold 1.275 A";
        ASSERT_TRUE (unit.setLoadCurrent (1, 0.5).ok());
        EXPECT_EQ (readRegister (unit, 1, 5), 0) << "supply off: nothing measured";
        // 376 matches 23.5 C in sixteenths of a degree, the scenario's sensor temperature.
        EXPECT_EQ (readRegister (unit, 1, 11), 376) << "no power delivered: resting temperature";
        ASSERT_EQ (writeRegister (unit, 1, 4, 0x4000 | 5000), ok);
        EXPECT_EQ (readRegister (unit, 1, 5), 5000 - 100) << "0.5 A through 0.2 ohm drops 100 mV";
        // 0.5 A / 312.5 uA = 1600 steps.
        EXPECT_EQ (readRegister (unit, 1, 7), 1600) << "0.5 A in steps of 312.5 uA";
        // 4.9 C in sixteenths is 78.4, read as 78.
        EXPECT_EQ (readRegister (unit, 1, 11), 376 + 78) << "4.9 V x 0.5 A = 2.45 W warms it by 2.45 x 2 C";
        EXPECT_EQ (readRegister (unit, 1, 10), 1013);
        EXPECT_EQ (readRegister (unit, 1, 12), 45);
    }

    TEST_F (SimUnitModuleTest, MeterLevelsWanderAroundTheSetLevel)
    {
        nlohmann::json scenario = scenarioFile ("default");
        scenario["slots"][0]["outputs"][0]["signal"] = { { "shape", "sine" }, { "level", 0.5 }, { "variation", 0.2 } };
        scenario["slots"][0]["outputs"][1]["signal"] = { { "shape", "sine" }, { "level", 0.5 } };
        SimUnit unit = load (scenario);
        const auto peaksAt = [&] (int64_t nowMs) {
            std::vector<uint8_t> out;
            // Asks for 16 bytes, four words, but only the first two, the peaks of outputs 0 and 1,
            // are decoded as little-endian signed words.
            EXPECT_EQ (get (unit, 0xA1, 0xA0, 0, out, 4 * 4, nowMs), ok);
            return std::vector<int32_t> { static_cast<int32_t> (out[0] | out[1] << 8 | out[2] << 16 | out[3] << 24),
                                          static_cast<int32_t> (out[4] | out[5] << 8 | out[6] << 16 | out[7] << 24) };
        };
        // A level of 0.5 scaled to the full positive 32-bit range.
        const double set = 0.5 * 2147483647.0;
        int32_t lowest = INT32_MAX, highest = 0;
        // 40 reads 50 ms apart over 2 s; repeating each time must give the same words, so the
        // wander depends only on the time given.
        for (int64_t t = 1700000000000; t < 1700000002000; t += 50)
        {
            const auto peaks = peaksAt (t);
            EXPECT_EQ (peaks, peaksAt (t)) << "the same time reads the same words";
            // A variation of 0.2 bounds the peak within 20 % of the set level, with one step of
            // slack for rounding.
            EXPECT_GE (peaks[0], set * 0.8 - 1);
            EXPECT_LE (peaks[0], set * 1.2 + 1);
            EXPECT_NEAR (peaks[1], set, 1.0) << "no variation: steady";
            lowest = std::min (lowest, peaks[0]);
            highest = std::max (highest, peaks[0]);
        }
        EXPECT_GT (highest - lowest, set * 0.1) << "a user sees the meter move";

        scenario["slots"][0]["outputs"][0]["signal"]["variation"] = 1.5;
        // This local SimUnit hides the fixture's refused status for the rest of the test.
        SimUnit refused;
        EXPECT_NE (SimUnit::fromScenario (scenario, refused).error.find ("'variation' must be a number from 0 to 1"),
                   std::string::npos);
    }
} // namespace
} // namespace qelsim::test
