/*
 * Checks the TEDS images kept as hex in the JSON scenario files. Each one must be a whole 128-byte
 * image with a valid checksum that decodes, and the two named scenario files must hold exactly the
 * images ScenarioMicrophones generates. tedsTexts walks slots, then inputs, then "teds", in file
 * order. decodeHex turns one hex text into the first decoded transducer, and spot fields of that
 * transducer are compared by index.
 */
#include "TEDSScenarioMicrophones.h"

#include "TEDSDecoder.h"
#include "TEDSTestIdentifiers.h"

#include <gtest/gtest.h>

namespace
{
juce::File scenarioFolder()
{
    // The folder comes from a compile-time definition, not from the working directory.
    return juce::File (ZELK_SCENARIO_DIR);
}

// The "teds" text of every input of every slot of a scenario, "" where an input has none.
juce::StringArray tedsTexts (const juce::File& scenario)
{
    juce::StringArray texts;
    const auto root = juce::JSON::parse (scenario.loadFileAsString());
    // A missing or non-array "slots" or "inputs" adds nothing rather than failing.
    if (const auto* slots = root["slots"].getArray())
        for (const auto& slot : *slots)
            if (const auto* inputs = slot["inputs"].getArray())
                for (const auto& input : *inputs)
                    texts.add (input["teds"].toString());
    return texts;
}

juce::ValueTree decodeHex (const juce::String& hex)
{
    juce::MemoryBlock bytes;
    bytes.loadFromHexString (hex);
    juce::ValueTree teds (ids.TEDS);
    EXPECT_TRUE (TEDSDecoder (bytes).decode (teds).wasOk());
    // If the decode fails, this returns the first child of whatever tree is there, and the failure
    // is recorded by the EXPECT above.
    return teds.getChildWithName (ids.Transducers).getChild (0);
}
} // namespace

// Every TEDS memory in the scenario files is a whole, checksummed image that decodes.
TEST (TEDSScenarios, EveryImageIsWholeAndDecodes)
{
    const auto files = scenarioFolder().findChildFiles (juce::File::findFiles, false, "*.json");
    ASSERT_FALSE (files.isEmpty()) << scenarioFolder().getFullPathName();

    for (const auto& file : files)
        for (const auto& hex : tedsTexts (file))
        {
            if (hex.isEmpty())
                continue;

            SCOPED_TRACE (file.getFileName());
            // 256 hex digits are 128 bytes, the default size of TEDSImageWriter.
            ASSERT_EQ (hex.length(), 256);
            // Checked before loading, so that the length above counts only hex digits.
            ASSERT_TRUE (hex.containsOnly ("0123456789abcdefABCDEF"));

            juce::MemoryBlock bytes;
            bytes.loadFromHexString (hex);
            const auto* data = static_cast<const std::uint8_t*> (bytes.getData());
            // Bytes from index 8 to the end must add up to 0 modulo 256, as sealWithChecksum
            // leaves them.
            EXPECT_TRUE (TEDSImageWriter::checksumIsValid ({ data, data + bytes.getSize() }));
            EXPECT_TRUE (decodeHex (hex).isValid());
        }
}

TEST (TEDSScenarios, FilesHoldTheMicrophonesOfTheGenerator)
{
    const auto halfInch = ScenarioMicrophones::freeFieldHalfInch().hex();
    const auto quarterInch = ScenarioMicrophones::pressureQuarterInch().hex();

    const auto defaults = tedsTexts (scenarioFolder().getChildFile ("default.json"));
    ASSERT_FALSE (defaults.isEmpty());
    EXPECT_EQ (defaults[0], juce::String (halfInch));

    const auto twoMicrophones = tedsTexts (scenarioFolder().getChildFile ("two-teds-mics.json"));
    ASSERT_GE (twoMicrophones.size(), 2);
    EXPECT_EQ (twoMicrophones[0], juce::String (halfInch));
    EXPECT_EQ (twoMicrophones[1], juce::String (quarterInch));

    struct Case
    {
        const std::string* image;
        int fields;
        int index;
        const char* value;
    };
    // The 1/2" image has every case bit 0 and so 11 fields, and the 1/4" image has every bit 1 and
    // so 24. The tree keeps six significant digits, such as "0.0453037", where the viewer shows
    // "0.0453".
    const Case cases[] = {
        { &halfInch, 11, 0, "0.0453037" },
        { &halfInch, 11, 4, "1/2\"" },
        { &halfInch, 11, 7, "12 Mar 2026" },
        { &halfInch, 11, 8, "JKL" },
        { &quarterInch, 24, 0, "Low sensitivity" },
        { &quarterInch, 24, 2, "0.00399975" },
        { &quarterInch, 24, 3, "0.0399968" },
        { &quarterInch, 24, 8, "1/4\"" },
        { &quarterInch, 24, 15, "70641.7" },
        { &quarterInch, 24, 20, "4 Nov 2025" },
    };

    for (const auto& c : cases)
    {
        // Each case decodes its image again rather than sharing one decoded tree.
        const auto record = decodeHex (*c.image);
        ASSERT_EQ (record.getNumChildren(), c.fields);
        EXPECT_EQ (record.getChild (c.index)[ids.FriendlyValue].toString(), c.value) << c.index;
    }
}
