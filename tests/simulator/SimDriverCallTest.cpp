// Calls into the simulated driver within one process: handles, the journal, faults and
// the checks on what callers pass.
#include <atomic>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <thread>

#include <unistd.h>

#include "SimDriverFixture.h"

using namespace qelsim;

TEST_F (SimDriverTest, ClosedHandleFailsAndHandleValuesAreNeverReused)
{
    ASSERT_TRUE (control.reset());
    const auto first = openUnit();
    ASSERT_NE (first, 0u);
    uint32_t rate = 0;
    EXPECT_EQ (api.GetCurrentSampleRate (first, &rate), 0u);
    EXPECT_EQ (api.CloseDevice (first), 0u);
    // The handle was closed by hand, so it is taken out of the fixture's openHandles list.
    openHandles.clear();

    // A closed handle and the value zero both give statusInvalidHandle, and closing the same
    // handle twice is refused the same way.
    EXPECT_EQ (api.GetCurrentSampleRate (first, &rate), statusInvalidHandle);
    EXPECT_EQ (api.CloseDevice (first), statusInvalidHandle);
    EXPECT_EQ (api.GetCurrentSampleRate (0, &rate), statusInvalidHandle);

    // Another process draws from the same counter, and so does this one after it.
    const auto probe = run ("sim_driver_probe", { "open" });
    ASSERT_EQ (probe.exitCode, 0) << probe.output;
    // The probe process opens a unit and prints its handle in decimal. That handle must differ
    // from both of this process's handles, so the counter is shared across processes.
    const auto other = static_cast<TUsbAudioHandle> (std::stoul (probe.output));
    const auto second = openUnit();
    EXPECT_NE (other, first);
    EXPECT_NE (second, first);
    EXPECT_NE (second, other);

    // A reset keeps the counter too.
    ASSERT_TRUE (control.reset());
    const auto third = openUnit();
    // Strictly greater: reset rewrites the unit state but the counter keeps climbing, so an old
    // handle value cannot come back.
    EXPECT_GT (third, second);
}

TEST_F (SimDriverTest, HandleOfUnpluggedUnitReportsDeviceGone)
{
    ASSERT_TRUE (control.reset());
    const auto handle = openUnit();
    // Unit "0" is unplugged by index. The handle stays known, but every call on it now reports
    // statusDeviceGone.
    ASSERT_TRUE (qelsim ({ "unplug", "0" }).exitCode == 0);
    uint32_t rate = 0;
    EXPECT_EQ (api.GetCurrentSampleRate (handle, &rate), statusDeviceGone);
    EXPECT_EQ (setMicGain (handle, 10), statusDeviceGone);

    // Plugged again, the unit is a new device: the old handle stays dead.
    ASSERT_TRUE (control.plug ("default"));
    // The unit plugged in again is a new device, so the handle from before still reports it gone.
    EXPECT_EQ (api.GetCurrentSampleRate (handle, &rate), statusDeviceGone);
    // Closing a handle whose unit went away still succeeds; the fixture list is cleared for the
    // same reason as in the test above.
    EXPECT_EQ (api.CloseDevice (handle), 0u);
    openHandles.clear();

    // The device list is this process's until it enumerates again.
    EXPECT_EQ (api.GetDeviceCount(), 1u);
    ASSERT_TRUE (control.plug ("default"));
    EXPECT_EQ (api.GetDeviceCount(), 1u);
    EXPECT_EQ (api.EnumerateDevices(), 0u);
    EXPECT_EQ (api.GetDeviceCount(), 2u);
}

TEST_F (SimDriverTest, JournalRecordsWhatWasAskedAndIsClearable)
{
    ASSERT_TRUE (control.reset());
    const auto handle = openUnit();
    // Cleared after the open, so only the three requests below are in the journal.
    ASSERT_TRUE (control.clearJournal());

    // setMicGain and getMicGain address unit 0xA1, selector 0x82, channel 0, with one byte, which
    // is what each entry is checked against. The value 10 is journalled as the hex byte "0a".
    EXPECT_EQ (setMicGain (handle, 10), 0u);
    EXPECT_EQ (getMicGain (handle), 10);
    // The unit refuses 7 with a stall, yet the call is still journalled along with its status.
    EXPECT_EQ (setMicGain (handle, 7), statusRequestStalled); // refused by the unit

    std::vector<SimJournalEntry> entries;
    ASSERT_TRUE (control.readJournal (entries));
    ASSERT_EQ (entries.size(), 3u);
    const struct
    {
        const char* call;
        const char* data;
        uint32_t status;
    } expected[] = {
        { "AudioControlRequestSet", "0a", 0 },
        { "AudioControlRequestGet", "0a", 0 },
        { "AudioControlRequestSet", "07", statusRequestStalled },
    };
    for (size_t i = 0; i < entries.size(); ++i)
    {
        SCOPED_TRACE (i);
        EXPECT_EQ (entries[i].entryPoint, expected[i].call);
        EXPECT_EQ (entries[i].data, expected[i].data);
        EXPECT_EQ (entries[i].status, expected[i].status);
        EXPECT_EQ (entries[i].handle, handle);
        EXPECT_EQ (entries[i].unitKey, "QEL000001");
        EXPECT_EQ (entries[i].unitIndex, 0);
        EXPECT_EQ (entries[i].unitId, 0xA1);
        EXPECT_EQ (entries[i].selector, 0x82);
        EXPECT_EQ (entries[i].channel, 0);
        EXPECT_EQ (entries[i].length, 1);
        // The pid ties each line to this process, because other processes write to the same
        // journal.
        EXPECT_EQ (entries[i].pid, ::getpid());
    }

    // The refused value never reached the unit.
    nlohmann::json state;
    ASSERT_TRUE (control.readUnitState ("0", state));
    // The unit state still holds 10, so the refused 7 never reached it.
    EXPECT_NE (state.dump().find ("\"micGain\":10"), std::string::npos) << state.dump();

    ASSERT_TRUE (control.clearJournal());
    ASSERT_TRUE (control.readJournal (entries));
    EXPECT_TRUE (entries.empty());
}

// The driver keeps the journal open between calls: it must still follow a clear by another
// process, a rotation (the file renamed away) and a removal, and interleave with another
// process's lines.
TEST_F (SimDriverTest, JournalFollowsClearsRenamesAndRemovalsByOthers)
{
    ASSERT_TRUE (control.reset());
    const auto handle = openUnit();
    const auto journal = home + "/journal.jsonl";
    // Lists the journal's entry points in order and marks lines written by another process, so the
    // interleaving can be checked.
    const auto readCalls = [this] {
        std::vector<SimJournalEntry> entries;
        EXPECT_TRUE (control.readJournal (entries));
        std::vector<std::string> calls;
        for (const auto& e : entries)
            calls.push_back (e.entryPoint + (e.pid == ::getpid() ? "" : " (other)"));
        return calls;
    };
    uint32_t rate = 0;

    // The journal is cleared by the qelsim program, not by this process, while the driver here
    // keeps its journal open.
    ASSERT_EQ (qelsim ({ "journal", "clear" }).exitCode, 0);
    EXPECT_EQ (api.GetCurrentSampleRate (handle, &rate), 0u);
    // The probe's open writes three lines of its own between this process's two calls, and they
    // must appear in that order.
    ASSERT_EQ (run ("sim_driver_probe", { "open" }).exitCode, 0);
    // getMicGain reads the unit's default of 1 and journals an AudioControlRequestGet.
    EXPECT_EQ (getMicGain (handle), 1);
    EXPECT_EQ (readCalls(), (std::vector<std::string> { "GetCurrentSampleRate", "EnumerateDevices (other)",
                                                        "OpenDeviceByIndex (other)", "CloseDevice (other)",
                                                        "AudioControlRequestGet" }));

    // After a second clear, only the next call is in the journal.
    ASSERT_EQ (qelsim ({ "journal", "clear" }).exitCode, 0);
    EXPECT_EQ (api.GetCurrentSampleRate (handle, &rate), 0u);
    EXPECT_EQ (readCalls(), std::vector<std::string> { "GetCurrentSampleRate" });

    // Renamed away as a full journal is: the next line starts a new file.
    ASSERT_EQ (::rename (journal.c_str(), (home + "/journal.old.jsonl").c_str()), 0);
    // Both calls land in the new journal.jsonl. Had the driver kept writing to the renamed file,
    // this list would be empty.
    EXPECT_EQ (api.GetCurrentSampleRate (handle, &rate), 0u);
    EXPECT_EQ (getMicGain (handle), 1);
    EXPECT_EQ (readCalls(), (std::vector<std::string> { "GetCurrentSampleRate", "AudioControlRequestGet" }));

    // Removed outright: the next call recreates the file and is its only line.
    ASSERT_EQ (::unlink (journal.c_str()), 0);
    EXPECT_EQ (api.GetCurrentSampleRate (handle, &rate), 0u);
    EXPECT_EQ (readCalls(), std::vector<std::string> { "GetCurrentSampleRate" });
}

// The driver writes journal lines itself instead of through the JSON library: the text must be
// the library's, whichever fields are set and whatever the strings hold.
TEST (SimJournalEntryTest, LineIsWhatTheJsonLibraryWrites)
{
    // Only entryPoint is set, so fields left unset must come out exactly as toJson writes them.
    SimJournalEntry bare;
    bare.entryPoint = "GetDeviceCount";

    // Every request field is set. The pid is above the 16-bit range and the status has its top bit
    // set, so large unsigned numbers are covered.
    SimJournalEntry request;
    request.pid = 4194304;
    request.entryPoint = "AudioControlRequestSet";
    request.handle = 4097;
    request.unitKey = "QEL000001-2";
    request.unitIndex = 0;
    request.unitId = 0xA4;
    request.selector = 0x83;
    request.channel = 7;
    request.length = 2;
    request.data = "0a00";
    request.status = 0xEE000005u;

    // Firmware fields, with flags at the largest 32-bit value and a 64-character digest.
    SimJournalEntry firmware;
    firmware.pid = 12;
    firmware.entryPoint = "StartDfuDownload";
    firmware.flags = 0xFFFFFFFF;
    firmware.reserved = 0;
    firmware.digest = std::string (64, 'f');
    firmware.unitIndex = 1;

    // Strings that need escaping: quotes, a backslash, tab and newline, a control byte, DEL and
    // non-ASCII UTF-8. data is set, but to an empty string.
    SimJournalEntry escaped;
    escaped.entryPoint = "a \"quoted\" \\ back\tslash\n";
    escaped.unitKey = "unit \x01 \x7f caf\xc3\xa9";
    escaped.data = "";

    for (const auto* entry : { &bare, &request, &firmware, &escaped })
    {
        SCOPED_TRACE (entry->entryPoint);
        // appendLine adds to text already in the string, so "kept " must survive in front of the
        // line, and the line must end in a newline.
        std::string line = "kept ";
        entry->appendLine (line);
        EXPECT_EQ (line, "kept " + entry->toJson().dump() + "\n");
        // Parsing what follows the 5-character prefix and writing it back must give the same JSON,
        // so the written text loses nothing.
        const auto read = SimJournalEntry::fromJson (nlohmann::json::parse (line.substr (5)));
        EXPECT_EQ (read.toJson(), entry->toJson());
    }
}

TEST_F (SimDriverTest, InjectedFaultsHitOnlyTheMatchingCalls)
{
    ASSERT_TRUE (control.reset());
    const auto handle = openUnit();

    // Matches only gets of unit 0xA1, selector 0x82, and fires on the second such call with
    // statusTimeout.
    SimFault onSecondGet;
    onSecondGet.entryPoint = "AudioControlRequestGet";
    onSecondGet.unitId = 0xA1;
    onSecondGet.selector = 0x82;
    onSecondGet.onCall = 2;
    onSecondGet.status = statusTimeout;
    ASSERT_TRUE (control.addFault (onSecondGet));

    // No entry point is named, so any call on selector 0x82 counts toward this fault. On the third
    // one it XORs the answer byte with 0x80.
    SimFault corrupt;
    corrupt.kind = SimFault::Kind::corruptByte;
    corrupt.selector = 0x82;
    corrupt.onCall = 3;
    corrupt.xorMask = 0x80;
    ASSERT_TRUE (control.addFault (corrupt));

    // A get of another control does not count.
    uint8_t other = 0;
    // Selector 0x83 matches neither fault, so this get leaves both call counts at zero.
    EXPECT_EQ (api.AudioControlRequestGet (handle, 0xA1, 1, 0x83, 0, &other, 1, nullptr, 1000), 0u);

    TUsbAudioStatus status = 0;
    // Trace: get 1 counts 1 for both faults and returns the default 1. Get 2 times out but still
    // counts for the corrupting fault. Get 3 returns 1 ^ 0x80 = 0x81. Get 4 is past both counts
    // and returns 1.
    EXPECT_EQ (getMicGain (handle, &status), 1);
    EXPECT_EQ (status, 0u);
    getMicGain (handle, &status);
    EXPECT_EQ (status, statusTimeout);
    EXPECT_EQ (getMicGain (handle, &status), 0x81); // the third matching get is corrupted
    EXPECT_EQ (status, 0u);
    EXPECT_EQ (getMicGain (handle, &status), 1);
    EXPECT_EQ (status, 0u);

    // A whole entry point, and a unit that fails to open.
    SimFault rateFault;
    // A fault with only an entry point hits every call to it and answers statusInjectedFault when
    // no status is given.
    rateFault.entryPoint = "GetCurrentSampleRate";
    ASSERT_TRUE (control.addFault (rateFault));
    uint32_t rate = 0;
    EXPECT_EQ (api.GetCurrentSampleRate (handle, &rate), statusInjectedFault);

    // Makes the next open of unit 0 fail with statusOpenFailed.
    EXPECT_EQ (qelsim ({ "fault", "open", "0" }).exitCode, 0);
    TUsbAudioHandle refused = 0;
    EXPECT_EQ (api.OpenDeviceByIndex (0, &refused), statusOpenFailed);

    // With the faults cleared, calls on the same handle answer normally again.
    ASSERT_TRUE (control.clearFaults());
    EXPECT_EQ (api.GetCurrentSampleRate (handle, &rate), 0u);
    EXPECT_EQ (getMicGain (handle, &status), 1);
}

// A slow answer is the usual answer, late, and holds only the thread that asked: the driver's
// other calls are answered meanwhile. Clearing the fault lets a waiting answer go at once.
TEST_F (SimDriverTest, ASlowAnswerComesLateAndHoldsOnlyItsCaller)
{
    ASSERT_TRUE (control.reset());
    const auto handle = openUnit();
    // Delays only the first get of unit 0xA1, selector 0x82, by 1.5 s.
    ASSERT_EQ (qelsim ({ "fault", "slow", "unitId=0xa1", "selector=0x82", "call=1", "ms=1500" }).exitCode, 0);
    EXPECT_NE (qelsim ({ "fault", "slow", "selector=0x82" }).exitCode, 0) << "a slow fault needs its delay";

    std::atomic<bool> answered { false };
    TUsbAudioStatus slowStatus = 1;
    uint8_t slowGain = 0;
    const auto asked = std::chrono::steady_clock::now();
    // The slow get runs on its own thread, so this thread can call the driver while that get
    // waits.
    std::thread slow ([&] {
        slowGain = getMicGain (handle, &slowStatus);
        answered = true;
    });
    // Asked after the slow one (its journal line is written before it waits).
    ASSERT_TRUE (zelk::test::waitUntil ([&] { return qelsim ({ "journal" }).output.find ("selector=0x82") != std::string::npos; }));
    uint32_t rate = 0;
    // This call is answered while the slow get is still held; if calls were serialized, it would
    // return only after the slow get and answered would already be true.
    EXPECT_EQ (api.GetCurrentSampleRate (handle, &rate), 0u);
    EXPECT_FALSE (answered.load()) << "the other call waited for the slow one";
    slow.join();
    // Measured from before the thread started, so the delay cannot have been skipped.
    EXPECT_GE (std::chrono::steady_clock::now() - asked, std::chrono::milliseconds (1500));
    EXPECT_EQ (slowStatus, 0u);
    EXPECT_EQ (slowGain, 1);
    // Only the call named is slow.
    const auto again = std::chrono::steady_clock::now();
    // call=1 limited the delay to the first matching get.
    EXPECT_EQ (getMicGain (handle), 1);
    EXPECT_LT (std::chrono::steady_clock::now() - again, std::chrono::milliseconds (1500));

    // No call= this time, so every get on selector 0x82 waits a minute.
    ASSERT_EQ (qelsim ({ "fault", "slow", "selector=0x82", "ms=60000" }).exitCode, 0);
    answered = false;
    std::thread held ([&] {
        slowGain = getMicGain (handle, &slowStatus);
        answered = true;
    });
    // Still held after 300 ms. Clearing the fault must then release it long before the minute is
    // up, with the usual answer.
    EXPECT_FALSE (zelk::test::waitUntil ([&] { return answered.load(); }, std::chrono::milliseconds (300)));
    ASSERT_EQ (qelsim ({ "fault", "clear" }).exitCode, 0);
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return answered.load(); }, std::chrono::seconds (20)));
    held.join();
    EXPECT_EQ (slowGain, 1);

    // An unplug ends a held answer at once, as the unit is no longer there to give it.
    ASSERT_EQ (qelsim ({ "fault", "slow", "selector=0x82", "ms=60000" }).exitCode, 0);
    answered = false;
    std::thread unplugged ([&] {
        getMicGain (handle, &slowStatus);
        answered = true;
    });
    EXPECT_FALSE (zelk::test::waitUntil ([&] { return answered.load(); }, std::chrono::milliseconds (300)));
    ASSERT_EQ (qelsim ({ "unplug", "0" }).exitCode, 0);
    EXPECT_TRUE (zelk::test::waitUntil ([&] { return answered.load(); }, std::chrono::seconds (20)));
    unplugged.join();
    // The held get ends with statusDeviceGone instead of a value.
    EXPECT_EQ (slowStatus, statusDeviceGone);
}

TEST_F (SimDriverTest, DeviceQueriesAndTheirInputChecks)
{
    ASSERT_TRUE (control.reset());
    const auto handle = openUnit();

    // The revision is read as four bytes at offset 8 of the property block, in host byte order.
    uint8_t properties[TUSBAUDIO_DEVICE_PROPERTIES_SIZE] = {};
    EXPECT_EQ (api.GetDeviceProperties (handle, properties), 0u);
    uint32_t revision = 0;
    std::memcpy (&revision, properties + 8, 4);
    EXPECT_EQ (revision, 0x4837u);

    const std::u16string id = u"USB\\VID_2B5A&PID_0100\\QEL000001";
    char16_t buffer[TUSBAUDIO_INSTANCE_ID_UNITS + 1];
    // Filled with '#' so that any write beyond what the call may use would show.
    std::fill (std::begin (buffer), std::end (buffer), u'#');
    EXPECT_EQ (api.GetDeviceInstanceIdString (handle, buffer, TUSBAUDIO_INSTANCE_ID_UNITS), 0u);
    EXPECT_EQ (std::u16string (buffer), id);
    std::fill (std::begin (buffer), std::end (buffer), u'#');
    const auto units = static_cast<uint32_t> (id.size()); // no room for the terminating zero
    // With room for the text but not for its terminating zero, the call fails with
    // statusBufferTooSmall and leaves the slot just past the limit untouched.
    EXPECT_EQ (api.GetDeviceInstanceIdString (handle, buffer, units), statusBufferTooSmall);
    EXPECT_EQ (buffer[units], u'#');

    uint32_t info[6] = {};
    EXPECT_EQ (api.GetDriverInfo (info), 0u);
    // info[2] and info[3] hold 5 and 7, matching the API version 0x00050007 read below.
    EXPECT_EQ (info[2], 5u);
    EXPECT_EQ (info[3], 7u);
    // A nonzero answer means accepted: 5.7 is accepted and 6.0 refused. With a fault injected,
    // even 5.7 is refused.
    EXPECT_NE (api.CheckApiVersion (5, 7), 0);
    EXPECT_EQ (api.CheckApiVersion (6, 0), 0);
    ASSERT_EQ (qelsim ({ "fault", "CheckApiVersion" }).exitCode, 0);
    EXPECT_EQ (api.CheckApiVersion (5, 7), 0);
    ASSERT_TRUE (control.clearFaults());
    EXPECT_EQ (api.GetApiVersion(), 0x00050007u);
    EXPECT_EQ (std::u16string (api.StatusCodeStringW (statusDeviceGone)), u"Device has been removed");

    // Sample rate and ASIO size: only what the unit offers.
    EXPECT_EQ (api.SetSampleRate (handle, 96000), 0u);
    EXPECT_NE (api.SetSampleRate (handle, 12345), 0u);
    uint32_t rate = 0;
    EXPECT_EQ (api.GetCurrentSampleRate (handle, &rate), 0u);
    EXPECT_EQ (rate, 96000u);

    TUsbAudioAsioInstanceInfo asio {};
    // Only ASIO instance 0 exists.
    EXPECT_NE (api.GetASIOInstanceInfo (1, &asio), 0u);
    ASSERT_EQ (api.GetASIOInstanceInfo (0, &asio), 0u);
    EXPECT_EQ (asio.preferredBufferSize, 512u);
    ASSERT_GT (asio.numBufferSizes, 1u);
    // The preferred size must be one of the offered bufferSizes and must name the right instance.
    // Both 500 and the wrong instance id are refused, so the size set first stays.
    EXPECT_EQ (api.SetASIOBufferPreferredSize (0, asio.instanceId, asio.bufferSizes[0], 0x10000), 0u);
    EXPECT_NE (api.SetASIOBufferPreferredSize (0, asio.instanceId, 500, 0x10000), 0u);
    EXPECT_NE (api.SetASIOBufferPreferredSize (0, asio.instanceId + 1, asio.bufferSizes[1], 0), 0u);
    ASSERT_EQ (api.GetASIOInstanceInfo (0, &asio), 0u);
    EXPECT_EQ (asio.preferredBufferSize, asio.bufferSizes[0]);
}

TEST_F (SimDriverTest, SoundDeviceProfilesFollowTheFormatIds)
{
    ASSERT_TRUE (control.reset());
    const auto handle = openUnit();
    uint8_t formats[TUSBAUDIO_STREAM_FORMATS_BUFFER_SIZE] = {};
    uint32_t count = 0, inputId = 0, outputId = 0;
    // The first four bytes of the returned list are a format id. The call with 1 fills inputId and
    // the call with 0 fills outputId.
    ASSERT_EQ (api.GetSupportedStreamFormats (handle, 1, 1, formats, &count), 0u);
    std::memcpy (&inputId, formats, 4);
    ASSERT_EQ (api.GetSupportedStreamFormats (handle, 0, 1, formats, &count), 0u);
    std::memcpy (&outputId, formats, 4);
    EXPECT_NE (inputId, outputId);

    // Reads the profile name for a format id through GetExtendedInfo code 10, or gives "error" on
    // any nonzero status.
    const auto profileOf = [&] (uint32_t formatId) {
        char16_t name[TUSBAUDIO_EXTENDED_INFO_BUFFER_SIZE / 2] = {};
        uint32_t bytes = 0;
        const auto status = api.GetExtendedInfo (handle, 10, &formatId, 4, name, sizeof (name), &bytes);
        return status == 0 ? std::u16string (name) : u"error";
    };
    EXPECT_EQ (profileOf (inputId), u"rec");
    EXPECT_EQ (profileOf (outputId), u"plb");
    EXPECT_EQ (profileOf (outputId + inputId + 7), u"error");

    // Builds one profile entry. The zeroed entry keeps the name terminated as long as it is
    // shorter than profileName.
    const auto entry = [] (uint32_t id, const std::u16string& name) {
        TUsbAudioSoundDeviceProfileEntry e {};
        e.streamFormatId = id;
        std::copy (name.begin(), name.end(), e.profileName);
        return e;
    };
    const TUsbAudioSoundDeviceProfileEntry off[2] = { entry (inputId, u"rec_no_dev"), entry (outputId, u"plb_no_dev") };
    EXPECT_EQ (api.SetSoundDeviceProfile (handle, off, 2), 0u);
    EXPECT_EQ (profileOf (inputId), u"rec_no_dev");
    EXPECT_EQ (profileOf (outputId), u"plb_no_dev");

    // One bad entry refuses the whole call.
    const TUsbAudioSoundDeviceProfileEntry bad[2] = { entry (inputId, u"rec"), entry (outputId, u"speakers") };
    // The first entry alone would be valid, but "speakers" makes the whole call fail, and the
    // input profile keeps its earlier value.
    EXPECT_NE (api.SetSoundDeviceProfile (handle, bad, 2), 0u);
    EXPECT_EQ (profileOf (inputId), u"rec_no_dev");
}

TEST_F (SimDriverTest, ScenarioFaultsApplyToTheirOwnUnit)
{
    ASSERT_TRUE (control.reset());
    nlohmann::json scenario;
    // Starts from the default scenario with a new instance id, so it plugs as QEL000099, and adds
    // a fault on GetCurrentSampleRate that answers statusTimeout.
    std::ifstream (SimControl::scenarioFolder() + "/default.json") >> scenario;
    scenario["instanceId"] = "USB\\VID_2B5A&PID_0100\\QEL000099";
    scenario["faults"] = { { { "entryPoint", "GetCurrentSampleRate" }, { "status", statusTimeout } } };
    const auto path = home + "/faulty.json";
    std::ofstream (path) << scenario.dump();
    std::vector<std::string> keys;
    ASSERT_TRUE (control.plug (path, &keys));
    ASSERT_EQ (keys, std::vector<std::string> ({ "QEL000099" }));

    // The default unit is index 0 and the new one is index 1. The fault goes only with the unit
    // whose scenario named it.
    const auto healthy = openUnit (0);
    const auto faulty = openUnit (1);
    uint32_t rate = 0;
    EXPECT_EQ (api.GetCurrentSampleRate (healthy, &rate), 0u);
    EXPECT_EQ (api.GetCurrentSampleRate (faulty, &rate), statusTimeout);

    // A fault that does not parse keeps the whole scenario out.
    scenario["faults"] = { { { "kind", "sometimes" } } };
    std::ofstream (path) << scenario.dump();
    const auto refused = control.plug (path);
    // plug reports failure with the parse error in its text, and no third unit appears.
    EXPECT_FALSE (refused);
    EXPECT_NE (refused.error.find ("unknown fault kind"), std::string::npos) << refused.error;
    std::vector<SimUnitInfo> units;
    ASSERT_TRUE (control.listUnits (units));
    EXPECT_EQ (units.size(), 2u);
}
