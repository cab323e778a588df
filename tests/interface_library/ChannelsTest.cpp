// Module types, channel numbering, the per-channel controls against the simulated driver's
// journal, the last error text and the TEDS JSON text.
#include "LibraryOnUnit.h"

#include <juce_core/juce_core.h>

namespace
{
// Returns the TEDS text by asking first for the size with no buffer, then filling a buffer of
// exactly that size; if the first call gives anything but BUFFER_TOO_SMALL, its code is left in
// result and the text is empty.
std::string tedsText (InterfaceLibrary& lib, int channel, int& result)
{
    uint64_t required = 0;
    result = lib.QEL_getTEDSProperties (channel, nullptr, 0, &required);

    if (result != QEL_ERROR_BUFFER_TOO_SMALL)
        return {};

    // required counts the terminating zero (399 for 398 characters), and c_str() below cuts the
    // string at that zero.
    std::string text (required, '#');
    result = lib.QEL_getTEDSProperties (channel, text.data(), required, &required);
    return text.c_str();
}
}

TEST (InterfaceLibraryModules, moduleTypesFollowTheSlots)
{
    // Each row gives the scenario, slot types, channel counts and the expected flags for T, combo
    // and Bluetooth modules per slot.
    struct Case
    {
        const char* scenario;
        int type0, type1, inputs, outputs, t0, t1, combo1, bluetooth1;
    };
    const Case cases[] {
        { "lib-sl", QEL_MODULE_S, QEL_MODULE_L, 8, 4, 0, 0, 0, 0 },
        { "lib-tc", QEL_MODULE_T, QEL_MODULE_C, 14, 12, 1, 0, 1, 0 },
        { "qel-ah", QEL_MODULE_A, QEL_MODULE_H, 8, 4, 0, 0, 0, 0 },
        { "qel-b1", QEL_MODULE_NONE, QEL_MODULE_M, 10, 10, 0, 0, 0, 0 },
        { "qel-tb", QEL_MODULE_T, QEL_MODULE_B, 12, 12, 1, 0, 0, 1 },
        { "qel-t2", QEL_MODULE_T, QEL_MODULE_T, 20, 20, 0, 0, 0, 0 },
        { "qel-a1-empty", QEL_MODULE_A, QEL_MODULE_NONE, 4, 2, 0, 0, 0, 0 },
    };

    // One unit is restarted with each scenario instead of building a new one per row.
    LibraryOnUnit unit ("lib-sl");
    auto& lib = unit.lib;

    for (auto& c : cases)
    {
        SCOPED_TRACE (c.scenario);
        unit.start (c.scenario);

        ASSERT_EQ (lib.QEL_isQELConnected(), 1);
        EXPECT_EQ (lib.QEL_getModuleType (0), c.type0);
        EXPECT_EQ (lib.QEL_getModuleType (1), c.type1);
        EXPECT_EQ (lib.QEL_getNumInputChannels(), c.inputs);
        EXPECT_EQ (lib.QEL_getNumOutputChannels(), c.outputs);
        EXPECT_EQ (lib.QEL_hasTModule (0), c.t0);
        EXPECT_EQ (lib.QEL_hasTModule (1), c.t1);
        EXPECT_EQ (lib.QEL_hasComboModule (1), c.combo1);
        EXPECT_EQ (lib.QEL_hasBluetoothModule (1), c.bluetooth1);

        // Slots outside 0 and 1 give no module and no flags, without an error.
        EXPECT_EQ (lib.QEL_getModuleType (-1), QEL_MODULE_NONE);
        EXPECT_EQ (lib.QEL_getModuleType (2), QEL_MODULE_NONE);
        EXPECT_EQ (lib.QEL_hasBluetoothModule (2), 0);
        EXPECT_EQ (lib.QEL_hasComboModule (-1), 0);
        // The type and channel queries are answered without any AudioControlRequestGet call to the
        // unit.
        EXPECT_TRUE (unit.bench.calls ("AudioControlRequestGet").empty()) << "the queries ask the unit nothing";
    }
}

TEST (InterfaceLibraryChannels, microphoneAndGainChannelsAcrossSlots)
{
    LibraryOnUnit unit ("lib-sl"); // QEL-S: MIC, MIC, VMON, IMON; QEL-L: four MIC inputs, two line outputs
    auto& lib = unit.lib;

    // Indexed by channel + 1: channel -1 maps to index 0 and channel 8 to index 9, both outside
    // the eight inputs.
    const int micInputs[] { 0, 1, 1, 0, 0, 1, 1, 1, 1, 0 }; // channels -1 to 8

    for (int channel = -1; channel <= 8; ++channel)
    {
        const int expected = micInputs[channel + 1];
        EXPECT_EQ (lib.QEL_hasInputGainControl (channel), expected) << channel;
        EXPECT_EQ (lib.QEL_hasConstantCurrentControl (channel), expected) << channel;
        EXPECT_EQ (lib.QEL_hasTEDS (channel), expected) << channel;

        // Non-microphone and out-of-range inputs refuse gain and constant current with
        // INVALID_INPUT.
        if (expected == 0)
        {
            EXPECT_EQ (lib.QEL_setInputGain (channel, 10), QEL_ERROR_INVALID_INPUT) << channel;
            EXPECT_EQ (lib.QEL_setConstantCurrentState (channel, 1), QEL_ERROR_INVALID_INPUT) << channel;
        }
    }

    // Only the four outputs 0 to 3 have gain control; -1 and 4 do not.
    for (int channel = -1; channel <= 4; ++channel)
        EXPECT_EQ (lib.QEL_hasOutputGainControl (channel), channel >= 0 && channel < 4 ? 1 : 0) << channel;

    EXPECT_EQ (lib.QEL_setOutputGain (4, 10), QEL_ERROR_INVALID_OUTPUT);
    // Channel 4 does have gain control, yet the value 5 is refused as INVALID_PARAMETER rather
    // than as a wrong input.
    EXPECT_EQ (lib.QEL_setInputGain (4, 5), QEL_ERROR_INVALID_PARAMETER);
    // No refused call in this test reaches the unit.
    EXPECT_TRUE (unit.bench.calls ("AudioControlRequestSet").empty()) << "nothing is sent after a refused input";
}

TEST (InterfaceLibraryChannels, headphoneMonitorAndTDMOutputs)
{
    LibraryOnUnit unit ("qel-ah");
    EXPECT_EQ (unit.lib.QEL_hasOutputGainControl (3), 1);
    // Channel 6 has no input gain in the qel-ah scenario.
    EXPECT_EQ (unit.lib.QEL_hasInputGainControl (6), 0); // the QEL-H voltage monitor

    // Restarting on qel-tb changes the channel map: its channel 0 has neither input nor output
    // gain.
    unit.start ("qel-tb");
    EXPECT_EQ (unit.lib.QEL_hasOutputGainControl (0), 0);
    EXPECT_EQ (unit.lib.QEL_hasInputGainControl (0), 0);
}

TEST (InterfaceLibraryChannels, controlsAreSentAsOneByteRequests)
{
    LibraryOnUnit unit ("lib-sl");
    auto& lib = unit.lib;
    int value = -1;

    EXPECT_EQ (lib.QEL_setInputGain (5, 10), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_getInputGain (5, &value), QEL_SUCCESS);
    EXPECT_EQ (value, 10);
    // Traced in the journal below: 256 is sent as 00, 2 as 01, and reading back gives 1.
    EXPECT_EQ (lib.QEL_setConstantCurrentState (1, 256), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_setConstantCurrentState (1, 2), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_getConstantCurrentState (1, &value), QEL_SUCCESS);
    EXPECT_EQ (value, 1);
    EXPECT_EQ (lib.QEL_setOutputGain (3, -5), QEL_SUCCESS);
    // Output gain is clamped to a byte: -5 is sent as 00 and 300 as ff, so 255 is read back.
    EXPECT_EQ (lib.QEL_setOutputGain (3, 300), QEL_SUCCESS);
    EXPECT_EQ (lib.QEL_getOutputGain (3, &value), QEL_SUCCESS);
    EXPECT_EQ (value, 255);

    // Journal entries read selector/channel=value in hex; setInputGain (5, 10) shows as "82/5=0a".
    EXPECT_EQ (unit.bench.writes (0xA1), (std::vector<std::string> { "82/5=0a", "83/1=00", "83/1=01", "84/3=00", "84/3=ff" }));

    // Each get issues one request, in call order, and the output-gain read asks for one byte.
    const auto reads = unit.bench.calls ("AudioControlRequestGet", 0xA1);
    ASSERT_EQ (reads.size(), 3u);
    EXPECT_EQ (reads[0].selector, 0x82);
    EXPECT_EQ (reads[1].selector, 0x83);
    EXPECT_EQ (reads[2].selector, 0x84);
    EXPECT_EQ (reads[2].length, 1);
}

TEST (InterfaceLibraryChannels, failedRequestKeepsItsTextUntilTheNextRequest)
{
    LibraryOnUnit unit ("lib-sl");
    auto& lib = unit.lib;

    qelsim::SimFault fault;
    fault.entryPoint = "AudioControlRequestSet";
    // Unit, selector and channel narrow the fault to the input-gain write on channel 4 alone.
    fault.unitId = 0xA1;
    fault.selector = 0x82;
    fault.channel = 4;
    ASSERT_TRUE (unit.bench.control->addFault (fault).ok());

    EXPECT_EQ (lib.QEL_setInputGain (4, 100), QEL_ERROR_REQUEST_FAILED);
    const std::string message = "Error setting MIC gain 4: Injected fault";
    EXPECT_EQ (lib.errorString(), message);

    // Buffers of size 0, 10 and exactly the text plus its zero byte.
    std::string buffer (64, '#');
    // A size of 0 writes nothing, not even a zero byte.
    lib.QEL_getErrorString (buffer.data(), 0);
    EXPECT_EQ (buffer, std::string (64, '#'));
    // A 10-byte buffer gets the first 9 characters and a zero; the byte after it is untouched.
    lib.QEL_getErrorString (buffer.data(), 10);
    EXPECT_EQ (buffer.substr (0, 11), std::string ("Error set\0#", 11));
    // A buffer of exactly text length plus one holds the whole text and its zero.
    lib.QEL_getErrorString (buffer.data(), message.size() + 1);
    EXPECT_EQ (buffer.substr (0, message.size() + 2), message + '\0' + '#');

    int gain = 0;
    // A following successful request clears the error text.
    EXPECT_EQ (lib.QEL_getInputGain (4, &gain), QEL_SUCCESS);
    EXPECT_EQ (lib.errorString(), "");
}

TEST (InterfaceLibraryChannels, unitUnpluggedAfterInitialiseStaysSelected)
{
    LibraryOnUnit unit ("lib-sl");
    // The unit is unplugged only after the library was initialised on it.
    ASSERT_TRUE (unit.bench.control->unplug ("0").ok());

    // The library still reports the unit as connected; only the request itself fails.
    EXPECT_EQ (unit.lib.QEL_isQELConnected(), 1);
    EXPECT_EQ (unit.lib.QEL_setInputGain (0, 10), QEL_ERROR_REQUEST_FAILED);
    EXPECT_TRUE (juce::String (unit.lib.errorString()).startsWith ("Error setting MIC gain 0: "));
}

TEST (InterfaceLibraryTEDS, allZeroMemoryGivesTheBasicFieldsOnly)
{
    LibraryOnUnit unit ("lib-sl");
    auto& lib = unit.lib;

    uint64_t required = 0;
    EXPECT_EQ (lib.QEL_getTEDSProperties (0, nullptr, 0, &required), QEL_ERROR_BUFFER_TOO_SMALL);
    // 399 is the 398-character text plus its zero byte.
    EXPECT_EQ (required, 399u);

    std::string buffer (400, '#');
    // One byte short still gives BUFFER_TOO_SMALL, and the buffer is left untouched.
    EXPECT_EQ (lib.QEL_getTEDSProperties (0, buffer.data(), 398, &required), QEL_ERROR_BUFFER_TOO_SMALL);
    EXPECT_EQ (buffer, std::string (400, '#')) << "nothing is copied into a buffer that is too small";
    // With a large enough buffer the size pointer may be null.
    EXPECT_EQ (lib.QEL_getTEDSProperties (0, buffer.data(), 399, nullptr), QEL_SUCCESS);
    EXPECT_EQ (buffer[398], '\0');

    const juce::String text (buffer.c_str());
    EXPECT_EQ (text.length(), 398);
    // Lines end in CRLF; splitting on the newline alone gives 25 lines.
    const auto lines = juce::StringArray::fromTokens (text, "\n", "");
    EXPECT_EQ (lines.size(), 25);
    EXPECT_TRUE (text.endsWith ("  \"Transducers\": []\r\n}"));
    EXPECT_TRUE (text.startsWith ("{\r\n  \"BasicTEDS\": [\r\n    {\r\n      \"Property\": \"Manufacturer ID\",\r\n      \"Value\": 0\r\n    },\r\n"));
    EXPECT_TRUE (text.contains ("      \"Property\": \"Version letter\",\r\n      \"Value\": \" \"\r\n"));
    EXPECT_EQ (lib.errorString(), "");
}

TEST (InterfaceLibraryTEDS, blankMemoryAndMicrophoneData)
{
    LibraryOnUnit unit ("lib-sl");
    auto& lib = unit.lib;

    char shortBuffer[12];
    std::memset (shortBuffer, '#', sizeof (shortBuffer));
    uint64_t required = 77;
    // Channel 1 has no TEDS, so the call fails with NO_TEDS, writes a shortened error text into
    // the buffer and leaves required as it was (77).
    EXPECT_EQ (lib.QEL_getTEDSProperties (1, shortBuffer, 10, &required), QEL_ERROR_NO_TEDS);
    EXPECT_EQ (std::string (shortBuffer, 11), std::string ("TEDS devi\0#", 11));
    EXPECT_EQ (required, 77u);

    int result = 0;
    // Channel 4 holds microphone data, so the text is parsed as JSON below.
    const auto text = tedsText (lib, 4, result);
    ASSERT_EQ (result, QEL_SUCCESS);

    for (unsigned char c : text)
        ASSERT_LT (c, 128) << "the text is ASCII";

    const auto document = juce::JSON::parse (juce::String (text));
    EXPECT_EQ (document["BasicTEDS"].size(), 5);
    const auto& transducer = document["Transducers"][0];
    EXPECT_EQ (transducer["TransducerName"].toString(), "Microphone with built-in preamplifier");
    EXPECT_GE (transducer["Properties"].size(), 11);
}

TEST (InterfaceLibraryTEDS, failedReadIsReported)
{
    LibraryOnUnit unit ("lib-sl");
    qelsim::SimFault fault;
    fault.entryPoint = "AudioControlRequestGet";
    // The fault is on selector 0x85 reads, which the TEDS request of channel 4 uses.
    fault.selector = 0x85;
    ASSERT_TRUE (unit.bench.control->addFault (fault).ok());

    uint64_t required = 0;
    EXPECT_EQ (unit.lib.QEL_getTEDSProperties (4, nullptr, 0, &required), QEL_ERROR_REQUEST_FAILED);
    EXPECT_EQ (unit.lib.errorString(), "Error getting TEDS 4: Injected fault");
    // Channel 2 has no TEDS at all, so it is refused as INVALID_INPUT before any read is made.
    EXPECT_EQ (unit.lib.QEL_getTEDSProperties (2, nullptr, 0, &required), QEL_ERROR_INVALID_INPUT);
}
