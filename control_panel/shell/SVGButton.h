#pragma once

#include "SVGIcon.h"

/** A button that paints an SVGIcon, on a rounded background in the icon's skin colours while
    it is pressed or under the mouse, and faded while disabled. Message thread only. */
class SVGButton : public juce::Button
{
public:
    SVGButton (const juce::String& name, const SVGIcon& icon);

    /** The rectangle the icon is fitted into on a button of that size. */
    static juce::Rectangle<float> getIconBounds (float width, float height, float scale);

    /** The background's inner fill on a button of that size; the outline colour shows around it. */
    static juce::Rectangle<float> getBackgroundFillBounds (float width, float height);

    /** The corner size of the background's outline on a button of that height. */
    static float getCornerSize (float height) { return height * 0.1f; }

    /** The opacity of a faded icon: disabled, or toggled on without a toggled-on drawable. */
    static constexpr float fadedOpacity = 0.2f;

protected:
    void paintButton (juce::Graphics&, bool shouldDrawButtonAsHighlighted, bool shouldDrawButtonAsDown) override;

private:
    const SVGIcon& icon;

    JUCE_DECLARE_NON_COPYABLE_WITH_LEAK_DETECTOR (SVGButton)
};
