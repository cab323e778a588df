/*
 * Tests the SVG readers and the icon button: the reader rejects missing or non-SVG text, an icon
 * replaces placeholder fill colours with colours from a colour tree, and the button paints a
 * framed background only when pressed or hovered and fades its icon when disabled or toggled
 * without a toggled drawable. The fixture builds a 100 by 100 button on the shared copy icon and
 * paints it into a fresh transparent image through Probe, which exposes the protected constructor
 * and paintButton. Fixed pixel positions then sample the icon stroke, the hole inside it, the
 * background fill and the frame.
 */
#include "Identifiers.h"
#include "SVGButton.h"
#include "ShellResources.h"
#include "Skin.h"

#include <gtest/gtest.h>

namespace
{
class SVGButtonTest : public ::testing::Test
{
protected:
    // Derives only to make the constructor and paintButton callable from the tests.
    struct Probe : SVGButton
    {
        using SVGButton::SVGButton;
        using SVGButton::paintButton;
    };

    // A 100 x 100 button: frame 5 pixels, icon fitted into (15, 15, 70, 70).
    juce::Image paint (Probe& button, bool highlighted, bool down)
    {
        // Cleared to transparent, so a pixel that stays 0 shows nothing was painted there.
        juce::Image image (juce::Image::ARGB, 100, 100, true);
        juce::Graphics g (image);
        button.paintButton (g, highlighted, down);
        return image;
    }

    juce::ScopedJuceInitialiser_GUI framework;
    const SVGIcon& copyIcon = SVGIcon::getCopyIcon();
    Probe button { "Copy", copyIcon };

    // The symbol's bounds (30 to 70 in its view box) fill the middle 70 %: 15 + (v - 30) * 1.75.
    static constexpr int frontRingX = 37, frontRingY = 58; // the front square's left side
    static constexpr int emptyX = 58, emptyY = 58;         // inside the front square
    static constexpr int fillX = 8, fillY = 8;             // background fill, off the symbol
    static constexpr int frameX = 2, frameY = 50;          // the outline around the fill

    // Sized before each test, so paintButton has real bounds in which to lay out the frame and the
    // icon.
    void SetUp() override { button.setSize (100, 100); }
};

// Packed ARGB, so expectations read as hex, and 0 means fully transparent.
juce::uint32 argb (const juce::Image& image, int x, int y) { return image.getPixelAt (x, y).getARGB(); }
} // namespace

TEST (SVGDrawables, ReaderGivesNoneForNoTextOrNoSvg)
{
    juce::ScopedJuceInitialiser_GUI framework;
    // Null text, text that is not XML, and XML without an svg root each give nullptr; the bundled
    // copy resource parses.
    EXPECT_EQ (createDrawableFromSVG (nullptr), nullptr);
    EXPECT_EQ (createDrawableFromSVG ("not xml at all"), nullptr);
    EXPECT_EQ (createDrawableFromSVG ("<html><body/></html>"), nullptr);
    EXPECT_NE (createDrawableFromSVG (ShellResources::copy_svg), nullptr);

    const auto logo = createLogoDrawable();
    ASSERT_NE (logo, nullptr);
    EXPECT_EQ (logo->getDrawableBounds(), juce::Rectangle<float> (0.0f, 0.0f, 194.4f, 91.45f));
}

TEST (SVGDrawables, RecolouringReplacesEachPlaceholderFromTheColourTree)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto& id = Identifiers::get();
    juce::ValueTree colours ("Colours");
    // The tree stores colours as ints, hence the casts from the unsigned ARGB literals.
    colours.setProperty (id.ButtonBaseColor, (int) 0xff010203, nullptr);
    colours.setProperty (id.ButtonHighlightColor, (int) 0xff040506, nullptr);
    colours.setProperty (id.ButtonLowlightColor, (int) 0xff070809, nullptr);
    // No ButtonDownColor: that placeholder becomes transparent black.
    const SVGIcon icon (colours, nullptr, nullptr, 1.0f, false);

    // One rectangle covers the whole 10 by 10 view box, so the centre pixel shows that fill alone.
    const auto svg = [] (const char* fill) {
        return juce::String ("<svg xmlns=\"http://www.w3.org/2000/svg\" viewBox=\"0 0 10 10\"><rect x=\"0\" y=\"0\" "
                             "width=\"10\" height=\"10\" fill=\"")
               + fill + "\"/></svg>";
    };
    // The first three placeholders take the tree's colours in the order they were set, the fourth
    // becomes transparent because its property is absent, and any other colour passes through
    // unchanged.
    const std::pair<const char*, juce::uint32> cases[] = {
        { "#6abd45", 0xff010203 },
        { "#b9529f", 0xff040506 },
        { "#dceb23", 0xff070809 },
        { "#abcdef", 0x00000000 },
        { "#123456", 0xff123456 }, // no placeholder: unchanged
    };
    for (const auto& [fill, expected] : cases)
    {
        const auto drawable = icon.createDrawable (svg (fill).toRawUTF8());
        ASSERT_NE (drawable, nullptr);
        juce::Image image (juce::Image::ARGB, 10, 10, true);
        {
            juce::Graphics g (image);
            drawable->draw (g, 1.0f);
        }
        EXPECT_EQ (argb (image, 5, 5), expected) << fill;
    }
}

TEST_F (SVGButtonTest, CopyIconIsTheTedsHighlightColourAt70Percent)
{
    // The copy icon is one shared instance, scaled to 0.7 and unbuffered; its square is centred,
    // so (100 - 70) / 2 gives the 15-pixel offset.
    EXPECT_FLOAT_EQ (copyIcon.getScale(), 0.7f);
    EXPECT_FALSE (copyIcon.isBuffered());
    EXPECT_EQ (copyIcon.getToggledOnDrawable(), nullptr);
    EXPECT_EQ (&SVGIcon::getCopyIcon(), &copyIcon);
    EXPECT_EQ (SVGButton::getIconBounds (100.0f, 100.0f, 0.7f), juce::Rectangle<float> (15.0f, 15.0f, 70.0f, 70.0f));

    const auto idle = paint (button, false, false);
    EXPECT_EQ (argb (idle, frontRingX, frontRingY), 0xffddddddu);
    // While idle, only the icon stroke is painted, and both the hole and the background stay
    // transparent.
    EXPECT_EQ (argb (idle, emptyX, emptyY), 0u);
    EXPECT_EQ (argb (idle, fillX, fillY), 0u) << "no background while idle";
}

TEST_F (SVGButtonTest, PressedAndHoveredButtonsShowTheFramedBackground)
{
    const struct
    {
        bool highlighted, down;
        juce::uint32 fill;
    } cases[] = { { false, true, 0xff383838 }, { true, true, 0xff383838 }, { true, false, 0xff454545 } };

    for (const auto& c : cases)
    {
        const auto image = paint (button, c.highlighted, c.down);
        EXPECT_EQ (argb (image, fillX, fillY), c.fill);
        // The hole inside the icon shows the fill, so the background lies under the icon.
        EXPECT_EQ (argb (image, emptyX, emptyY), c.fill);
        EXPECT_EQ (argb (image, frameX, frameY), 0xff666666u);
        EXPECT_EQ (argb (image, frontRingX, frontRingY), 0xffddddddu);
        // The rounded frame leaves the corner pixel transparent.
        EXPECT_EQ (image.getPixelAt (0, 0).getAlpha(), 0) << "rounded corner";
    }
    // The fill is inset by 2 on every side, and the width clamps to 0 rather than going negative
    // when the button is only 2 wide.
    EXPECT_EQ (SVGButton::getBackgroundFillBounds (100.0f, 40.0f), juce::Rectangle<float> (2.0f, 2.0f, 96.0f, 36.0f));
    EXPECT_EQ (SVGButton::getBackgroundFillBounds (2.0f, 40.0f), juce::Rectangle<float> (2.0f, 2.0f, 0.0f, 36.0f));
}

TEST_F (SVGButtonTest, DisabledOrToggledWithoutAToggledDrawableFadesTheIcon)
{
    // The icon at 20 % over what lies under it (nothing, or the pressed background).
    const auto expectFaded = [this] (const juce::Image& image, juce::Colour under) {
        const auto pixel = image.getPixelAt (frontRingX, frontRingY);
        // Over nothing, the icon colour keeps its hue at the faded alpha; over the fill, the fill
        // is blended towards the icon colour by that amount; the tolerances allow for antialiasing
        // and rounding.
        const auto expected = under.isTransparent() ? juce::Colour (0xffdddddd).withAlpha (SVGButton::fadedOpacity)
                                                    : under.interpolatedWith (juce::Colour (0xffdddddd), SVGButton::fadedOpacity);
        EXPECT_NEAR (pixel.getAlpha(), expected.getAlpha(), 2);
        // Colour channels are compared only when something was drawn, because a transparent
        // pixel's colour is not compared.
        if (pixel.getAlpha() > 0)
        {
            EXPECT_NEAR (pixel.getRed(), expected.getRed(), 6);
            EXPECT_NEAR (pixel.getGreen(), expected.getGreen(), 6);
            EXPECT_NEAR (pixel.getBlue(), expected.getBlue(), 6);
        }
    };

    button.setEnabled (false);
    // Even when highlighted and down, a disabled button paints no background.
    const auto disabled = paint (button, true, true);
    expectFaded (disabled, {});
    EXPECT_EQ (argb (disabled, fillX, fillY), 0u) << "no background when disabled";

    button.setEnabled (true);
    button.setToggleState (true, juce::dontSendNotification);
    // Toggled on with no toggled drawable, the icon fades over the pressed fill.
    const auto toggled = paint (button, false, true);
    expectFaded (toggled, juce::Colour (0xff383838));
    EXPECT_EQ (argb (toggled, fillX, fillY), 0xff383838u);

    // A disabled parent disables the button too.
    button.setToggleState (false, juce::dontSendNotification);
    juce::Component parent;
    parent.addAndMakeVisible (button);
    // The button itself stays enabled; only its parent is disabled, and the icon still fades.
    parent.setEnabled (false);
    expectFaded (paint (button, false, false), {});
}
