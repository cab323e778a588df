/*
 * Draws the TDM timing diagram. Each paint reads the current control and fsync register values
 * from the configuration tree into plain Settings, and TimingDiagramGeometry computes every point
 * and slot for the component's size. The clock and frame sync are then stroked, followed by both
 * data rows with numbered channel boxes, the first-bit columns and an outline. Nothing is kept
 * between paints, so a repaint after a tree change shows the new settings.
 */
#include "TimingDiagram.h"

#include "Identifiers.h"
#include "Skin.h"

namespace
{
using Geometry = TimingDiagramGeometry;

// Channel labels are drawn in this fixed colour whatever the skin says.
const juce::Colour slotTextColour { 0xffffffff };
// Slot boxes are filled with the row colour at this alpha, then outlined at full opacity.
constexpr juce::uint8 slotFillAlpha = 0x40;

juce::Path pathThrough (const std::vector<juce::Point<float>>& points)
{
    juce::Path path;
    // An empty list gives an empty path, which strokes nothing.
    if (points.empty())
        return path;
    path.startNewSubPath (points.front());
    for (size_t i = 1; i < points.size(); ++i)
        path.lineTo (points[i]);
    return path;
}

const juce::PathStrokeType lineStroke { Geometry::lineThickness, juce::PathStrokeType::mitered,
                                        juce::PathStrokeType::butt };
} // namespace

TimingDiagram::TimingDiagram (juce::ReferenceCountedObjectPtr<TDMSessionConfiguration> c)
    : configuration (std::move (c))
{
    // No background is filled, so uncovered areas show the parent.
    setOpaque (false);
}

TimingDiagramGeometry::Settings TimingDiagram::readSettings() const
{
    const auto& ids = Identifiers::get();
    const auto tree = configuration->getTree();
    // A missing child gives an invalid tree whose properties read as void, so the casts below
    // yield false or 0.
    const auto control = tree.getChildWithName (ids.ControlRegister);
    const auto fsync = tree.getChildWithName (ids.FsyncFormatRegister);

    Geometry::Settings s;
    s.clockSink = (bool) control[ids.CLOCK_SINK];
    s.sclkInverted = (bool) control[ids.SCLK_POL];
    s.outputShiftEnabled = (bool) control[ids.OutputShiftEnabled];
    s.inputShiftEnabled = (bool) control[ids.InputShiftEnabled];
    s.outputPhaseDelay = (bool) control[ids.OutputPhaseDelay];
    s.inputPhaseDelay = (bool) control[ids.InputPhaseDelay];
    s.outputShiftBits = (int) control[ids.OutputShiftBits];
    s.inputShiftBits = (int) control[ids.InputShiftBits];
    s.position = (int) fsync[ids.POSITION];
    s.width = (int) fsync[ids.WIDTH];
    s.bitsPerFrame = configuration->getBitsPerFrame();
    s.bitsPerWord = configuration->getBitsPerWord();
    return s;
}

void TimingDiagram::paint (juce::Graphics& g)
{
    const auto& ids = Identifiers::get();
    const auto& skin = Skin::getInstance();
    const auto outputColour = skin.getColour (ids.TDM, ids.OutputColor);
    const auto inputColour = skin.getColour (ids.TDM, ids.InputColor);

    const auto w = (float) getWidth(), h = (float) getHeight();
    const auto settings = readSettings();
    const auto picture = Geometry::compute (settings, w, h);

    // Set once for both the clock and the frame sync; drawClock and drawFrameSync leave the colour
    // as it is.
    g.setColour (picture.clockLinesInInputColour ? inputColour : outputColour);
    drawClock (g, picture.clock);
    drawFrameSync (g, picture.frameSync);

    // Drawn after the clock and frame sync, because drawDataRow changes the current colour.
    const auto outputFirstBit = drawDataRow (g, picture.output, outputColour);
    const auto inputFirstBit = drawDataRow (g, picture.input, inputColour);

    // The frame starts where the module's own input (as sink) or output (as source) starts.
    g.setColour (skin.getColour (ids.TDM, ids.FirstBitColor));
    const auto& firstBit = settings.clockSink ? inputFirstBit : outputFirstBit;
    for (const auto& column : Geometry::computeFirstBitColumns (firstBit, settings.bitsPerFrame, w, h))
        g.fillRect (column);

    g.setColour (skin.getColour (ids.TDM, ids.OutlineColor));
    g.drawRect (getLocalBounds().toFloat(), Geometry::outlineThickness);
}

void TimingDiagram::drawClock (juce::Graphics& g, const std::vector<juce::Point<float>>& points) const
{
    g.strokePath (pathThrough (points), lineStroke);
}

void TimingDiagram::drawFrameSync (juce::Graphics& g, const std::vector<juce::Point<float>>& points) const
{
    g.strokePath (pathThrough (points), lineStroke);
}

juce::Rectangle<float> TimingDiagram::drawDataRow (juce::Graphics& g, const TimingDiagramGeometry::DataRow& row,
                                                   juce::Colour colour) const
{
    g.setColour (colour);
    // The idle middle line from the left edge to the first slot.
    g.drawLine (row.lead, Geometry::lineThickness);

    const auto visible = g.getClipBounds().toFloat();
    for (const auto& slot : row.slots)
    {
        // Tests the box's left edge and the tail's right end, so a slot is drawn if any part of
        // the box or tail may fall inside the clip.
        if (slot.box.getX() > visible.getRight() || slot.tail.getEndX() < visible.getX())
            continue; // outside the part of the viewport being painted

        juce::Path path;
        path.addRectangle (slot.box);
        // Box and tail share one path so the fill and stroke below cover both; the open tail adds
        // no area to the fill.
        path.startNewSubPath (slot.tail.getStart());
        path.lineTo (slot.tail.getEnd());

        g.setColour (colour.withAlpha (slotFillAlpha));
        g.fillPath (path);
        g.setColour (colour);
        g.strokePath (path, lineStroke);

        g.setColour (slotTextColour);
        // The box origin is rounded to whole pixels for the label; width and height are kept as
        // they are.
        const juce::Rectangle<float> textArea ((float) juce::roundToInt (slot.box.getX()),
                                               (float) juce::roundToInt (slot.box.getY()),
                                               slot.box.getWidth(), slot.box.getHeight());
        g.drawText ("Channel " + juce::String (slot.number), textArea, juce::Justification::centred, false);
    }
    // Returned unchanged; paint chooses which row's first bit marks the frame start.
    return row.firstBit;
}
