#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

/** A drawable from SVG text through the framework's SVG reader; none for no text or for text
    that is not an SVG document. Any thread that may build components. */
std::unique_ptr<juce::Drawable> createDrawableFromSVG (const char* svgText);

/** The maker's logo, in its own colours; a new drawable for each caller. */
std::unique_ptr<juce::Drawable> createLogoDrawable();

/** One icon drawn in monochrome placeholder colours and recoloured from a skin child when it
    is loaded, shared by every SVGButton that shows it (the icon outlives its buttons).
    Immutable after construction; message thread. */
class SVGIcon
{
public:
    /** Loads the normal and the toggled-on drawable (either may be absent), recoloured from
        the button colours of `colourTree`; `scale` is the part of the button the icon fills. */
    SVGIcon (juce::ValueTree colourTree, const char* normalSvg, const char* toggledOnSvg, float scale, bool buffered);

    /** The drawable of `svgText` with each placeholder colour replaced by the colour tree's
        ButtonBaseColor, ButtonHighlightColor, ButtonLowlightColor and ButtonDownColor. */
    std::unique_ptr<juce::Drawable> createDrawable (const char* svgText) const;

    /** The symbol of the "Copy" buttons, coloured from the skin's TEDS child; built on first use. */
    static const SVGIcon& getCopyIcon();

    const juce::ValueTree& getColourTree() const noexcept { return colourTree; }
    const juce::Drawable* getNormalDrawable() const noexcept { return normal.get(); }
    const juce::Drawable* getToggledOnDrawable() const noexcept { return toggledOn.get(); }
    float getScale() const noexcept { return scale; }
    bool isBuffered() const noexcept { return buffered; }

    // The placeholder colours of the icons' SVG documents.
    static constexpr juce::uint32 basePlaceholder = 0xff6abd45;
    static constexpr juce::uint32 highlightPlaceholder = 0xffb9529f;
    static constexpr juce::uint32 lowlightPlaceholder = 0xffdceb23;
    static constexpr juce::uint32 downPlaceholder = 0xffabcdef;

private:
    const juce::ValueTree colourTree;
    const std::unique_ptr<juce::Drawable> normal;
    const std::unique_ptr<juce::Drawable> toggledOn;
    const float scale;
    const bool buffered;

    JUCE_DECLARE_NON_COPYABLE (SVGIcon)
};
