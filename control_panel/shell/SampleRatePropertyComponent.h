#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** The settings page's "Sample rate" row: shows the session's "SampleRate" in kHz with up to
    three significant digits, and follows its changes. Message thread only. */
class SampleRatePropertyComponent : public juce::PropertyComponent, private juce::Value::Listener
{
public:
    SampleRatePropertyComponent (const juce::String& name, const juce::Value& sampleRate);
    ~SampleRatePropertyComponent() override;

    /** The number shown before " kHz" for a rate in hertz (48000 gives 48, 44100 gives 44.1). */
    static juce::String formatRate (double hertz);

    /** Three significant digits (four for exact powers of ten), fixed notation; 0 gives "0.00". */
    static juce::String formatSignificant (double x);

    void paint (juce::Graphics&) override;
    void refresh() override { repaint(); }

private:
    void valueChanged (juce::Value&) override { repaint(); }

    juce::Value rate;
};
