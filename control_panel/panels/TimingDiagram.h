#pragma once

#include "TDMSessionConfiguration.h"
#include "TimingDiagramGeometry.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** The picture of a QEL-T module's TDM lines (bit clock, frame sync, output and input data),
    drawn from the configuration's "TDM" tree at every paint; it changes nothing. The TDM panel
    sizes it and repaints it after tree changes. Message thread only. */
class TimingDiagram : public juce::Component
{
public:
    explicit TimingDiagram (juce::ReferenceCountedObjectPtr<TDMSessionConfiguration> configuration);

    void paint (juce::Graphics& g) override;

    /** The settings the picture is drawn from, as the tree holds them now. */
    TimingDiagramGeometry::Settings readSettings() const;

private:
    void drawClock (juce::Graphics& g, const std::vector<juce::Point<float>>& points) const;
    void drawFrameSync (juce::Graphics& g, const std::vector<juce::Point<float>>& points) const;
    /** Draws the row's slots in the colour; returns the first bit of the row's first slot. */
    juce::Rectangle<float> drawDataRow (juce::Graphics& g, const TimingDiagramGeometry::DataRow& row, juce::Colour colour) const;

    juce::ReferenceCountedObjectPtr<TDMSessionConfiguration> configuration;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (TimingDiagram)
};
