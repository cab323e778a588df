/*
 * Computes every coordinate of the TDM timing diagram from plain Settings and a size, without
 * drawing. Levels places each row's high, low and middle lines from the row index. compute derives
 * each line's shift or delay from the clock-sink or source settings, builds the clock, frame sync
 * and both data rows, and then anchors the first-bit columns on the input row as sink or the
 * output row as source. The clock and frame sync lines start at or left of 0, and each line is
 * generated until it reaches the given width.
 */
#include "TimingDiagramGeometry.h"

#include <cmath>

namespace
{
constexpr float highFraction = 0.2f;   // of the row height, below its top
constexpr float swingFraction = 0.6f;  // from high to low
constexpr float middleFraction = 0.3f; // from high to the middle
} // namespace

// Example for outRow (2): top 20 + 80 = 100, high 108, low 132, middle 116.
TimingDiagramGeometry::Levels::Levels (Row row)
    : top (firstRowTop + rowHeight * (float) row),
      high (top + highFraction * rowHeight),
      low (high + swingFraction * rowHeight),
      middle (high + middleFraction * rowHeight)
{
}

int TimingDiagramGeometry::getDiagramWidth (int bitsPerFrame)
{
    // Example: a 64-bit frame gives (64 + 14.5) * 30 = 2355 px.
    return juce::roundToInt (((double) bitsPerFrame + 14.5) * bitWidth);
}

std::vector<juce::Point<float>> TimingDiagramGeometry::computeClock (bool inverted, float width)
{
    const Levels levels (sclkRow);
    const float first = inverted ? levels.high : levels.low;
    const float second = inverted ? levels.low : levels.high;
    const float half = bitWidth * 0.5f;

    std::vector<juce::Point<float>> points;
    // floor (-7.25) + 7.25 = -0.75 bits, so the clock starts at -22.5 px, the bit boundary just
    // left of 0 on the grid that puts a boundary at the first frame start.
    float x = (std::floor (-firstFrameStartBits) + firstFrameStartBits) * bitWidth;
    points.push_back ({ x, first });
    // Each pass covers one bit: the level changes at the half-bit, then changes back at the next
    // boundary.
    for (; x < width; x += bitWidth)
    {
        points.push_back ({ x + half, first });
        points.push_back ({ x + half, second });
        points.push_back ({ x + bitWidth, second });
        points.push_back ({ x + bitWidth, first });
    }
    return points;
}

std::vector<juce::Point<float>> TimingDiagramGeometry::computeFrameSync (const Settings& settings, float delayBits,
                                                                         float width)
{
    const Levels levels (fsyncRow);
    const float frame = (float) settings.bitsPerFrame * bitWidth;
    const float length = (float) settings.width * bitWidth;
    // Starts one frame before the first whole frame, so the preceding frame's pulse is drawn; e.g.
    // with 64-bit frames, (7.25 - 64) * 30 = -1702.5 px.
    float start = (firstFrameStartBits - (float) settings.bitsPerFrame) * bitWidth;
    float pulse = ((float) settings.position + delayBits) * bitWidth + start;

    std::vector<juce::Point<float>> points;
    points.push_back ({ start, levels.low });
    float lastPulseEnd = start;
    for (; start < width; start += frame, pulse += frame)
    {
        points.push_back ({ pulse, levels.low });
        points.push_back ({ pulse, levels.high });
        points.push_back ({ pulse + length, levels.high });
        points.push_back ({ pulse + length, levels.low });
        lastPulseEnd = pulse + length;
    }
    // Continues the low line to the right edge when the last pulse ended inside the width.
    if (lastPulseEnd < width)
        points.push_back ({ width, levels.low });
    return points;
}

TimingDiagramGeometry::DataRow TimingDiagramGeometry::computeDataRow (const Settings& settings, Row row,
                                                                      float shiftBits, float width)
{
    const Levels levels (row);
    const int word = settings.bitsPerWord;
    // At least one slot per frame, even when a word is longer than the frame.
    const int slotsPerFrame = juce::jmax (1, settings.bitsPerFrame / word);
    // Example: a 256-bit frame of 24-bit words has 10 slots and 16 spare bits, that is 480 px.
    const float spare = (float) (settings.bitsPerFrame - slotsPerFrame * word) * bitWidth;
    const float slotWidth = (float) word * bitWidth;
    // For 32-bit words the box covers 24 bits and the tail runs through the remaining 8.
    const float boxWidth = (float) slotBoxBits * bitWidth;

    DataRow result;
    // The shift is added to the first frame start, so a negative shift moves the first slot left
    // of it.
    const float firstX = (shiftBits + firstFrameStartBits) * bitWidth;
    result.lead = { 0.0f, levels.middle, firstX, levels.middle };
    result.firstBit = { firstX, levels.high, bitWidth, levels.low - levels.high };

    int number = 1;
    for (float x = firstX; x < width; ++number)
    {
        const bool lastOfFrame = number == slotsPerFrame;
        // The middle line runs on through the bits a frame leaves over after its last slot.
        const float next = x + slotWidth + (lastOfFrame ? spare : 0.0f);
        result.slots.push_back ({ { x, levels.high, boxWidth, levels.low - levels.high },
                                  { x + boxWidth, levels.middle, next, levels.middle },
                                  number });
        x = next;
        // Set to 0 here so the loop's ++number starts the next frame at slot 1.
        if (lastOfFrame)
            number = 0;
    }
    return result;
}

std::vector<juce::Rectangle<float>> TimingDiagramGeometry::computeFirstBitColumns (juce::Rectangle<float> firstBit,
                                                                                   int bitsPerFrame, float width,
                                                                                   float height)
{
    std::vector<juce::Rectangle<float>> columns;
    const float frame = (float) bitsPerFrame * bitWidth;
    for (float x = firstBit.getX(); x < width; x += frame)
        columns.push_back ({ x, 0.0f, bitWidth, height });
    return columns;
}

TimingDiagramGeometry::Picture TimingDiagramGeometry::compute (const Settings& s, float width, float height)
{
    Picture picture;
    picture.clockLinesInInputColour = s.clockSink;
    // Half a bit of delay comes from the input phase delay as sink, or from the output phase delay
    // as source.
    picture.frameSyncDelayBits = (s.clockSink ? s.inputPhaseDelay : s.outputPhaseDelay) ? 0.5f : 0.0f;
    // The output row moves only as sink, and then earlier (negative) by the enabled shift.
    picture.outputShiftBits = s.clockSink && s.outputShiftEnabled ? (float) -s.outputShiftBits : 0.0f;
    if (s.clockSink)
        picture.inputShiftBits = s.inputPhaseDelay ? 0.5f : 0.0f;
    else
        picture.inputShiftBits = s.inputShiftEnabled ? (float) s.inputShiftBits : 0.0f;

    picture.clock = computeClock (s.sclkInverted, width);
    picture.frameSync = computeFrameSync (s, picture.frameSyncDelayBits, width);
    picture.output = computeDataRow (s, outRow, picture.outputShiftBits, width);
    picture.input = computeDataRow (s, inRow, picture.inputShiftBits, width);

    // The frame starts where the module's own input (as sink) or output (as source) starts.
    const auto& firstBit = s.clockSink ? picture.input.firstBit : picture.output.firstBit;
    picture.firstBitColumns = computeFirstBitColumns (firstBit, s.bitsPerFrame, width, height);
    return picture;
}
