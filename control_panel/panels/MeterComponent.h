#pragma once

#include "MeterMath.h"

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** A channel strip's horizontal level meter: a bar (mean square with a peak marker, or peak
    alone), a scale with labels and a numeric readout in a label the strip owns. Levels arrive
    through setLevels from the channels tab's poll. Message thread only. */
class MeterComponent : public juce::Component
{
public:
    MeterComponent (int channelType, PhysicalScalar<float> fullScale, PhysicalScalar<float> meterMaximum,
                    juce::Label* readout);

    /** Copies the option and recomputes the scale. */
    void setOption (const MeterUnitOption& newOption);
    const MeterUnitOption& getOption() const noexcept { return option; }

    void setScaleStep (float step);
    void setGainCompensation (float compensation);
    float getScaleStep() const noexcept { return scaleStep; }
    float getGainCompensation() const noexcept { return gainCompensation; }

    /** Shows or hides the scale labels (collapsed groups show bare bars). */
    void setExpanded (bool shouldBeExpanded);
    bool isExpanded() const noexcept { return expanded; }

    /** New meter words for this channel: updates the readout and repaints what the new levels
        change on screen. Before the first reading the meter draws no bar. */
    void setLevels (juce::int32 peakWord, juce::int64 meanSquareWord, bool meanSquareMode);

    /** Whether the levels shown are current: false once a reading is overdue, until the next
        reading comes. A meter not current draws its bar in grey and its readout as "----". */
    void setCurrent (bool isCurrent);
    bool isCurrent() const noexcept { return current; }

    MeterMath::Level convert (float normalised) const noexcept { return MeterMath::convert (option, normalised); }
    void updateReadout (const MeterMath::Level& level);
    void updateScale();
    void buildScaleLabels();

    const PhysicalScalar<float>& getFullScale() const noexcept { return fullScale; }
    float getScaleBottom() const noexcept { return scaleBottom; }
    float getScaleTop() const noexcept { return scaleTop; }
    float getPixelsPerUnit() const noexcept { return pixelsPerUnit; }
    const std::vector<MeterMath::ScaleLabel>& getScaleLabels() const noexcept { return labels; }
    const MeterMath::Level& getPeak() const noexcept { return peak; }
    const MeterMath::Level& getRms() const noexcept { return rms; }
    bool isMeanSquareMode() const noexcept { return meanSquareMode; }
    juce::Colour getStartColour() const noexcept { return startColour; }
    juce::Colour getOutlineColour() const noexcept { return outlineColour; }
    juce::Rectangle<int> getBarBounds() const noexcept { return bar; }

    /** Whether the meter takes the output colours (channel types above 6). */
    static bool isOutputType (int channelType) noexcept { return channelType > 6; }

    void lookAndFeelChanged() override;
    void resized() override;
    void paint (juce::Graphics&) override;

    /** The black outline round the white scale labels, which the bar runs under. */
    static constexpr float labelOutlineThickness = 3.0f;

private:
    // What a paint shows of the levels: the mode and the bar's and the peak's ends in whole
    // pixels from the bar's left edge, -1 for none. The bar and the marker are drawn at these
    // whole pixels, so the state tells exactly which pixels a paint gives them.
    struct DrawnState
    {
        bool meanSquare = false;
        int bar = -1, peak = -1;
        bool operator== (const DrawnState& o) const noexcept { return meanSquare == o.meanSquare && bar == o.bar && peak == o.peak; }
        bool operator!= (const DrawnState& o) const noexcept { return ! (*this == o); }
    };
    DrawnState drawnState() const noexcept;

    // Repaints what differs between two states: the stretch between a bar's old and new ends and
    // the old and new places of the peak marker; the rest of the meter stays as it was drawn.
    void repaintChange (const DrawnState& from, const DrawnState& to);
    void repaintColumns (int left, int right);

    // The scale, the size or the colours changed: the whole meter is drawn again, and until
    // then nothing on screen is known.
    void repaintAll();

    // The scale's labels, drawn once into an image for the meter's size and display scale, then
    // copied over the bar by every paint.
    void paintScale (juce::Graphics&);

    void paintBar (juce::Graphics&, int length);
    void paintPeakMarker (juce::Graphics&, int position);

    PhysicalScalar<float> fullScale, meterMaximum;
    juce::Label* readout = nullptr;
    int channelType = 0;
    juce::Colour outlineColour, startColour, endColour;
    float scaleBottom = 0.0f, scaleTop = 1.0f;
    juce::Rectangle<int> bar;
    float pixelsPerUnit = 1.0f;
    float scaleStep = 2.0f;
    float gainCompensation = 1.0f;
    bool expanded = true;
    bool meanSquareMode = false;
    std::vector<MeterMath::ScaleLabel> labels;
    MeterUnitOption option;
    MeterMath::Level rms, peak;
    juce::String lastReadout;
    bool hasReading = false;
    bool current = true;
    // What the last paint drew of the levels; empty when unknown (nothing painted yet, or the
    // whole meter is to be drawn again). A new reading repaints from this, not from the reading
    // before: whatever the meter showed, what it draws after a reading is that reading.
    std::optional<DrawnState> painted;
    juce::Image scaleImage;
    float scaleImageScale = 0.0f;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MeterComponent)
};
