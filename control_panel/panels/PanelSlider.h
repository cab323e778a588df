#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <optional>

/** A linear slider of the module panels that only a drag moves: a press and release, or a
    pointer that moves less than the framework's distance for a drag, changes nothing, and a drag
    moves the value by the distance dragged from where it was, the knob keeping pace with the
    pointer; the value never jumps to the pointer. Each drag step sets the value at most once.
    Keys and the text box work as on any slider. Message thread only. */
class PanelSlider : public juce::Slider
{
public:
    PanelSlider() = default;
    PanelSlider (SliderStyle style, TextEntryBoxPosition textBoxPosition);

    /** Pixels between the knob's places for the lowest and the highest value, at least 1. */
    int getTrackLength();

    /** The value that a drag from a press at value `valueAtPress` reaches after `moved` pixels
        (toward higher values when positive), limited to the range; not yet snapped to the
        slider's interval. */
    double getDraggedValue (double valueAtPress, double moved);

    void mouseDown (const juce::MouseEvent&) override;
    void mouseDrag (const juce::MouseEvent&) override;
    void mouseUp (const juce::MouseEvent&) override;

private:
    struct Press
    {
        double value = 0.0;    // the slider's value when it was pressed
        juce::Point<float> at; // where, in the slider
        bool dragging = false; // the pointer has moved far enough to be a drag
    };
    std::optional<Press> press;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (PanelSlider)
};
