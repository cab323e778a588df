/*
 * Turns SVG text into drawables. The logo keeps its own colours, while an SVGIcon loads its normal
 * and toggled-on drawables and swaps four placeholder colours for the button colours of its skin
 * child.
 */
#include "SVGIcon.h"

#include "Identifiers.h"
#include "ShellResources.h"
#include "Skin.h"
#include "TEDSIdentifiers.h"

std::unique_ptr<juce::Drawable> createDrawableFromSVG (const char* svgText)
{
    if (svgText == nullptr)
        return {};
    const auto document = juce::parseXML (juce::String::fromUTF8 (svgText));
    if (document == nullptr)
        return {};
    return juce::Drawable::createFromSVG (*document);
}

std::unique_ptr<juce::Drawable> createLogoDrawable() { return createDrawableFromSVG (ShellResources::logo_svg); }

// Members initialise in declaration order, so colourTree is set before createDrawable reads it for
// normal and toggledOn.
SVGIcon::SVGIcon (juce::ValueTree tree, const char* normalSvg, const char* toggledOnSvg, float iconScale, bool isBuffered)
    : colourTree (std::move (tree)),
      normal (createDrawable (normalSvg)),
      toggledOn (createDrawable (toggledOnSvg)),
      scale (iconScale),
      buffered (isBuffered)
{
}

std::unique_ptr<juce::Drawable> SVGIcon::createDrawable (const char* svgText) const
{
    const auto& id = Identifiers::get();
    const std::pair<juce::uint32, juce::Colour> replacements[] = {
        { basePlaceholder, Skin::getColour (colourTree, id.ButtonBaseColor) },
        { highlightPlaceholder, Skin::getColour (colourTree, id.ButtonHighlightColor) },
        { lowlightPlaceholder, Skin::getColour (colourTree, id.ButtonLowlightColor) },
        { downPlaceholder, Skin::getColour (colourTree, id.ButtonDownColor) },
    };

    auto drawable = createDrawableFromSVG (svgText);
    if (drawable != nullptr)
        for (const auto& [placeholder, colour] : replacements)
            drawable->replaceColour (juce::Colour (placeholder), colour);
    return drawable;
}

const SVGIcon& SVGIcon::getCopyIcon()
{
    // Built once on the first call and kept until exit, so buttons may hold references to it; it
    // has no toggled-on drawable, fills 70% of the button and is not buffered.
    static const SVGIcon icon (Skin::getInstance().getChild (TEDSIdentifiers::get().TEDS), ShellResources::copy_svg,
                               nullptr, 0.7f, false);
    return icon;
}
