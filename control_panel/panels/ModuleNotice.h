#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <functional>

/** The notice at the top of a module's page that says why its settings are not shown (no
    firmware, not read, not applied). Drawn at full strength whatever the page beneath it shows,
    in the skin's warning colour on a background of its own, and wrapped onto as many lines as
    the page's width needs, so it reads whole at every window size. The module panel owns it and
    sets its text; the page (ModulePage) shows it above the panel. Message thread only. */
class ModuleNotice : public juce::Component
{
public:
    ModuleNotice();

    /** Shows `text`, or hides the notice for an empty text. */
    void setText (const juce::String& text);
    const juce::String& getText() const noexcept { return text; }

    /** The height that shows the whole text at `width`; 0 while hidden. */
    int getHeightForWidth (int width) const;

    juce::Colour getTextColour() const;
    juce::Colour getBackgroundColour() const;

    /** The contrast of two colours as the web's accessibility guidelines measure it (1 to 21). */
    static double contrastRatio (juce::Colour a, juce::Colour b);

    /** Called after the text or the visibility changed, so the page lays itself out again. */
    std::function<void()> onChange;

    static constexpr int margin = 4;

    void paint (juce::Graphics&) override;

private:
    juce::TextLayout layoutFor (int width) const;
    static juce::Font getNoticeFont() { return juce::Font (15.0f); }

    juce::String text;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (ModuleNotice)
};
