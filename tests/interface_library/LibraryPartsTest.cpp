// Parts of the library tested directly: text buffers and the TEDS JSON text of small trees;
// and a process that ends without QEL_shutdown.
#include "InterAppBroadcastReceiver.h"
#include "SimulatedBench.h"
#include "TEDSIdentifiers.h"
#include "TEDSToJSON.h"
#include "TextBuffer.h"

#include <mutex>
#include <spawn.h>
#include <sys/wait.h>

// The process environment, passed to posix_spawn so the child sees the same variables as the test.
extern char** environ;

TEST (TextBuffer, cutsBetweenCharactersAndCountsTheZeroByte)
{
    // The text is seven UTF-8 bytes (1 + 2 + 3 + 1), and requiredSize adds one for the terminating
    // zero, giving 8.
    const auto text = juce::String::fromUTF8 ("a\xc3\xa9\xe2\x82\xac"
                                              "b"); // a, e-acute (2 bytes), euro (3 bytes), b
    EXPECT_EQ (TextBuffer::requiredSize (text), 8u);

    // Each size is the whole buffer including the zero. At size 6, five text bytes are allowed,
    // too few for 'a', the e-acute and the 3-byte euro, so the cut falls before the euro. At size
    // 3, two text bytes are allowed, while 'a' plus the 2-byte e-acute needs 3, so only 'a' fits.
    const std::vector<std::pair<uint64_t, std::string>> cases {
        { 8, "a\xc3\xa9\xe2\x82\xac"
             "b" },
        { 7, "a\xc3\xa9\xe2\x82\xac" },
        { 6, "a\xc3\xa9" },
        { 5, "a\xc3\xa9" },
        { 4, "a\xc3\xa9" },
        { 3, "a" },
        { 2, "a" },
        { 1, "" },
    };

    for (auto& [size, expected] : cases)
    {
        char buffer[16];
        std::memset (buffer, '#', sizeof (buffer));
        // copy returns the text bytes written, without the zero. The zero follows them, and the
        // next byte must still be '#'.
        EXPECT_EQ (TextBuffer::copy (text, buffer, size), expected.size()) << size;
        EXPECT_EQ (std::string (buffer, expected.size() + 2), expected + '\0' + '#') << size;
    }

    // Size 0 writes nothing and returns 0; a null buffer also returns 0.
    char untouched = '#';
    EXPECT_EQ (TextBuffer::copy (text, &untouched, 0), 0u);
    EXPECT_EQ (untouched, '#');
    EXPECT_EQ (TextBuffer::copy (text, nullptr, 8), 0u);
}

TEST (TEDSToJSON, writesOptionalMembersOnlyWhenPresent)
{
    const auto& ids = TEDSIdentifiers::get();
    juce::ValueTree teds (ids.TEDS);
    // An empty tree still yields both arrays, empty, with CRLF line ends and two-space
    // indentation.
    EXPECT_EQ (tedsToJSON (teds), "{\r\n  \"BasicTEDS\": [],\r\n  \"Transducers\": []\r\n}");

    juce::ValueTree letter (ids.FieldValue);
    letter.setProperty (ids.Property, "Version letter", nullptr).setProperty (ids.FriendlyValue, "A", nullptr);
    // A FieldValue directly under TEDS lands in BasicTEDS, with its FriendlyValue written as
    // "Value".
    teds.appendChild (letter, nullptr);

    juce::ValueTree records (ids.Transducers), empty (ids.Transducer), full (ids.Transducer);
    empty.setProperty (ids.TransducerName, "Microphone with built-in preamplifier", nullptr);
    full.setProperty (ids.TransducerName, "Microphone with built-in preamplifier", nullptr);

    juce::ValueTree sensitivity (ids.FieldValue), quality (ids.FieldValue), none (ids.FieldValue);
    sensitivity.setProperty (ids.Property, "% Sens@Ref[\"01\"]", nullptr)
        .setProperty (ids.Description, "Low sensitivity @ reference condition", nullptr)
        .setProperty (ids.FriendlyValue, "0.0499978", nullptr)
        .setProperty (ids.Units, "V/Pa", nullptr)
        .setProperty (ids.InverseFriendlyValue, "20.0009", nullptr)
        .setProperty (ids.InverseUnits, "Pa/V", nullptr);
    quality.setProperty (ids.Property, "%TF_KPq", nullptr).setProperty (ids.Description, "Q", nullptr).setProperty (ids.FriendlyValue, "0.2", nullptr).setProperty (ids.Units, "", nullptr);
    // The property whose FriendlyValue is a void var is written with JSON null rather than
    // dropped.
    none.setProperty (ids.Property, "%X", nullptr).setProperty (ids.Description, "void", nullptr).setProperty (ids.FriendlyValue, juce::var(), nullptr);

    full.appendChild (sensitivity, nullptr);
    // A child that is not a FieldValue does not appear in the output.
    full.appendChild (juce::ValueTree ("Other"), nullptr);
    full.appendChild (quality, nullptr);
    full.appendChild (none, nullptr);
    records.appendChild (empty, nullptr);
    records.appendChild (full, nullptr);
    teds.appendChild (records, nullptr);

    // Optional members appear only when set. Units "" is kept as an empty string, and the inverse
    // pair appears only on the first property. The transducer without FieldValue children gets an
    // empty Properties array, and the quotes inside the property name are escaped.
    const juce::String expected =
        "{\r\n"
        "  \"BasicTEDS\": [\r\n"
        "    {\r\n      \"Property\": \"Version letter\",\r\n      \"Value\": \"A\"\r\n    }\r\n"
        "  ],\r\n"
        "  \"Transducers\": [\r\n"
        "    {\r\n      \"TransducerName\": \"Microphone with built-in preamplifier\",\r\n      \"Properties\": []\r\n    },\r\n"
        "    {\r\n      \"TransducerName\": \"Microphone with built-in preamplifier\",\r\n      \"Properties\": [\r\n"
        "        {\r\n"
        "          \"Property\": \"% Sens@Ref[\\\"01\\\"]\",\r\n"
        "          \"Description\": \"Low sensitivity @ reference condition\",\r\n"
        "          \"Value\": \"0.0499978\",\r\n"
        "          \"Units\": \"V/Pa\",\r\n"
        "          \"InverseFriendlyValue\": \"20.0009\",\r\n"
        "          \"InverseUnits\": \"Pa/V\"\r\n"
        "        },\r\n"
        "        {\r\n          \"Property\": \"%TF_KPq\",\r\n          \"Description\": \"Q\",\r\n"
        "          \"Value\": \"0.2\",\r\n          \"Units\": \"\"\r\n        },\r\n"
        "        {\r\n          \"Property\": \"%X\",\r\n          \"Description\": \"void\",\r\n"
        "          \"Value\": null\r\n        }\r\n"
        "      ]\r\n    }\r\n"
        "  ]\r\n"
        "}";
    EXPECT_EQ (tedsToJSON (teds), expected);
}

// The helper tool sets input gain 10 and exits without QEL_shutdown. The test checks from outside
// that the write happened and that exactly one broadcast text arrived.
TEST (InterfaceLibraryExit, processEndingWithoutShutdownReleasesTheContext)
{
    SimulatedBench bench;
    bench.plug ("lib-sl");

    std::vector<std::string> texts;
    std::mutex mutex;
    // Texts arrive on the receiver's own thread, so the vector is guarded by the mutex both here
    // and at the final check.
    InterAppBroadcastReceiver receiver ([&] (const juce::String& text) {
        const std::lock_guard<std::mutex> lock (mutex);
        texts.push_back (text.toStdString());
    },
                                        InterAppBroadcastReceiver::Delivery::receiverThread);
    ASSERT_TRUE (receiver.start().wasOk());

    const std::string tool = std::string (ZELK_LIBRARY_TEST_BIN) + "/exit_without_shutdown";
    const std::string library = std::string (ZELK_LIBRARY_TEST_BIN) + "/ZelkQELInterface.so";
    // The child's argv holds the tool itself, then the library path it reads as argv[1], ending
    // with the null entry that posix_spawn requires.
    char* arguments[] { const_cast<char*> (tool.c_str()), const_cast<char*> (library.c_str()), nullptr };
    pid_t child = 0;
    ASSERT_EQ (::posix_spawn (&child, tool.c_str(), nullptr, nullptr, arguments, environ), 0);
    int status = -1;
    ::waitpid (child, &status, 0);

    // Exit code 0 means the tool found both exports and setInputGain answered QEL_SUCCESS; codes 2
    // to 5 mark its earlier failures.
    EXPECT_TRUE (WIFEXITED (status) && WEXITSTATUS (status) == 0) << "status " << status;
    // The gain 10 appears in the journal as the byte 0a.
    EXPECT_EQ (bench.writes (0xA1), (std::vector<std::string> { "82/0=0a" }));
    const std::lock_guard<std::mutex> lock (mutex);
    EXPECT_EQ (texts, std::vector<std::string> { "Zelk QEL control change" });
}
