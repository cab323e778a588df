#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

/** A toggle button of a module setting that can show that the setting is not known (the module
    did not report it): it then draws dashes in place of its tick box, beside its text, so that an
    empty box is never taken for "off". Message thread only. */
class MaybeUnknownToggle : public juce::ToggleButton
{
public:
    using juce::ToggleButton::ToggleButton;

    void setUnknown (bool shouldShowUnknown);
    bool isUnknown() const noexcept { return unknown; }

    /** What a control shows for a value that the module did not report. */
    static constexpr const char* unknownText = "----";

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    bool unknown = false;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (MaybeUnknownToggle)
};
