#pragma once

#include <juce_graphics/juce_graphics.h>

#include <vector>

/** The geometry of the TDM timing diagram: the points of the bit clock and frame sync lines, the
    slots of the output and input data rows and the first-bit columns, in pixels, computed from
    plain TDM settings so that the picture can be checked without drawing. Any thread. */
class TimingDiagramGeometry
{
public:
    static constexpr float bitWidth = 30.0f;            // pixels per bit
    static constexpr float firstFrameStartBits = 7.25f; // where the first whole frame starts
    static constexpr float rowHeight = 40.0f;           // pixels per row
    static constexpr float firstRowTop = 20.0f;         // top of the SCLK row
    static constexpr int slotBoxBits = 24;              // the box of a slot is always 24 bits wide
    static constexpr int diagramHeight = 200;
    static constexpr float lineThickness = 1.5f; // waveforms and idle lines
    static constexpr float outlineThickness = 1.0f;

    /** The rows from top to bottom, in the order the panel names them. */
    enum Row
    {
        sclkRow,
        fsyncRow,
        outRow,
        inRow,
        numRows
    };

    /** The high, low and middle levels of a row. */
    struct Levels
    {
        explicit Levels (Row row);

        float top, high, low, middle;
    };

    /** The TDM settings as the tree holds them (raw values, not clamped to what a register takes);
        the frame and word lengths as the configuration answers them (64/128/256, 24/32). */
    struct Settings
    {
        bool clockSink = true;
        bool sclkInverted = false;
        bool outputShiftEnabled = false;
        bool inputShiftEnabled = false;
        bool outputPhaseDelay = false;
        bool inputPhaseDelay = false;
        int outputShiftBits = 1;
        int inputShiftBits = 1;
        int position = 0;
        int width = 32;
        int bitsPerFrame = 256;
        int bitsPerWord = 32;
    };

    /** One slot (word) of a data row: its 24-bit box, the middle line after the box up to the next
        slot or frame, and its number within the frame (from 1). */
    struct Slot
    {
        juce::Rectangle<float> box;
        juce::Line<float> tail;
        int number = 0;
    };

    /** A data row: the idle line before the first slot, the slots, and the first bit of the first slot. */
    struct DataRow
    {
        juce::Line<float> lead;
        std::vector<Slot> slots;
        juce::Rectangle<float> firstBit;
    };

    /** Everything the diagram draws for a size. The clock lines take the input colour when the
        module is clock sink, the output colour when it is source. */
    struct Picture
    {
        bool clockLinesInInputColour = true;
        float frameSyncDelayBits = 0.0f;
        float outputShiftBits = 0.0f;
        float inputShiftBits = 0.0f;
        std::vector<juce::Point<float>> clock;
        std::vector<juce::Point<float>> frameSync;
        DataRow output, input;
        std::vector<juce::Rectangle<float>> firstBitColumns;
    };

    /** The diagram's width for a frame length: (frame + 14.5) bits, rounded to a pixel. */
    static int getDiagramWidth (int bitsPerFrame);

    /** The bit clock from the bit boundary left of 0 up to the width: falling at every bit
        boundary and rising in the middle of each bit, or the opposite when inverted. */
    static std::vector<juce::Point<float>> computeClock (bool inverted, float width);

    /** The high-active frame sync pulse of every frame from the one before the first, delayed by
        a number of bits (0 or a half). */
    static std::vector<juce::Point<float>> computeFrameSync (const Settings& settings, float delayBits, float width);

    /** The slots of a data row shifted by a number of bits (negative: earlier). */
    static DataRow computeDataRow (const Settings& settings, Row row, float shiftBits, float width);

    /** The first-bit columns: one bit wide and the full height, from the given first bit once per frame. */
    static std::vector<juce::Rectangle<float>> computeFirstBitColumns (juce::Rectangle<float> firstBit, int bitsPerFrame,
                                                                       float width, float height);

    /** The whole picture for a diagram of the given size. */
    static Picture compute (const Settings& settings, float width, float height);
};
