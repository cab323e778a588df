/*
 * Tests the TEDS decoder and its bit reader by building byte images with TEDSImageWriter, decoding
 * them and checking the resulting ValueTree. The decoder tests cover a missing chip, the basic
 * fields that open every image, which record headers yield a transducer, and a record cut short by
 * the end of the data. The bit reader tests cover bit order, reads past the end, each single-field
 * decoding rule, numeric fields with units and reciprocals, and number text. The helpers at the
 * top keep each case to one image and one call.
 */
#include "TEDSImageWriter.h"

#include "TEDSBitReader.h"
#include "TEDSDecoder.h"
#include "TEDSTestIdentifiers.h"
#include "TEDSMicrophoneTemplate.h"

#include <gtest/gtest.h>

namespace
{
// Builds a decoder over the bytes and decodes into `teds`, returning the result so a test can
// check the failure message.
juce::Result decode (const juce::MemoryBlock& bytes, juce::ValueTree& teds)
{
    TEDSDecoder decoder (bytes);
    return decoder.decode (teds);
}

// Decodes into a fresh TEDS tree. A failed decode marks the test failed with the decoder's message
// but does not stop it, and the tree is returned either way.
juce::ValueTree decodeOk (const juce::MemoryBlock& bytes)
{
    juce::ValueTree teds (ids.TEDS);
    const auto result = decode (bytes, teds);
    EXPECT_TRUE (result.wasOk()) << result.getErrorMessage();
    return teds;
}

// A block of `size` bytes all set to `byte`. The tests use all-0xff images as "no chip" and
// all-zero images as an empty basic TEDS.
juce::MemoryBlock filled (size_t size, int byte)
{
    juce::MemoryBlock block (size);
    block.fillWith ((juce::uint8) byte);
    return block;
}

// Decodes one definition over an image that holds the given raw value at bit 0.
juce::ValueTree decodeOne (const juce::ValueTree& definition, std::uint32_t raw)
{
    // Eight bytes hold 64 bits, which is room for any field of up to 32 bits at bit 0. Writes are
    // capped at 32 bits because `raw` holds no more.
    TEDSImageWriter writer (8);
    writer.put (raw, juce::jmin (32, (int) definition[ids.BitLength]));
    TEDSBitReader reader (writer.block());
    return reader.decodeField (definition);
}
} // namespace

// Both an all-0xff image and an empty block must fail with this message. The tree must keep no
// children and keep "Kept" as its only property.
TEST (TEDSDecoder, NoChipFailsAndLeavesTheTreeAsItWas)
{
    for (const auto& bytes : { filled (128, 0xff), juce::MemoryBlock() })
    {
        juce::ValueTree teds (ids.TEDS);
        teds.setProperty ("Kept", 1, nullptr);
        const auto result = decode (bytes, teds);
        EXPECT_EQ (result.getErrorMessage(), "TEDS device not detected");
        EXPECT_EQ (teds.getNumChildren(), 0);
        EXPECT_EQ (teds.getNumProperties(), 1);
    }
}

TEST (TEDSDecoder, AllZeroMemoryGivesBasicTEDSAndNoTransducer)
{
    const auto teds = decodeOk (filled (128, 0));
    // Five basic fields followed by the Transducers node make six children.
    ASSERT_EQ (teds.getNumChildren(), 6);

    const char* names[] = { "Manufacturer ID", "Model number", "Version letter", "Version number", "Serial number" };
    for (int i = 0; i < 5; ++i)
    {
        const auto field = teds.getChild (i);
        EXPECT_TRUE (field.hasType (ids.FieldValue));
        EXPECT_EQ (field[ids.Property].toString(), names[i]);
        EXPECT_EQ (field[ids.Description].toString(), names[i]);
        EXPECT_EQ ((int) field[ids.FieldValue], 0);
        // The version letter (index 2) gets a text friendly value, a single space for raw 0. The
        // other four basic fields keep integer friendly values.
        if (i == 2)
        {
            EXPECT_EQ (field[ids.FriendlyValue], juce::var (" "));
        }
        else
        {
            EXPECT_TRUE (field[ids.FriendlyValue].isInt());
        }
    }

    EXPECT_TRUE (teds.getChild (5).hasType (ids.Transducers));
    EXPECT_EQ (teds.getChild (5).getNumChildren(), 0);
}

TEST (TEDSDecoder, BasicTEDSFieldsFollowEachOther)
{
    TEDSImageWriter writer;
    writer.basicTEDS (16383, 20001, 31, 63, 0xabcdef);
    const auto teds = decodeOk (writer.block());

    EXPECT_EQ (teds.getChild (0)[ids.FriendlyValue], juce::var (16383));
    EXPECT_EQ (teds.getChild (1)[ids.FriendlyValue], juce::var (20001));
    // Raw 31 as a version letter reads as "@", which matches the 5-bit letter rule in
    // DecodingRules.
    EXPECT_EQ (teds.getChild (2)[ids.FriendlyValue], juce::var ("@"));
    EXPECT_EQ (teds.getChild (2)[ids.FieldValue], juce::var (31));
    EXPECT_EQ (teds.getChild (3)[ids.FriendlyValue], juce::var (63));
    EXPECT_EQ (teds.getChild (4)[ids.FriendlyValue], juce::var (0xabcdef));
}

// Only a header with selector 0 and template ID 27 is written as a full microphone record. Every
// other header gets a 10-bit all-ones filler body, and the expected counts show that no such
// header yields a transducer.
TEST (TEDSDecoder, RecordHeadersDecideHowManyTransducersAreRead)
{
    struct Case
    {
        const char* name;
        std::vector<std::pair<std::uint32_t, std::uint32_t>> headers; // selector, template ID
        int expected;
    };
    const Case cases[] = {
        { "one microphone", { { 0, 27 } }, 1 },
        { "two microphones", { { 0, 27 }, { 0, 27 } }, 2 },
        { "selector 1 first", { { 1, 27 } }, 0 },
        { "other template first", { { 0, 28 } }, 0 },
        { "microphone then selector 2", { { 0, 27 }, { 2, 27 } }, 1 },
    };

    for (const auto& c : cases)
    {
        TEDSImageWriter writer;
        writer.basicTEDS (43, 1234, 1, 2, 5678);
        MicrophoneRecord record;
        record.measurementId = 7;
        for (auto [selector, templateId] : c.headers)
        {
            if (selector == 0 && templateId == 27)
                record.writeTo (writer);
            else
                writer.recordHeader (selector, templateId).put (0x3ff, 10);
        }

        const auto transducers = decodeOk (writer.block()).getChildWithName (ids.Transducers);
        ASSERT_EQ (transducers.getNumChildren(), c.expected) << c.name;
        for (const auto& transducer : transducers)
        {
            EXPECT_EQ (transducer[ids.TransducerName].toString(), "Microphone with built-in preamplifier");
            // Each microphone record decodes to 11 fields. The last field carries the measurement
            // ID set above (7).
            EXPECT_EQ (transducer.getNumChildren(), 11) << c.name;
            EXPECT_EQ (transducer.getChild (10)[ids.FriendlyValue], juce::var (7)) << c.name;
        }
    }
}

TEST (TEDSDecoder, RecordCutShortByTheEndOfDataIsKeptWithZeros)
{
    TEDSImageWriter writer (11); // 88 bits: the header and 14 bits of the body
    writer.basicTEDS (1, 1, 1, 1, 1);
    // After the header come a 1-bit zero and 16 one bits, which overrun the 88-bit image.
    writer.recordHeader().put (0, 1).put (0xffff, 16);

    const auto transducers = decodeOk (writer.block()).getChildWithName (ids.Transducers);
    // A record cut short still counts as a transducer, with all 11 fields present and the missing
    // bits read as 0.
    ASSERT_EQ (transducers.getNumChildren(), 1);
    const auto record = transducers.getChild (0);
    ASSERT_EQ (record.getNumChildren(), 11);
    EXPECT_EQ ((int) record.getChild (0)[ids.FieldValue], 0x1fff); // only 13 of its 16 bits were there
    EXPECT_EQ (record.getChild (10)[ids.FriendlyValue], juce::var (0));
}

TEST (TEDSBitReader, ReadsLeastSignificantBitFirstAndZerosPastTheEnd)
{
    const juce::uint8 bytes[] = { 0xa5, 0x0f, 0xff };
    TEDSBitReader reader (juce::MemoryBlock (bytes, sizeof (bytes)));

    EXPECT_EQ (reader.getTotalBits(), 24);
    // Bits are taken least significant first: the low nibble of 0xa5 gives 0x5.
    EXPECT_EQ (reader.readBits ("a", 4), 0x5u);
    // These 8 bits take 0xa5's upper nibble 0xa as the low half and 0x0f's lower nibble 0xf as the
    // high half, giving 0xfa.
    EXPECT_EQ (reader.readBits ("b", 8), 0xfau);
    // A zero-width read returns 0 and does not move the position.
    EXPECT_EQ (reader.readBits ("c", 0), 0u);
    EXPECT_EQ (reader.readBits ("d", 16), 0xff0u); // 12 bits left, the rest reads as 0
    // The position moves by the full width asked for, even past the end: 12 + 16 = 28, though only
    // 24 bits exist.
    EXPECT_EQ (reader.getPosition(), 28);
    EXPECT_EQ (reader.readBits ("e", 32), 0u);
    EXPECT_TRUE (reader.isAtEnd());

    TEDSBitReader wide (filled (16, 0xff));
    EXPECT_EQ (wide.readBits ("wide", 40), 0xffffffffu); // the first 32 of them
    // The position moves by all 40 bits, although only 32 are returned.
    EXPECT_EQ (wide.getPosition(), 40);
}

// The fourth argument of makeField picks the rule. In rule 1, five-bit letters map 1..26 to A..Z,
// 27 to "," and 31 to "@", with the lowest letter first: 1 + 2*32 + 3*1024 gives "ABC". Four bits
// hold no whole letter and give "". In rule 2, 7-bit characters come lowest first, and a zero
// character is dropped ('H' << 7 gives "H"). In rule 3, raw 789 is 730 days to 1 Jan 2000 plus 59
// days, giving 29 Feb 2000.
TEST (TEDSBitReader, DecodingRules)
{
    using TM = TEDSMicrophoneTemplate;
    auto withEnumeration = [] (juce::ValueTree definition) {
        juce::Array<juce::var> list { "Zero", "", "Two" };
        return definition.setProperty (ids.Enumeration, list, nullptr);
    };

    struct Case
    {
        juce::ValueTree definition;
        std::uint32_t raw;
        juce::var expected;
    };
    const Case cases[] = {
        { TM::makeField ("p", "d", 8), 200, 200 },
        { TM::makeField ("p", "d", 32), 0xffffffffu, -1 },
        { TM::makeField ("p", "d", 5, 1), 1, "A" },
        { TM::makeField ("p", "d", 5, 1), 26, "Z" },
        { TM::makeField ("p", "d", 5, 1), 27, "," },
        { TM::makeField ("p", "d", 5, 1), 31, "@" },
        { TM::makeField ("p", "d", 15, 1), 1 + 2 * 32 + 3 * 1024, "ABC" },
        { TM::makeField ("p", "d", 4, 1), 1, "" },
        { TM::makeField ("p", "d", 14, 2), 'H' | 'i' << 7, "Hi" },
        { TM::makeField ("p", "d", 14, 2), 'H' << 7, "H" },
        { TM::makeField ("p", "d", 16, 3), 0, "1 Jan 1998" },
        { TM::makeField ("p", "d", 16, 3), 365, "1 Jan 1999" },
        { TM::makeField ("p", "d", 16, 3), 7000, "2 Mar 2017" },
        { TM::makeField ("p", "d", 16, 3), 789, "29 Feb 2000" },
        { TM::makeField ("p", "d", 3, 4), 5, {} },
        { TM::makeField ("p", "d", 3, 9), 5, {} },
        { withEnumeration (TM::makeField ("p", "d", 2, 7)), 0, "Zero" },
        { withEnumeration (TM::makeField ("p", "d", 2, 7)), 1, "1" },
        { withEnumeration (TM::makeField ("p", "d", 2, 7)), 3, "3" },
        { TM::makeField ("p", "d", 2, 7), 2, "2" },
        { TM::makeField ("p", "d", 2, 8), 2, "On" },
        { TM::makeField ("p", "d", 2, 8), 0, "Off" },
    };

    for (const auto& c : cases)
    {
        const auto value = decodeOne (c.definition, c.raw);
        SCOPED_TRACE (c.definition.toXmlString() + " raw " + juce::String (c.raw));
        // FieldValue is always the raw value as an int, so 0xffffffff appears as -1.
        EXPECT_EQ (value[ids.FieldValue], juce::var ((int) c.raw));
        EXPECT_TRUE (value.hasProperty (ids.FriendlyValue));
        EXPECT_EQ (value[ids.FriendlyValue], c.expected);
        // Checked separately because a var holding the int 200 and one holding the text "200" must
        // not both pass.
        EXPECT_EQ (value[ids.FriendlyValue].isInt(), c.expected.isInt());
        EXPECT_FALSE (value.hasProperty (ids.Units));
    }
}

// Raw 0 of the resolution field gives its start value, 1e-05, with the reciprocal 100000. The
// linear field's traced cases fit start plus step times raw: 6 gives -1 + 3 = 2 with reciprocal
// 0.5, and 2 gives 0, which has no reciprocal.
TEST (TEDSBitReader, NumericRulesCarryUnitsAndReciprocals)
{
    auto resolution = TEDSMicrophoneTemplate::makeField ("%Sens@Ref", "Sensitivity", 16, 6);
    resolution.setProperty (ids.StartValue, 0.00001, nullptr).setProperty (ids.TolerancePercent, 0.01, nullptr);
    resolution.setProperty (ids.Units, "V/Pa", nullptr).setProperty (ids.InverseUnits, "Pa/V", nullptr);

    auto linear = TEDSMicrophoneTemplate::makeField ("lin", "Linear", 8, 5);
    linear.setProperty (ids.StartValue, -1.0, nullptr).setProperty (ids.Step, 0.5, nullptr);
    linear.setProperty (ids.InverseUnits, "1/x", nullptr);

    // The linear field has no Units, so its decoded value has none either. This copy sets Units to
    // an empty text, which is kept as a property. Removing InverseUnits leaves no reciprocal.
    auto emptyUnits = linear.createCopy().setProperty (ids.Units, "", nullptr);
    emptyUnits.removeProperty (ids.InverseUnits, nullptr);

    struct Case
    {
        juce::ValueTree definition;
        std::uint32_t raw;
        const char* value;
        const char* units;   // nullptr: no "Units"
        const char* inverse; // nullptr: no reciprocal
    };
    const Case cases[] = {
        { resolution, 0, "1e-05", "V/Pa", "100000" },
        { resolution, 42590, "0.0499978", "V/Pa", "20.0009" },
        { linear, 6, "2", nullptr, "0.5" },
        { linear, 2, "0", nullptr, nullptr }, // no reciprocal of 0
        { emptyUnits, 0, "-1", "", nullptr },
    };

    for (const auto& c : cases)
    {
        const auto value = decodeOne (c.definition, c.raw);
        SCOPED_TRACE (c.value);
        EXPECT_EQ (value[ids.FriendlyValue], juce::var (c.value));
        EXPECT_EQ (value.hasProperty (ids.Units), c.units != nullptr);
        if (c.units != nullptr)
        {
            EXPECT_EQ (value[ids.Units], juce::var (c.units));
        }
        EXPECT_EQ (value.hasProperty (ids.InverseFriendlyValue), c.inverse != nullptr);
        EXPECT_EQ (value.hasProperty (ids.InverseUnits), c.inverse != nullptr);
        if (c.inverse != nullptr)
        {
            EXPECT_EQ (value[ids.InverseFriendlyValue], juce::var (c.inverse));
        }
    }

    // Properties stand in the order the JSON writer walks them.
    const auto full = decodeOne (resolution, 1);
    const juce::Identifier order[] = { ids.Property, ids.Description, ids.FieldValue, ids.FriendlyValue,
                                       ids.Units, ids.InverseFriendlyValue, ids.InverseUnits };
    // Exactly these seven properties and no others.
    ASSERT_EQ (full.getNumProperties(), 7);
    for (int i = 0; i < 7; ++i)
        EXPECT_EQ (full.getPropertyName (i), order[i]);
}

TEST (TEDSBitReader, NumberText)
{
    // The cases fit six significant digits. Exponent form is used below 1e-04 and from 1e+06 up,
    // and 999999.5 rounds up into exponent form as "1e+06".
    const std::pair<double, const char*> cases[] = {
        { 0.35, "0.35" },
        { 989.2114, "989.211" },
        { 0.00001, "1e-05" },
        { 0.0001, "0.0001" },
        { 100000.0, "100000" },
        { 1234567.0, "1.23457e+06" },
        { 0.0, "0" },
        { -2.5, "-2.5" },
        { 1e100, "1e+100" },
        { 999999.5, "1e+06" },
    };

    for (const auto& [value, text] : cases)
        EXPECT_EQ (TEDSBitReader::numberText (value), text) << value;
}
