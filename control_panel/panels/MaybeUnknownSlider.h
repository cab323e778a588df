#pragma once

#include "PanelSlider.h"

#include <juce_gui_basics/juce_gui_basics.h>

/** A slider of a module setting that can show that the setting is not known (the module did not
    report it): its text box then reads "----" and no thumb is drawn, only the empty track.
    Subclasses give the text of a known value in getKnownText. Message thread only. */
class MaybeUnknownSlider : public PanelSlider
{
public:
    using PanelSlider::PanelSlider;

    void setUnknown (bool shouldShowUnknown);
    bool isUnknown() const noexcept { return unknown; }

    juce::String getTextFromValue (double value) final;
    void paint (juce::Graphics&) override;

protected:
    /** The text of a known value: the framework's (number and suffix) unless overridden. */
    virtual juce::String getKnownText (double value) { return juce::Slider::getTextFromValue (value); }

private:
    bool unknown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MaybeUnknownSlider)
};
