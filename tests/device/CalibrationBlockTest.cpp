/*
 * Checks CalibrationBlock's checksum, name reading and name writing against fixed vectors. Blocks
 * are built by a helper that writes raw name bytes from nameOffset and then refreshes the
 * checksum, so every block it returns passes hasValidChecksum.
 */
#include <gtest/gtest.h>

#include "CalibrationBlock.h"

namespace
{
CalibrationBlock blockWithName (std::initializer_list<juce::uint8> nameBytes)
{
    CalibrationBlock block;
    int offset = CalibrationBlock::nameOffset;
    for (auto byte : nameBytes)
        block.bytes[offset++] = byte;
    // The checksum is recomputed after the name bytes are written, so name reads in the tests see
    // a block whose checksum matches.
    block.updateChecksum();
    return block;
}
}

TEST (CalibrationBlockTest, ChecksumVectors)
{
    const juce::uint32 zeros[7] = {};
    EXPECT_EQ (calculateCRC (zeros, 7), 0x7F8F8816u);

    auto abc = blockWithName ({ 'a', 'b', 'c' });
    EXPECT_EQ (abc.getWord (7), 0x2799CAB2u);
    EXPECT_TRUE (abc.hasValidChecksum());

    // Flipping a single bit of byte 0 must make the stored checksum stop matching.
    abc.bytes[0] ^= 1;
    EXPECT_FALSE (abc.hasValidChecksum());
}

TEST (CalibrationBlockTest, ReadsNames)
{
    std::initializer_list<juce::uint8> sixteenA = { 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A', 'A' };
    EXPECT_EQ (blockWithName (sixteenA).getName(), juce::String::repeatedString ("A", 16));
    // Reading stops at the first zero byte, so the 'c' after it is dropped.
    EXPECT_EQ (blockWithName ({ 'a', 'b', 0, 'c' }).getName(), "ab");
    EXPECT_EQ (blockWithName ({}).getName(), "");
    // Bytes outside ASCII make getName return nullopt rather than a string.
    EXPECT_EQ (blockWithName ({ 'a', 0xC3, 0xA4 }).getName(), std::nullopt);
}

TEST (CalibrationBlockTest, WritesAtMostFifteenAsciiBytesAndKeepsOtherData)
{
    CalibrationBlock block;
    for (int i = 0; i < CalibrationBlock::numBytes; ++i)
        block.bytes[i] = 0xEE;

    ASSERT_TRUE (block.setName ("ABCDEFGHIJKLMNOPQRST").wasOk());
    EXPECT_EQ (block.getName(), "ABCDEFGHIJKLMNO");
    // The fifteenth name byte is followed by a zero terminator, and the 0xEE fill in bytes 3 and
    // 20 stays, so setName writes only inside bytes 4 to 19.
    EXPECT_EQ (block.bytes[4 + 15], 0);
    EXPECT_EQ (block.bytes[3], 0xEE);
    EXPECT_EQ (block.bytes[20], 0xEE);

    ASSERT_TRUE (block.setName ("").wasOk());
    EXPECT_EQ (block.getName(), "");

    ASSERT_TRUE (block.setName ("kept").wasOk());
    // A name with a non-ASCII character fails, and the previously written name is left in place.
    EXPECT_TRUE (block.setName (juce::String::fromUTF8 ("caf\xc3\xa9")).failed());
    EXPECT_EQ (block.getName(), "kept");
}
