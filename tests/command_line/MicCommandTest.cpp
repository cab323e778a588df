/*
 * Table tests of MicVerb. They cover how a slot and input map to a flat channel, the labels
 * printed, the checks made before any write and the order of writes. They also cover reading TEDS
 * text and turning it into CSV.
 */
#include "CommandCase.h"
#include "MicVerb.h"

namespace
{
// Shared by every row where the chosen input is not a microphone channel.
const std::string noGain = "The specified input does not have a gain control";
}

TEST (MicCommand, ChannelsLabelsAndChecks)
{
    const int A = QEL_MODULE_A, S = QEL_MODULE_S, C = QEL_MODULE_C, T = QEL_MODULE_T;
    // For slot 2 the channel is the centre module's input count plus the input minus 1. With A in
    // the centre, SLOT2 input 3 is 4 + 2 = 6; the offset is 2 with B, 10 with T or M and 0 with no
    // module. An input past slot 1's count is relabelled into slot 2, so slot 1 input 5 with
    // modules A and A is channel 4, SLOT2:MIC1. Input 0 and a bare --input match no mic channel.
    const std::vector<CommandCase> cases {
        { modules (A, A), { "mic", "--slot=2", "--input=3", "--gain=10" }, { "Set SLOT2:MIC3 gain to 10x" }, { "setInputGain 6 10" } },
        { modules (QEL_MODULE_B, A), { "mic", "--slot=2", "--input=1", "--gain=10" }, { "Set SLOT2:MIC1 gain to 10x" }, { "setInputGain 2 10" } },
        { modules (T, A), { "mic", "--slot=2", "--input=1", "--gain=10" }, { "Set SLOT2:MIC1 gain to 10x" }, { "setInputGain 10 10" } },
        { modules (QEL_MODULE_M, A), { "mic", "--slot=2", "--gain=100" }, { "Set SLOT2:MIC1 gain to 100x" }, { "setInputGain 10 100" } },
        { modules (0, A), { "mic", "--slot=2", "--gain=1" }, { "Set SLOT2:MIC1 gain to 1x" }, { "setInputGain 0 1" } },
        { modules (A, A), { "mic", "--slot=1", "--input=5", "--gain=1" }, { "Set SLOT2:MIC1 gain to 1x" }, { "setInputGain 4 1" } },
        // Input 0 of the outer slot is no input at all, not the center slot's last one.
        { modules (A, A), { "mic", "--slot=2", "--input=0", "--gain=10" }, { noGain }, {} },
        { modules (A, A), { "mic", "--slot=2", "--input", "--gain=10" }, { noGain }, {} },
        { modules (A, A), { "mic", "--slot", "--input=9", "--gain=10" }, { noGain }, {} },
        { modules (0, A), { "mic", "--gain" }, { "SLOT2:MIC1 gain is 1x" }, {} },
        { modules (T, A), { "mic", "--slot=1", "--gain" }, { "Analog module not detected for SLOT1" }, {} },
        { modules (0, A), { "mic", "--slot=1" }, { "No module detected for SLOT1" }, {} },
        { modules (A, A), { "mic", "--slot=3" }, { "Please specify module slot 1 or 2" }, {} },
        { modules (A, A), { "mic", "--slot=x" }, { "Please specify module slot 1 or 2" }, {} },
        { modules (A, A), { "mic", "--slot=2", "--input=3" }, {}, {} },
        { modules (C, C), { "mic", "--gain" }, { "Analog module not found" }, {} },
        { modules (S, A), { "mic", "--slot=1", "--input=3", "--gain=10" }, { noGain }, {} },
        { modules (S, A), { "mic", "--slot=1", "--input=4", "--ccp=on" }, { "The specified input does not have a constant current control" }, {} },
        { modules (S, A), { "mic", "--slot=1", "--input=3", "--teds" }, { "The specified input does not support TEDS" }, {} },
        { modules (A, C), { "mic", "--gain=10x" }, { "Set SLOT1:MIC1 gain to 10x" }, { "setInputGain 0 10" } },
        { modules (A, C), { "mic", "--gain=5" }, { "Invalid gain value: 5" }, {} },
        { modules (A, C), { "mic", "--gain=10", "--ccp=on" }, { "Enabled constant current power for SLOT1:MIC1", "Set SLOT1:MIC1 gain to 10x" }, { "setConstantCurrentState 0 1", "setInputGain 0 10" } },
        { modules (A, C), { "mic", "--input=2", "--iepe=no" }, { "Disabled constant current power for SLOT1:MIC2" }, { "setConstantCurrentState 1 0" } },
        { modules (A, C), { "mic", "--ccp=maybe" }, { "Invalid boolean parameter" }, {} },
        { [] (FakeInterface& f) { f.ccp[2] = 1; }, { "mic", "--input=3", "--power" }, { "Constant current power for SLOT1:MIC3 is enabled" }, {} },
        { [] (FakeInterface& f) { f.failingSetCode = QEL_ERROR_REQUEST_FAILED; }, { "mic", "--gain=10" }, { "USB command failed" }, { "setInputGain 0 10" } },
        { [] (FakeInterface& f) { f.connected = false; }, { "mic", "--gain=10" }, { "Zelk QEL not detected" }, {} },
    };

    // Without --slot the first analog slot is used, which is slot 2 when the centre is empty.
    // --ccp is applied before --gain whatever the argument order. Gains 1, 10 and 100 pass with an
    // optional x, but 5 does not. With the unit disconnected nothing is called.
    runCommandCases<MicVerb> (cases);
}

// The fake keeps only the low byte of the state, so 256 passed on unchanged would store 0; the
// verb has to write 1 for any non-zero state.
TEST (MicCommand, ConstantCurrentFromAnyNonZeroStateWritesOne)
{
    FakeInterface::reset();
    auto library = FakeInterface::makeLibrary();
    const auto lines = captureLines ([&] { MicVerb::setConstantCurrent (library, 0, 256, "SLOT1:MIC1"); });

    EXPECT_EQ (lines, std::vector<std::string> { "Enabled constant current power for SLOT1:MIC1" });
    EXPECT_EQ (FakeInterface::get().calls, std::vector<std::string> { "setConstantCurrentState 0 1" });
    EXPECT_EQ (FakeInterface::get().ccp[0], 1);
}

TEST (MicCommand, TedsTextOfAnyLengthIsReadWhole)
{
    auto& fake = FakeInterface::reset();
    // Lines are split at \n only, so each keeps its \r. The x line is 4 spaces, a quote, 5000 x, a
    // quote and \r, which is 5007 characters. The header plus the six JSON lines make 7.
    fake.teds = "{\r\n  \"BasicTEDS\": [],\r\n  \"Transducers\": [\r\n    \"" + std::string (5000, 'x') + "\"\r\n  ]\r\n}";

    // An empty --teds= value reads. The fake answers any short buffer with
    // QEL_ERROR_BUFFER_TOO_SMALL and the size needed, so the whole text appears only if the verb
    // handles that answer.
    const auto lines = runVerb<MicVerb> ({ "mic", "--teds=" });
    ASSERT_EQ (lines.size(), 7u);
    EXPECT_EQ (lines[0], "TEDS data for SLOT1:MIC1");
    EXPECT_EQ (lines[4].size(), 5000u + 7u);

    fake.teds.clear();
    EXPECT_EQ (runVerb<MicVerb> ({ "mic", "--input=2", "--teds" }),
               std::vector<std::string> { "TEDS device not found for input SLOT1:MIC2" });
}

TEST (MicCommand, CsvRowsQuoteOnlyFieldsThatNeedIt)
{
    FakeInterface::reset();
    auto library = FakeInterface::makeLibrary();
    const juce::ArgumentList args ("zelkqel", juce::StringArray { "mic" });
    MicVerb verb (library, args);

    // Only objects become rows, so the bare 7 is skipped, and a missing Description becomes an
    // empty field. A missing Units key ends the row after Value, while an empty one adds a
    // trailing comma. Fields holding a comma or quote are quoted with their quotes doubled, and
    // every row ends in \r\n.
    const juce::String json = R"({"BasicTEDS": [{"Property": "Manufacturer ID", "Value": 43}, 7],
        "Transducers": [{"TransducerName": "Microphone", "Properties": [
            {"Property": "%Sens@Ref", "Description": "Sensitivity", "Value": "0.05", "Units": "V/Pa"},
            {"Property": "%MicSize", "Description": "Size, nominal", "Value": "1/2\"", "Units": ""},
            {"Property": "%MeasID", "Description": "Measurement ID", "Value": 12}]}]})";

    juce::String csv;
    ASSERT_TRUE (verb.makeTEDSCSV (json, csv).wasOk());
    EXPECT_EQ (csv, "Section,Property,Description,Value,Units\r\n"
                    "Basic TEDS,Manufacturer ID,,43\r\n"
                    "Microphone,%Sens@Ref,Sensitivity,0.05,V/Pa\r\n"
                    "Microphone,%MicSize,\"Size, nominal\",\"1/2\"\"\",\r\n"
                    "Microphone,%MeasID,Measurement ID,12\r\n");

    // A verb that has read no channel labels it SLOT0:MIC0, and text that is not JSON fails the
    // same way as a top-level array.
    EXPECT_EQ (verb.makeTEDSCSV ("not json", csv).getErrorMessage(), "Could not parse TEDS data for channel SLOT0:MIC0");
    EXPECT_EQ (verb.makeTEDSCSV ("[1, 2]", csv).getErrorMessage(), "Could not parse TEDS data for channel SLOT0:MIC0");
}
