/*
 * Checks QELXUInterface controls against the simulator's request journal: the control requests
 * each operation sends, inputs refused before anything is sent, driver faults turned into logged
 * texts, missing entry points, firmware revision gates, the custom-name round trip and identity
 * and driver queries. The fixture opens the interface list only after a scenario is plugged, then
 * clears the journal, so each test sees only the requests its own calls cause.
 */
#include "DeviceTestSupport.h"

namespace
{
// One expected journal entry, compared field by field with the simulator's record.
struct Request
{
    std::string entryPoint; // "Get" or "Set"
    int unitId, selector, channel, length;
    std::string data; // checked for sets only
};

// A named operation that returns its result text, with the requests it must cause in order.
struct ControlCase
{
    const char* name;
    std::function<juce::String (QELXUInterface&)> operation;
    std::vector<Request> requests;
};

// Empty for a successful result, so a passing operation compares equal to "".
juce::String text (const juce::Result& result) { return result.getErrorMessage(); }
}

class UnitControlsTest : public SimulatorTest
{
protected:
    // The controls of the one unit of the default scenario (QEL-A and QEL-C: 8 inputs,
    // 4 outputs), or of one unit per revision.
    std::vector<QELXUInterface::Ptr> openUnits()
    {
        // Kept in the member so TearDown can release the list before the base fixture drops the
        // logger and the control.
        list = std::make_unique<QELXUInterfaces> (listOptions());
        std::vector<QELXUInterface::Ptr> units;
        for (int i = 0; i < list->getNumInterfaces(); ++i)
            units.push_back (list->getInterface (i));
        // Opening the list can send requests of its own; clearing afterwards leaves them out of
        // every test's journal.
        clearJournal();
        return units;
    }

    std::vector<qelsim::SimJournalEntry> controlRequests() { return readJournal ("AudioControlRequest"); }

    void TearDown() override
    {
        // The list goes first, while the control and logger it may use still exist.
        list.reset();
        SimulatorTest::TearDown();
    }

    std::unique_ptr<QELXUInterfaces> list;
};

TEST_F (UnitControlsTest, EveryControlSendsItsRequest)
{
    plug ("default");
    auto unit = openUnits().at (0);
    juce::uint8 byte = 0;
    juce::uint16 word = 0;
    int mode = 0;
    juce::int32 peaks[2][64] = {};
    juce::int64 squares[2][64] = {};
    juce::uint8 flash[32] = {};
    const juce::uint8 page[64] = { 1, 2, 3 };
    juce::MemoryBlock teds;
    CalibrationBlock block;

    // Worked encodings: mic gain 10 is sent as "0a"; constant current 5 as "01"; monitor mode 2 as
    // "01" and mode 1 as "00"; page offset 4032 goes out as channel 63 (4032 / 64) with the page's
    // three bytes then zeros, 128 hex digits in all; commit 0x12345678 is sent low byte first as
    // "78563412"; register value 0xBEEF as "efbe"; flash address 0x123456 as three bytes "563412";
    // a module flash write or read of n bytes uses n as the channel. Peaks read 4 outputs and 8
    // inputs of 4 bytes (16 and 32), mean squares 8-byte values (32 and 64).
    const std::vector<ControlCase> cases = {
        { "get mic gain", [&] (auto& u) { return text (u.getMicGain (3, byte)); }, { { "Get", 0xA1, 0x82, 3, 1, "" } } },
        { "set mic gain", [&] (auto& u) { return text (u.setMicGain (3, 10)); }, { { "Set", 0xA1, 0x82, 3, 1, "0a" } } },
        { "get CCP", [&] (auto& u) { return text (u.getConstantCurrent (2, byte)); }, { { "Get", 0xA1, 0x83, 2, 1, "" } } },
        { "set CCP", [&] (auto& u) { return text (u.setConstantCurrent (2, 5)); }, { { "Set", 0xA1, 0x83, 2, 1, "01" } } },
        { "get amp gain", [&] (auto& u) { return text (u.getAmpGain (1, byte)); }, { { "Get", 0xA1, 0x84, 1, 1, "" } } },
        { "set amp gain", [&] (auto& u) { return text (u.setAmpGain (1)); }, { { "Set", 0xA1, 0x84, 1, 1, "ff" } } },
        { "TEDS", [&] (auto& u) { return text (u.getTEDSData (0, teds)); }, { { "Get", 0xA1, 0x85, 0, 128, "" } } },
        { "calibration", [&] (auto& u) { return text (u.readCalibrationBlock (block)); }, { { "Get", 0xA1, 0x89, 0x7F, 32, "" } } },
        { "actual module types", [&] (auto& u) { return juce::String (u.getModuleTypes().size()); }, { { "Get", 0xA1, 0x91, 0, 1, "" } } },
        { "get clock", [&] (auto& u) { return text (u.getClockSource (byte)); }, { { "Get", 0xA1, 0x8B, 0, 1, "" } } },
        { "set clock", [&] (auto& u) { return text (u.setClockSource (2)); }, { { "Set", 0xA1, 0x8B, 0, 1, "02" } } },
        { "lock status", [&] (auto& u) { return text (u.getLockStatus (byte)); }, { { "Get", 0xA1, 0x8D, 0, 1, "" } } },
        { "get monitor", [&] (auto& u) { return text (u.getHeadphoneMonitor (1, mode)); }, { { "Get", 0xA1, 0x8F, 1, 1, "" } } },
        { "set monitor 2", [&] (auto& u) { return text (u.setHeadphoneMonitor (0, 2)); }, { { "Set", 0xA1, 0x8F, 0, 1, "01" } } },
        { "set monitor 1", [&] (auto& u) { return text (u.setHeadphoneMonitor (1, 1)); }, { { "Set", 0xA1, 0x8F, 1, 1, "00" } } },
        { "peaks", [&] (auto& u) { return u.getPeakMeters (peaks[0], peaks[1]); }, { { "Get", 0xA1, 0xA0, 0, 16, "" }, { "Get", 0xA1, 0xA1, 0, 32, "" } } },
        { "mean squares", [&] (auto& u) { return u.getMeanSquareMeters (squares[0], squares[1]); }, { { "Get", 0xA1, 0xA2, 0, 32, "" }, { "Get", 0xA1, 0xA3, 0, 64, "" } } },
        { "last page", [&] (auto& u) { return text (u.writeExtendedFlashSectorBuffer (4032, page)); }, { { "Set", 0xA1, 0x12, 63, 64, "010203" + std::string (122, '0') } } },
        { "commit", [&] (auto& u) { return text (u.commitExtendedFlashSector (0x12345678)); }, { { "Set", 0xA1, 0x13, 0, 4, "78563412" } } },
        { "reset", [&] (auto& u) { return text (u.resetModule (1)); }, { { "Set", 0xA4, 0x81, 0, 1, "00" } } },
        { "set register", [&] (auto& u) { return text (u.setModuleRegister (1, 7, 0xBEEF)); }, { { "Set", 0xA4, 0x83, 7, 2, "efbe" } } },
        { "get register", [&] (auto& u) { return text (u.getModuleRegister (1, 7, word)); }, { { "Get", 0xA4, 0x83, 7, 2, "" } } },
        { "flash address", [&] (auto& u) { return text (u.setModuleFlashAddress (0x123456)); }, { { "Set", 0xA4, 0x04, 0, 3, "563412" } } },
        { "write flash", [&] (auto& u) { return text (u.writeModuleFlashData (0, page, 4)); }, { { "Set", 0xA4, 0x05, 4, 4, "01020300" } } },
        { "read flash", [&] (auto& u) { return text (u.readModuleFlashData (1, flash, 32)); }, { { "Get", 0xA4, 0x85, 32, 32, "" } } },
    };

    // The trace names the failing case, since all cases share one unit and one loop.
    for (auto& c : cases)
    {
        SCOPED_TRACE (c.name);
        // Cleared per case, so each case's journal holds only its own requests.
        clearJournal();
        c.operation (*unit);
        const auto journal = controlRequests();

        // ASSERT ends the whole test at the first case whose request count differs, so later
        // indexes are never out of range.
        ASSERT_EQ (journal.size(), c.requests.size());
        for (size_t i = 0; i < journal.size(); ++i)
        {
            const auto& expected = c.requests[i];
            EXPECT_EQ (journal[i].entryPoint, "AudioControlRequest" + expected.entryPoint);
            EXPECT_EQ (journal[i].unitId, expected.unitId);
            EXPECT_EQ (journal[i].selector, expected.selector);
            EXPECT_EQ (journal[i].channel, expected.channel);
            EXPECT_EQ (journal[i].length, expected.length);
            // Only sets carry data; gets are expected with an empty string that is never compared.
            if (expected.entryPoint == "Set")
            {
                EXPECT_EQ (journal[i].data, expected.data);
            }
        }
    }
}

TEST_F (UnitControlsTest, UnitWithoutModulesReadsEmptyMeters)
{
    // With no modules the product name stays plain "QEL", and both meter reads still go out, with
    // length 0.
    plug ("no-modules");
    auto unit = openUnits().at (0);
    juce::int32 peaks[2][64] = {};

    EXPECT_EQ (unit->getProductName(), "QEL");
    EXPECT_EQ (unit->getPeakMeters (peaks[0], peaks[1]), juce::String());
    const auto requests = controlRequests();
    ASSERT_EQ (requests.size(), 2u);
    for (auto& request : requests)
        EXPECT_EQ (request.length, 0);
}

TEST_F (UnitControlsTest, RefusedInputsSendNothing)
{
    plug ("default");
    auto unit = openUnits().at (0);
    juce::uint16 word = 0;
    int mode = 0;
    juce::uint8 buffer[300] = {};

    // Bounds traced here: slots 0 and 1 pass, while 2, 3 and -1 do not; registers 256 and -1 fail;
    // byte counts 256 and -1 fail; address 1 << 24 is one above the three-byte range; page offsets
    // must be multiples of 64 from 0 to 4032, so 4033, -64 and 100 fail; a name with a non-ASCII
    // letter is refused.
    const std::vector<std::pair<std::function<juce::String()>, juce::String>> cases = {
        { [&] { return text (unit->resetModule (2)); }, "Invalid module slot 2" },
        { [&] { return text (unit->getModuleRegister (-1, 0, word)); }, "Invalid module slot -1" },
        { [&] { return text (unit->setModuleRegister (0, 256, 1)); }, "Invalid module register 256" },
        { [&] { return text (unit->getModuleRegister (1, -1, word)); }, "Invalid module register -1" },
        { [&] { return text (unit->readModuleFlashData (0, buffer, 256)); }, "Invalid module flash byte count 256" },
        { [&] { return text (unit->writeModuleFlashData (0, buffer, -1)); }, "Invalid module flash byte count -1" },
        { [&] { return text (unit->writeModuleFlashData (3, buffer, 1)); }, "Invalid module slot 3" },
        { [&] { return text (unit->setModuleFlashAddress (1u << 24)); }, "Module flash address too high" },
        { [&] { return text (unit->writeExtendedFlashSectorBuffer (4033, buffer)); }, "Page offset too high" },
        { [&] { return text (unit->writeExtendedFlashSectorBuffer (-64, buffer)); }, "Invalid page offset -64" },
        { [&] { return text (unit->writeExtendedFlashSectorBuffer (100, buffer)); }, "Invalid page offset 100" },
        { [&] { return text (unit->getHeadphoneMonitor (2, mode)); }, "Invalid module slot 2" },
        { [&] { return unit->writeCustomName (juce::String::fromUTF8 ("M\xc3\xbcller")); },
          "The custom name may contain only ASCII characters" },
    };

    for (auto& [operation, expected] : cases)
        EXPECT_EQ (operation(), expected);

    // Every refusal happens before a request, so nothing reaches the journal.
    EXPECT_TRUE (controlRequests().empty());
}

TEST_F (UnitControlsTest, DriverFailuresBecomeLoggedTexts)
{
    plug ("default");
    auto unit = openUnits().at (0);

    // A fault matches an entry point and a selector; the three faults hit setting mic gain,
    // getting the clock source and the Get with selector 0xA1.
    qelsim::SimFault fault;
    fault.entryPoint = "AudioControlRequestSet";
    fault.selector = 0x82;
    ASSERT_TRUE (control->addFault (fault).ok());
    fault.entryPoint = "AudioControlRequestGet";
    fault.selector = 0x8B;
    ASSERT_TRUE (control->addFault (fault).ok());
    fault.selector = 0xA1;
    ASSERT_TRUE (control->addFault (fault).ok());

    // The text names the operation and channel, then the driver's own status text, and the same
    // line is logged.
    EXPECT_EQ (text (unit->setMicGain (3, 100)), "Error setting MIC gain 3: Injected fault");
    juce::uint8 source = 7;
    // The 7 in the text is the value source held before the failed call.
    EXPECT_EQ (text (unit->getClockSource (source)), "Error getting clock source 7: Injected fault");
    EXPECT_TRUE (logger.contains ("Error setting MIC gain 3: Injected fault"));

    // Peaks: the output read succeeds, the input read's failure is the result.
    juce::int32 peaks[2][64] = {};
    // Selector 0xA1, the 32-byte read, is the input half; the output read with 0xA0 still
    // succeeds.
    EXPECT_EQ (unit->getPeakMeters (peaks[0], peaks[1]), "Error getting input peak meters: Injected fault");
}

TEST_F (UnitControlsTest, MissingEntryPointsAreNamedWithoutLogLine)
{
    plug ("default");
    auto options = listOptions();
    // Binding stops at the first missing entry point, so with Get missing, Set is left unbound
    // too, as the second text shows.
    options.searchPath.ownFolder = getBinFolder().getChildFile ("sim-variants/no-AudioControlRequestGet");
    QELXUInterfaces variant (options);
    auto unit = variant.getSelected();
    ASSERT_NE (unit, nullptr);
    // Cleared after opening, so only the two control calls could add lines.
    logger.clear();

    juce::uint8 byte = 0;
    EXPECT_EQ (text (unit->getMicGain (0, byte)), "Missing TUSBAUDIO_AudioControlRequestGet");
    EXPECT_EQ (text (unit->setMicGain (0, 1)), "Missing TUSBAUDIO_AudioControlRequestSet");
    EXPECT_TRUE (logger.getLines().isEmpty());
    EXPECT_EQ (unit->getProductName(), "QEL"); // the module types could not be read
}

TEST_F (UnitControlsTest, RevisionGates)
{
    // 0x006F is below 0x70, so plugRevisions empties its second slot.
    plugRevisions ({ 0x006F, 0x2000, 0x2FFF, 0x3000, 0x3808, 0x3809, 0x481F, 0x4820 });
    const auto units = openUnits();
    ASSERT_EQ (units.size(), 8u);
    auto& rev6F = *units[0];
    auto& gen2 = *units[1];

    // Only units whose revision is in this table are checked: below 0x3000 the generation is 0,
    // from 0x3000 it is 0x3000, and 0x4820 gives 0x4000.
    const std::vector<std::pair<int, int>> generations = { { 0x2FFF, 0 }, { 0x3000, 0x3000 }, { 0x4820, 0x4000 } };
    for (auto& unit : units)
        for (auto [revision, generation] : generations)
            if ((int) unit->getFirmwareRevision() == revision)
            {
                EXPECT_EQ (unit->getGeneration(), generation) << revision;
            }

    EXPECT_EQ (rev6F.getProductName(), "QEL-A1"); // from the module status control
    // Lock status starts at 0x3809; 0x3808 does not have it.
    EXPECT_FALSE (units[4]->hasLockStatus());
    EXPECT_TRUE (units[5]->hasLockStatus());

    // Answers without any request.
    CalibrationBlock block;
    EXPECT_EQ (text (rev6F.readCalibrationBlock (block)), "Not supported");
    EXPECT_EQ (text (rev6F.writeCalibrationBlock (block)), "Not supported");
    // The 0x2000 unit answers from fixed values: clock source 1, lock status 1, no custom name and
    // a single clock source.
    juce::uint8 source = 9, locked = 0;
    EXPECT_TRUE (gen2.getClockSource (source).wasOk());
    EXPECT_EQ (source, 1);
    EXPECT_TRUE (gen2.setClockSource (3).wasOk());
    EXPECT_TRUE (gen2.getLockStatus (locked).wasOk());
    EXPECT_EQ (locked, 1);
    EXPECT_EQ (gen2.writeCustomName ("ignored"), "");
    EXPECT_EQ (gen2.readCustomName(), "");
    EXPECT_EQ (gen2.getCustomName(), "");
    EXPECT_EQ (gen2.getClockSources().size(), 1);

    juce::int64 squares[2][64];
    // Filled with -1 to show that the refusing call zeroes both arrays.
    std::fill (&squares[0][0], &squares[0][0] + 128, (juce::int64) -1);
    EXPECT_EQ (units[6]->getMeanSquareMeters (squares[0], squares[1]), "RMS meters not supported");
    EXPECT_TRUE (std::all_of (&squares[0][0], &squares[0][0] + 128, [] (auto v) { return v == 0; }));
    // None of the calls above sent a request, since the journal was cleared when the units were
    // opened.
    EXPECT_TRUE (controlRequests().empty());

    // 0x4820 reads mean squares with the two requests; 0x481F refuses them.
    EXPECT_EQ (units[7]->getMeanSquareMeters (squares[0], squares[1]), "");
    EXPECT_EQ (controlRequests().size(), 2u);

    // Module types: "module types" below 0x4820, "actual module types" from it on.
    clearJournal();
    units[6]->getModuleTypes();
    units[7]->getModuleTypes();
    const auto requests = controlRequests();
    ASSERT_EQ (requests.size(), 2u);
    // Below 0x4820 module types come from selector 0x8A, from 0x4820 on from 0x91.
    EXPECT_EQ (requests[0].selector, 0x8A);
    EXPECT_EQ (requests[1].selector, 0x91);
}

TEST_F (UnitControlsTest, CustomNameRoundTrip)
{
    plug ("default");
    auto unit = openUnits().at (0);

    // readCustomName returns error text, empty on success; getCustomName returns the name read,
    // "Bench QEL" in the default scenario.
    EXPECT_EQ (unit->readCustomName(), "");
    EXPECT_EQ (unit->getCustomName(), "Bench QEL");

    EXPECT_EQ (unit->writeCustomName ("ABCDEFGHIJKLMNOPQRST"), "");
    // Twenty letters are cut to the first 15.
    EXPECT_EQ (unit->getCustomName(), "ABCDEFGHIJKLMNO");

    auto sets = readJournal ("AudioControlRequestSet");
    ASSERT_EQ (sets.size(), 1u);
    // Hex digits 8 to 39 are data bytes 4 to 19: the 15 name bytes and a zero byte.
    EXPECT_EQ (sets[0].data.substr (8, 32), juce::String::toHexString ("ABCDEFGHIJKLMNO", 15, 0).toStdString() + "00");

    // A fresh list reads back what was written.
    list.reset();
    auto reopened = openUnits().at (0);
    EXPECT_EQ (reopened->readCustomName(), "");
    EXPECT_EQ (reopened->getCustomName(), "ABCDEFGHIJKLMNO");

    // A corrupted answer fails the checksum and leaves the cache as it was.
    qelsim::SimFault corrupt;
    // Byte 5 of every answer to selector 0x89, the calibration block read, is altered.
    corrupt.kind = qelsim::SimFault::Kind::corruptByte;
    corrupt.selector = 0x89;
    corrupt.byteIndex = 5;
    ASSERT_TRUE (control->addFault (corrupt).ok());
    list.reset();
    auto corrupted = openUnits().at (0);
    // The read reports no error text, yet the fresh list ends up with an empty name.
    EXPECT_EQ (corrupted->readCustomName(), "");
    EXPECT_EQ (corrupted->getCustomName(), "");
}

TEST_F (UnitControlsTest, IdentityAndDriverQueries)
{
    plug ("default");
    auto unit = openUnits().at (0);

    EXPECT_EQ (unit->getFirmwareRevision(), 0x4837u);
    // The display name is the product name, two spaces, then the instance id.
    EXPECT_EQ (unit->getDisplayName(), "QEL-AC  USB\\VID_2B5A&PID_0100\\QEL000001");
    EXPECT_EQ (unit->getNumInputChannels(), 8);
    EXPECT_EQ (unit->getNumOutputChannels(), 4);
    EXPECT_EQ (unit->getModules().size(), 2);
    EXPECT_EQ (unit->getModules()[1]->getActualModuleType(), 7);

    int rate = 0;
    EXPECT_EQ (unit->getCurrentSampleRate (rate), "");
    EXPECT_EQ (rate, 48000);
    // The new rate is read back, so setSampleRate changes the simulator's state.
    EXPECT_EQ (unit->setSampleRate (96000), "");
    EXPECT_EQ (unit->getCurrentSampleRate (rate), "");
    EXPECT_EQ (rate, 96000);

    juce::uint32 inputId = 0, outputId = 0;
    EXPECT_EQ (unit->getStreamFormatIds (inputId, outputId), "");
    EXPECT_EQ (inputId, 1u);
    EXPECT_EQ (outputId, 2u);

    bool enabled = false;
    EXPECT_EQ (unit->getWASAPIEnabled (enabled), "");
    EXPECT_TRUE (enabled);
    clearJournal();
    EXPECT_EQ (unit->setWASAPIEnabled (false), "");
    // Switching WASAPI goes through exactly one sound device profile call.
    EXPECT_EQ (readJournal ("SetSoundDeviceProfile").size(), 1u);
    EXPECT_EQ (unit->getWASAPIEnabled (enabled), "");
    EXPECT_FALSE (enabled);

    TUsbAudioAsioInstanceInfo info;
    ASSERT_EQ (list->getASIOInstanceInfo (info), 0u);
    EXPECT_EQ (info.preferredBufferSize, 512u);
    EXPECT_EQ (list->setASIOBufferPreferredSize (info.instanceId, 256, 0x10000), 0u);
    ASSERT_EQ (list->getASIOInstanceInfo (info), 0u);
    EXPECT_EQ (info.preferredBufferSize, 256u);

    qelsim::SimFault fault;
    fault.entryPoint = "GetSupportedStreamFormats";
    ASSERT_TRUE (control->addFault (fault).ok());
    // Both WASAPI calls need the stream format ids, so one fault on that query fails both.
    EXPECT_EQ (unit->getWASAPIEnabled (enabled), "Unable to get stream format IDs");
    EXPECT_EQ (unit->setWASAPIEnabled (true), "Unable to get stream format IDs");

    ASSERT_TRUE (control->clearFaults().ok());
    fault.entryPoint = "GetCurrentSampleRate";
    ASSERT_TRUE (control->addFault (fault).ok());
    EXPECT_EQ (unit->getCurrentSampleRate (rate), "Injected fault");
    // The failed read leaves rate at its earlier 96000.
    EXPECT_EQ (rate, 96000);
}
