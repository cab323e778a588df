// The TDM timing diagram's picture as computed points: the clock, the frame sync pulses, the
// slots of the data rows with their shifts and half-bit delays, and the first-bit columns.
#include "TimingDiagramGeometry.h"

#include <gtest/gtest.h>

namespace
{
using G = TimingDiagramGeometry;

// The picture height handed to every compute call; each first-bit column spans all of it, from y 0
// down to this value.
constexpr float height = 200.0f;
// The width for a 256-bit frame: 256 bits of 30 pixels make 7680, plus a 217.5-pixel margin on
// each side, so 7680 + 435 = 8115. The frame starts at x 217.5 throughout these tests.
const float width256 = (float) G::getDiagramWidth (256);

// Left edges of a row's slot boxes, in drawing order, so a whole row can be compared against one
// vector.
std::vector<float> startsOf (const G::DataRow& row)
{
    std::vector<float> xs;
    for (const auto& slot : row.slots)
        xs.push_back (slot.box.getX());
    return xs;
}

// Slot numbers in drawing order; they show where the numbering restarts at a frame boundary.
std::vector<int> numbersOf (const G::DataRow& row)
{
    std::vector<int> numbers;
    for (const auto& slot : row.slots)
        numbers.push_back (slot.number);
    return numbers;
}

// Left edges of the first-bit columns, one per frame start that lies inside the picture.
std::vector<float> columnsOf (const G::Picture& picture)
{
    std::vector<float> xs;
    for (const auto& column : picture.firstBitColumns)
        xs.push_back (column.getX());
    return xs;
}

// The x of each rising edge of the frame sync line.
std::vector<float> pulseStartsOf (const std::vector<juce::Point<float>>& points)
{
    // The Levels of the frame sync row give the y values of its low and high states; an edge is a
    // low point followed at once by a high point.
    const G::Levels levels (G::fsyncRow);
    std::vector<float> xs;
    for (size_t i = 1; i < points.size(); ++i)
        if (points[i - 1].y == levels.low && points[i].y == levels.high)
            xs.push_back (points[i].x);
    return xs;
}
} // namespace

TEST (TimingDiagramGeometry, WidthFollowsTheFrameLengthAtConstruction)
{
    // Each frame bit is 30 pixels wide and the 435-pixel margin stays fixed: 128 bits give 3840 +
    // 435 = 4275, and 64 bits give 1920 + 435 = 2355.
    EXPECT_EQ (G::getDiagramWidth (256), 8115);
    EXPECT_EQ (G::getDiagramWidth (128), 4275);
    EXPECT_EQ (G::getDiagramWidth (64), 2355);
}

TEST (TimingDiagramGeometry, DefaultsAreEightSlotsPerFrameWithTheFrameSyncOverTheFirst)
{
    const auto p = G::compute ({}, width256, height);
    EXPECT_TRUE (p.clockLinesInInputColour);

    // Pulses of the frame before the first, of the first and of the second frame, 32 bits long.
    const G::Levels fsync (G::fsyncRow);
    // Rising edges lie one 7680-pixel frame apart. The first, at -7462.5, belongs to the frame
    // before the picture and lies left of x 0.
    EXPECT_EQ (pulseStartsOf (p.frameSync), (std::vector<float> { 217.5f - 7680.0f, 217.5f, 7897.5f }));
    EXPECT_EQ (p.frameSync[0], juce::Point<float> (217.5f - 7680.0f, fsync.low));
    // The x gap between the third and fourth points is the pulse width: the default 32 bits times
    // 30 gives 960 pixels.
    EXPECT_FLOAT_EQ (p.frameSync[3].x - p.frameSync[2].x, 960.0f);
    // The third pulse starts at 7897.5 and ends at 8857.5, past the 8115-pixel edge, so the line's
    // last point lies outside the picture.
    EXPECT_EQ (p.frameSync.back(), juce::Point<float> (7897.5f + 960.0f, fsync.low)); // cut by the edge

    // A last pulse that ends left of the right edge: the line runs on low to it.
    G::Settings narrow;
    // A one-bit pulse at 7897.5 ends at 7927.5, which is left of 8115, so the line ends with a low
    // stretch that reaches the edge.
    narrow.width = 1;
    const auto narrowPulses = G::computeFrameSync (narrow, 0.0f, width256);
    EXPECT_EQ (narrowPulses.back(), juce::Point<float> (width256, fsync.low));
    EXPECT_EQ (narrowPulses[narrowPulses.size() - 2], juce::Point<float> (7927.5f, fsync.low));

    // Eight 960-pixel slots from the frame start, then the next frame's first slot.
    std::vector<float> starts;
    for (int i = 0; i < 9; ++i)
        starts.push_back (217.5f + 960.0f * (float) i);
    EXPECT_EQ (startsOf (p.output), starts);
    EXPECT_EQ (numbersOf (p.output), (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, 1 }));
    const G::Levels out (G::outRow);
    const auto& first = p.output.slots[0];
    // The box covers the 24 bits before the last 8 of a 32-bit slot: 720 pixels wide and 24 pixels
    // high, from the row's high level.
    EXPECT_EQ (first.box, juce::Rectangle<float> (217.5f, out.high, 720.0f, 24.0f));
    // The tail runs from 217.5 + 720 = 937.5 to the next slot's start at 1177.5.
    EXPECT_EQ (first.tail, juce::Line<float> (937.5f, out.middle, 1177.5f, out.middle)); // the last 8 bits as a line
    EXPECT_EQ (p.output.lead, juce::Line<float> (0.0f, out.middle, 217.5f, out.middle));
    EXPECT_EQ (p.output.firstBit, juce::Rectangle<float> (217.5f, out.high, 30.0f, 24.0f));

    // Columns stand at the first frame start and at the next one, 7680 pixels later; a third would
    // fall at 15577.5, past the edge.
    EXPECT_EQ (columnsOf (p), (std::vector<float> { 217.5f, 7897.5f }));
    EXPECT_EQ (p.firstBitColumns[0], juce::Rectangle<float> (217.5f, 0.0f, 30.0f, height));
}

TEST (TimingDiagramGeometry, ShiftsAndHalfBitDelaysMoveTheirRowsAndTheColumnsFollowTheModulesOwnData)
{
    struct Row
    {
        const char* name;
        G::Settings settings;
        float output, input, pulse, column;
    };
    auto sink = [] { return G::Settings {}; };
    // A source is the default Settings with clockSink cleared. The cases below show that a sink
    // uses the output shift and the input phase delay, and a source uses the input shift and the
    // output phase delay.
    auto source = [] { G::Settings s; s.clockSink = false; return s; };

    std::vector<Row> rows;
    rows.push_back ({ "sink, defaults", sink(), 217.5f, 217.5f, 217.5f, 217.5f });
    {
        auto s = sink();
        s.outputShiftEnabled = true;
        s.outputShiftBits = 3;
        // A 3-bit advance is 3 × 30 = 90 pixels earlier: 217.5 − 90 = 127.5.
        rows.push_back ({ "sink, output advanced 3 bits", s, 127.5f, 217.5f, 217.5f, 217.5f });
        s.inputPhaseDelay = true;
        // Half a bit is 15 pixels: 217.5 + 15 = 232.5. As a sink, the first-bit column follows the
        // input row.
        rows.push_back ({ "sink, advanced, input and FSYNC half a bit late", s, 127.5f, 232.5f, 232.5f, 232.5f });
        s.outputShiftEnabled = false;
        rows.push_back ({ "sink, bits without the enable", s, 217.5f, 232.5f, 232.5f, 232.5f });
    }
    {
        auto s = sink();
        s.inputShiftEnabled = true; // a source setting: no effect as sink
        s.inputShiftBits = 2;
        s.outputPhaseDelay = true;
        rows.push_back ({ "sink ignores the source's settings", s, 217.5f, 217.5f, 217.5f, 217.5f });
    }
    {
        auto s = source();
        s.inputShiftEnabled = true;
        s.inputShiftBits = 2;
        // A 2-bit delay of a source's input is 60 pixels, giving 277.5. The column stays with the
        // output row.
        rows.push_back ({ "source, input delayed 2 bits", s, 217.5f, 277.5f, 217.5f, 217.5f });
        s.outputPhaseDelay = true;
        rows.push_back ({ "source, delayed, FSYNC half a bit late", s, 217.5f, 277.5f, 232.5f, 217.5f });
        s.outputShiftEnabled = true; // a sink setting: no effect as source
        s.outputShiftBits = 7;
        s.inputPhaseDelay = true;
        rows.push_back ({ "source ignores the sink's settings", s, 217.5f, 277.5f, 232.5f, 217.5f });
    }
    {
        auto s = sink();
        s.position = 5;
        // Bit position 5 moves only the pulse: 5 × 30 = 150, so it starts at 367.5.
        rows.push_back ({ "FSYNC at bit 5", s, 217.5f, 217.5f, 367.5f, 217.5f });
    }

    for (const auto& row : rows)
    {
        SCOPED_TRACE (row.name);
        const auto p = G::compute (row.settings, width256, height);
        EXPECT_EQ (p.clockLinesInInputColour, row.settings.clockSink);
        EXPECT_FLOAT_EQ (p.output.slots.front().box.getX(), row.output);
        EXPECT_FLOAT_EQ (p.output.lead.getEndX(), row.output);
        EXPECT_FLOAT_EQ (p.input.slots.front().box.getX(), row.input);
        // At 8115 pixels wide, each case draws exactly three pulses: one from the frame before,
        // one from the first frame and one from the second.
        ASSERT_EQ (pulseStartsOf (p.frameSync).size(), 3u);
        EXPECT_FLOAT_EQ (pulseStartsOf (p.frameSync)[1], row.pulse);
        EXPECT_FLOAT_EQ (pulseStartsOf (p.frameSync)[0], row.pulse - 7680.0f);
        ASSERT_FALSE (p.firstBitColumns.empty());
        EXPECT_FLOAT_EQ (p.firstBitColumns.front().getX(), row.column);
    }
}

TEST (TimingDiagramGeometry, TwentyFourBitWordsLeaveAGapWithTheMiddleLineAtTheFrameEnd)
{
    G::Settings s;
    s.bitsPerWord = 24;
    const auto p = G::compute (s, width256, height);

    std::vector<float> starts;
    // Ten 24-bit words of 720 pixels each fill 7200 of the frame's 7680 pixels.
    for (int i = 0; i < 10; ++i)
        starts.push_back (217.5f + 720.0f * (float) i);
    starts.push_back (217.5f + 7680.0f); // 16 spare bits later, the next frame's Channel 1
    EXPECT_EQ (startsOf (p.input), starts);
    EXPECT_EQ (numbersOf (p.input), (std::vector<int> { 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 1 }));

    const G::Levels in (G::inRow);
    // A 24-bit word fills its whole 24-bit slot, so the tail has no length.
    EXPECT_EQ (p.input.slots[0].tail.getLength(), 0.0f); // slots touch
    // The 480-pixel tail of the last slot covers the 16 spare bits, from 7417.5 to the frame end
    // at 7897.5.
    EXPECT_EQ (p.input.slots[9].tail, juce::Line<float> (217.5f + 7200.0f, in.middle, 217.5f + 7680.0f, in.middle));
}

TEST (TimingDiagramGeometry, FrameLengthsAtTheExtremes)
{
    struct Row
    {
        int frame;
        float width;
        size_t slotsPerFrame, columns;
    } rows[] = {
        { 64, (float) G::getDiagramWidth (64), 2, 2 },
        { 64, width256, 2, 5 }, // a frame shortened after the panel was built: more frames fit
        { 128, width256, 4, 3 },
        { 256, (float) G::getDiagramWidth (64), 8, 1 }, // lengthened: the picture is cut
    };
    for (const auto& row : rows)
    {
        SCOPED_TRACE (juce::String (row.frame) + " bits in " + juce::String (row.width));
        G::Settings s;
        s.bitsPerFrame = row.frame;
        // The pulse is set to half a frame, so the gap checked below is frame / 2 pixels.
        s.width = row.frame / 2;
        const auto p = G::compute (s, row.width, height);
        const float frame = (float) row.frame * 30.0f;

        // Columns fit while 217.5 + frame × i stays below the width. For 64 bits in 8115 pixels,
        // that gives i = 0 to 4, so five columns; for 128 bits, 217.5, 4057.5 and 7897.5, so
        // three.
        ASSERT_EQ (p.firstBitColumns.size(), row.columns);
        for (size_t i = 0; i < p.firstBitColumns.size(); ++i)
            EXPECT_FLOAT_EQ (p.firstBitColumns[i].getX(), 217.5f + frame * (float) i);
        EXPECT_LT (p.firstBitColumns.back().getX(), row.width);

        // Every slot start lies inside the picture; the numbering restarts with each frame.
        for (const auto& slot : p.output.slots)
        {
            EXPECT_LT (slot.box.getX(), row.width);
            // Default slots are 32 bits, or 960 pixels. A 64-bit frame therefore holds 2 slots,
            // and the slot index counted from 217.5 wraps at that count.
            EXPECT_EQ ((size_t) slot.number, (size_t) juce::roundToInt ((slot.box.getX() - 217.5f) / 960.0f) % row.slotsPerFrame + 1);
        }
        // One pulse per frame from the frame before the first.
        const auto pulses = pulseStartsOf (p.frameSync);
        ASSERT_FALSE (pulses.empty());
        EXPECT_FLOAT_EQ (pulses[0], 217.5f - frame);
        EXPECT_LT (pulses.back(), row.width);
        EXPECT_FLOAT_EQ (p.frameSync[3].x - p.frameSync[2].x, frame / 2.0f);
    }
}

TEST (TimingDiagramGeometry, ClockRisesMidBitAndFallsOnBoundariesUnlessInverted)
{
    const G::Levels sclk (G::sclkRow);
    for (bool inverted : { false, true })
    {
        SCOPED_TRACE (inverted ? "inverted" : "normal");
        // With the clock inverted, the idle and active levels swap.
        const float idle = inverted ? sclk.high : sclk.low, active = inverted ? sclk.low : sclk.high;
        const auto points = G::computeClock (inverted, 100.0f);
        // Bit boundaries fall every 30 pixels from the frame start; the first boundary left of 0
        // is 217.5 − 8 × 30 = −22.5. The clock goes active at mid-bit (−7.5) and back to idle on
        // the next boundary's midpoint, at 7.5.
        const std::vector<juce::Point<float>> expected {
            { -22.5f, idle }, // boundary left of 0, in step with the frame start
            { -7.5f, idle },
            { -7.5f, active },
            { 7.5f, active },
            { 7.5f, idle }, // bit from -22.5
            { 22.5f, idle },
            { 22.5f, active },
            { 37.5f, active },
            { 37.5f, idle },
        };
        ASSERT_GE (points.size(), expected.size());
        EXPECT_EQ (std::vector<juce::Point<float>> (points.begin(), points.begin() + (long) expected.size()), expected);
        // The clock line ends within one 30-pixel bit past the given width of 100.
        EXPECT_GE (points.back().x, 100.0f); // the last bit reaches past the right edge
        EXPECT_LT (points.back().x - 30.0f, 100.0f);
    }
}

TEST (TimingDiagramGeometry, OutOfRangePositionAndWidthAreDrawnAsStored)
{
    G::Settings s;
    s.position = 300;
    s.width = 200;
    const auto p = G::compute (s, width256, height);
    const auto pulses = pulseStartsOf (p.frameSync);
    ASSERT_FALSE (pulses.empty());
    // Bit position 300 is drawn as stored: 300 × 30 = 9000 pixels after the frame start, past the
    // 256-bit frame.
    EXPECT_FLOAT_EQ (pulses[0], 217.5f - 7680.0f + 9000.0f);
    // A width of 200 bits is likewise drawn as stored: 200 × 30 = 6000 pixels high.
    EXPECT_FLOAT_EQ (p.frameSync[3].x - p.frameSync[2].x, 6000.0f);
}
