/*
 * Paints a shared SVGIcon chosen by enabled and toggle state, over a rounded outline and an inner
 * fill in the icon's skin colours while an enabled button is hovered or pressed.
 */
#include "SVGButton.h"

#include "Identifiers.h"
#include "Skin.h"

SVGButton::SVGButton (const juce::String& name, const SVGIcon& iconToShow) : juce::Button (name), icon (iconToShow)
{
    setBufferedToImage (icon.isBuffered());
}

juce::Rectangle<float> SVGButton::getIconBounds (float width, float height, float scale)
{
    // Centres a box of scale times each side: width 40, height 20 and scale 0.7 give (6, 3, 28,
    // 14).
    return { (width - width * scale) / 2.0f, (height - height * scale) / 2.0f, width * scale, height * scale };
}

juce::Rectangle<float> SVGButton::getBackgroundFillBounds (float width, float height)
{
    // The frame is 5% of the height on every side, so width 40 and height 20 give (1, 1, 38, 18);
    // jmax keeps the size from going negative when the width is under a tenth of the height.
    const float frame = height * 0.05f;
    return { frame, frame, juce::jmax (width - height * 0.1f, 0.0f), juce::jmax (height - height * 0.1f, 0.0f) };
}

void SVGButton::paintButton (juce::Graphics& g, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown)
{
    const auto w = (float) getWidth();
    const auto h = (float) getHeight();
    const juce::Drawable* drawable = icon.getNormalDrawable();
    float opacity = fadedOpacity;

    if (isEnabled())
    {
        drawable = getToggleState() ? icon.getToggledOnDrawable() : icon.getNormalDrawable();
        opacity = 1.0f;

        if (shouldDrawButtonAsDown || shouldDrawButtonAsHighlighted)
        {
            const auto& id = Identifiers::get();
            const auto& colours = icon.getColourTree();
            g.setColour (Skin::getColour (colours, id.ButtonOutlineColor));
            // The outline is filled first, so that the square inner fill drawn over it leaves only
            // a rounded rim of outline colour.
            g.fillRoundedRectangle (0.0f, 0.0f, w, h, getCornerSize (h));
            g.setColour (Skin::getColour (colours, shouldDrawButtonAsDown ? id.ButtonDownColor : id.ButtonOverColor));
            g.fillRect (getBackgroundFillBounds (w, h));
        }

        // A toggled-on button without a toggled-on drawable falls back to the normal drawable,
        // faded.
        if (drawable == nullptr)
        {
            drawable = icon.getNormalDrawable();
            opacity = fadedOpacity;
        }
    }

    if (drawable != nullptr)
        drawable->drawWithin (g, getIconBounds (w, h, icon.getScale()), juce::RectanglePlacement::centred, opacity);
}
