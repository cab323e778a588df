// The firmware rules that need no unit: the checksum, the carried images, the QEL-T flash buffer,
// the versions read from file names, the instance id rule of the reboot wait, the download's
// progress and the QEL-T version rule.
#include "FirmwareTestSupport.h"

#include "DownloadThread.h"
#include "FirmwareImage.h"
#include "InterfaceModuleFirmwareThread.h"
#include "QELFirmware.h"
#include "TFirmwareWriterTask.h"
#include "TModuleDFU.h"

#include <CalibrationBlock.h>

TEST (FirmwareRules, ChecksumVectors)
{
    const juce::uint32 zero[] = { 0 };
    const juce::uint32 word[] = { 0x12345678 };
    EXPECT_EQ (calculateCRC (zero, 1), 0xDEBB20E3u);
    EXPECT_EQ (calculateCRC (word, 1), 0xCC8F769Bu);
}

TEST (FirmwareRules, CarriedImagesHaveTheirSizesAndVersions)
{
    struct Case
    {
        FirmwareImage image;
        juce::uint64 size;
        juce::uint16 version;
        const char* text;
        char kind;
    };
    const Case cases[] = {
        { FirmwareImage::interfaceModule(), 65536, 0x4837, "4837", 'I' },
        { FirmwareImage::comboModule(), 13200, 0x00C1, "c1", 'C' },
        { FirmwareImage::bluetoothModule(), 10524, 0x00B3, "b3", 'B' },
        { FirmwareImage::tdmModule(), 20740, 0x0228, "228", 'T' },
    };
    for (const auto& c : cases)
    {
        EXPECT_EQ (c.image.size, c.size) << c.text;
        EXPECT_EQ (c.image.version, c.version) << c.text;
        EXPECT_EQ (c.image.getVersionText(), c.text);
        // The header the simulated unit reads the version from.
        ASSERT_NE (c.image.data, nullptr);
        EXPECT_EQ (std::string ((const char*) c.image.data, 4), "ZQEL");
        EXPECT_EQ (c.image.data[4] | (c.image.data[5] << 8), c.version);
        EXPECT_EQ (c.image.data[6], c.kind);
        // Each is a whole image of its kind, as the control panel checks before writing one.
        EXPECT_EQ (FirmwareImage::checkWholeImage (c.image.data, c.image.size, c.kind, "the target"), juce::String()) << c.text;
        EXPECT_NE (FirmwareImage::checkWholeImage (c.image.data, c.image.size - 1, c.kind, "the target"), juce::String()) << c.text;
    }
}

TEST (FirmwareRules, QELTVersionFromTheFileName)
{
    const std::pair<const char*, int> cases[] = {
        { "T_module-0x0228.bin", 0x0228 },
        { "/home/user/firmware/T_module-0x0229.bin", 0x0229 },
        { "qel t 0x1g2.bin", 0x12 },        // non-hexadecimal characters are skipped
        { "T_module-0X0228.bin", 0 },       // "0x" in exact case only
        { "T_module.bin", 0 },              // no "0x" token
        { "/data/0x0300/T_module.bin", 0 }, // only the file's own name counts
        { "a_0x10_0x20.bin", 0x10 },        // the first such token
    };
    for (const auto& [path, version] : cases)
        EXPECT_EQ (TModuleDFU::getFileVersion (path), version) << path;
}

TEST (FirmwareRules, SameUnitByInstanceIdSegments)
{
    const auto stored = InterfaceModuleFirmwareThread::splitInstanceId ("USB\\VID_1234&PID_5678\\QEL000001");
    ASSERT_EQ (stored.size(), 3);

    const std::pair<const char*, bool> cases[] = {
        { "USB\\VID_1234&PID_5678\\QEL000001", true },
        { "USB\\VID_1234&PID_5679\\QEL000001", true }, // the product number's last digit may change
        { "USB\\VID_1234&PID_5688\\QEL000001", false },
        { "USB\\VID_1234&PID_5678\\QEL000002", false },
        { "HID\\VID_1234&PID_5678\\QEL000001", false },
        { "USB\\VID_1234&PID_5678", true },                    // only the candidate's segments are compared
        { "USB\\VID_1234&PID_5678\\QEL000001\\extra", false }, // past the stored id: compared with ""
        { "", true },                                          // an id that cannot be read
    };
    for (const auto& [id, same] : cases)
        EXPECT_EQ (InterfaceModuleFirmwareThread::isSameUnit (stored, InterfaceModuleFirmwareThread::splitInstanceId (id)), same)
            << id;

    EXPECT_EQ (InterfaceModuleFirmwareThread::splitInstanceId ("a\\\\b").size(), 3);
    EXPECT_TRUE (InterfaceModuleFirmwareThread::splitInstanceId ("").isEmpty());
}

TEST (FirmwareRules, DownloadProgress)
{
    EXPECT_DOUBLE_EQ (*DownloadThread::progressFor (3, 512, 1024, 9000, 3000), 0.5);
    EXPECT_DOUBLE_EQ (*DownloadThread::progressFor (3, 0, 1024, 9000, 3000), 0.75); // nothing done yet: time
    EXPECT_DOUBLE_EQ (*DownloadThread::progressFor (2, 0, 1024, 2500, 0), 0.5);
    EXPECT_DOUBLE_EQ (*DownloadThread::progressFor (4, 1024, 1024, 9000, 3000), 0.0);
    EXPECT_FALSE (DownloadThread::progressFor (5, 1024, 1024, 9000, 3000).has_value());
    EXPECT_FALSE (DownloadThread::progressFor (1, 0, 1024, 9000, 3000).has_value());
}

TEST (FirmwareRules, QELTVersionQuestion)
{
    const std::pair<int, bool> cases[] = { { 0x0227, true }, { 0x0228, false }, { 0xFFFE, false }, { 0xFFFF, true }, { 0, true }, { 0x0300, false } };
    for (const auto& [version, outOfDate] : cases)
        EXPECT_EQ (QELFirmware::isTModuleOutOfDate (version), outOfDate) << std::hex << version;
}

// The flash buffer needs a task, whose progress dialog needs the display of the fixture.
using QELTImageBuffer = FirmwareTest;

TEST_F (QELTImageBuffer, HeaderChecksumAndSectors)
{
    TFirmwareWriterTask::Ptr task = new TFirmwareWriterTask (FirmwareImage::tdmModule(), nullptr, 0, nullptr);
    auto* writer = dynamic_cast<TFirmwareWriterTask*> (task.get());
    const auto& buffer = writer->getFlashBuffer();
    ASSERT_EQ (buffer.getSize(), 24576u);
    const auto header = writer->getHeader();
    EXPECT_EQ (header.length, 20740);
    EXPECT_EQ (header.version, 0x0228);

    std::vector<juce::uint32> words (5186);
    std::memcpy (words.data(), (const char*) buffer.getData() + 4, words.size() * 4);
    EXPECT_EQ (header.checksum, calculateCRC (words.data(), (int) words.size()));
    EXPECT_EQ (std::memcmp ((const char*) buffer.getData() + 8, FirmwareImage::tdmModule().data, 20740), 0);
    for (size_t i = 8 + 20740; i < buffer.getSize(); ++i)
        ASSERT_EQ ((juce::uint8) buffer[i], 0xFF) << i;

    // 4088 bytes and the header fill one sector exactly; one more byte takes a second.
    std::vector<juce::uint8> image (4089, 0x5A);
    writer->setImage (image.data(), 4088, 1);
    EXPECT_EQ (writer->getFlashBuffer().getSize(), 4096u);
    writer->setImage (image.data(), 4089, 1);
    EXPECT_EQ (writer->getFlashBuffer().getSize(), 8192u);

    // A length that is not a multiple of four leaves its last partial word out of the checksum.
    juce::uint8 five[5] = { 1, 2, 3, 4, 5 };
    writer->setImage (five, 5, 7);
    const auto withFive = writer->getHeader().checksum;
    const juce::uint32 expectedWords[] = { 5u | (7u << 16), 0x04030201u };
    EXPECT_EQ (withFive, calculateCRC (expectedWords, 2));
    five[4] = 0x55;
    writer->setImage (five, 5, 7);
    EXPECT_EQ (writer->getHeader().checksum, withFive);
}
