/*
 * Tests the custom look-and-feel. It checks its colour scheme and the widget colours it sets,
 * against fixed ARGB values. It checks the geometry helpers for separators, tree triangles and
 * property rows, both on their own and through the drawing or layout overrides that use them. It
 * checks that file-chooser and progress-bar text reaches a 4.5:1 contrast ratio. It also checks
 * how a typed path is searched for its first missing folder. Every test gets a fresh look-and-feel
 * from the fixture.
 */
#include "CustomLookAndFeel.h"
#include "TestSupport.h"

#include <cmath>
#include <optional>
#include <utility>

#include <gtest/gtest.h>

namespace
{
// Members are built in declaration order, so the framework initialiser exists before the
// look-and-feel and is destroyed after it.
class CustomLookAndFeelTest : public ::testing::Test
{
protected:
    juce::ScopedJuceInitialiser_GUI framework;
    CustomLookAndFeel lookAndFeel;
};

// The image starts cleared to transparent, so an alpha of 0 later shows that nothing was drawn on
// a pixel.
juce::Image blankImage (int w, int h) { return juce::Image (juce::Image::ARGB, w, h, true); }
} // namespace

TEST_F (CustomLookAndFeelTest, SchemeHoldsTheNineColoursInTheFrameworksOrder)
{
    using UI = juce::LookAndFeel_V4::ColourScheme::UIColour;
    // The pairs follow the order of the UIColour enum, and the enum's value is streamed on failure
    // to say which entry differs.
    const std::pair<UI, juce::uint32> cases[] = {
        { UI::windowBackground, 0xffefefef },
        { UI::widgetBackground, 0xffffffff },
        { UI::menuBackground, 0xffffffff },
        { UI::outline, 0xffdddddd },
        { UI::defaultText, 0xff000000 },
        { UI::defaultFill, 0xffa9a9a9 },
        { UI::highlightedText, 0xffffffff },
        { UI::highlightedFill, 0xff42a2c8 },
        { UI::menuText, 0xff000000 },
    };
    const auto scheme = lookAndFeel.getCurrentColourScheme();
    for (const auto& [which, argb] : cases)
        EXPECT_EQ (scheme.getUIColour (which).getARGB(), argb) << (int) which;
}

TEST_F (CustomLookAndFeelTest, SetsTheWidgetColoursFixedAndFromTheSkin)
{
    // Entries marked with a skin key are taken from the skin, and the rest are fixed values.
    const std::pair<int, juce::uint32> cases[] = {
        { juce::ResizableWindow::backgroundColourId, 0xff000000 },
        { juce::PropertyComponent::labelTextColourId, 0xffffffff },
        { juce::PropertyComponent::backgroundColourId, 0xff000000 },
        { juce::BooleanPropertyComponent::outlineColourId, 0x00ffffff },
        { juce::BooleanPropertyComponent::backgroundColourId, 0xff000000 },
        { juce::TextPropertyComponent::outlineColourId, 0x00000000 },
        { juce::TextPropertyComponent::backgroundColourId, 0xff000000 },
        { juce::TextPropertyComponent::textColourId, 0xffffffff },
        { juce::Slider::backgroundColourId, 0xff555555 },
        { juce::Slider::textBoxBackgroundColourId, 0xff000000 },
        { juce::Slider::textBoxOutlineColourId, 0xffd3d3d3 },
        { juce::Slider::textBoxHighlightColourId, 0xff00ffff },
        { juce::Slider::textBoxTextColourId, 0xffffffff },
        { juce::Label::textWhenEditingColourId, 0xffffffff },
        { juce::Label::textColourId, 0xffffffff },
        { juce::TextEditor::focusedOutlineColourId, 0xffe0ffff },
        { juce::TextEditor::outlineColourId, 0xffd3d3d3 },
        { juce::TextEditor::highlightColourId, 0xff00ffff },
        { juce::TextEditor::textColourId, 0xffffffff },
        { juce::TextEditor::highlightedTextColourId, 0xff000000 },
        { juce::TextEditor::backgroundColourId, 0xff000000 },
        { juce::PopupMenu::backgroundColourId, 0xff111111 }, // skin MenuBackgroundColor
        { juce::PopupMenu::textColourId, 0xffffffff },       // skin MenuTextColor
        { juce::PopupMenu::headerTextColourId, 0xffe0e0e0 }, // skin MenuHeaderTextColor
        { juce::TextButton::buttonColourId, 0xff202020 },    // skin ButtonBaseColor
        { juce::TextButton::buttonOnColourId, 0xff6eecfc },  // skin ButtonOnColor
        { juce::TextButton::textColourOffId, 0xffffffff },   // skin ButtonTextColor
        { juce::TextButton::textColourOnId, 0xff111111 },    // skin ButtonOnTextColor
        { juce::ToggleButton::textColourId, 0xffffffff },
        { juce::ToggleButton::tickColourId, 0xffffffff },
        { juce::ToggleButton::tickDisabledColourId, 0xff808080 },
        { juce::ComboBox::backgroundColourId, 0xff202020 }, // skin EditorBackgroundColor
        { juce::ComboBox::textColourId, 0xffffffff },       // skin EditorTextColor
        { juce::ComboBox::arrowColourId, 0xffffffff },      // skin EditorTextColor
        { juce::ComboBox::outlineColourId, 0xffffffff },    // skin OutlineColor
        { juce::AlertWindow::backgroundColourId, 0xff111111 },
        { juce::AlertWindow::textColourId, 0xffffffff },
        { juce::AlertWindow::outlineColourId, 0xffeeeeee },
        { juce::TabbedButtonBar::frontTextColourId, 0xffffffff }, // skin TabFrontTextColor
        { juce::TabbedButtonBar::tabTextColourId, 0xffeeeeee },   // skin TabTextColor
        { juce::TooltipWindow::backgroundColourId, 0xff555555 },
        { juce::HyperlinkButton::textColourId, 0xff6eecfc },
    };
    for (const auto& [colourId, argb] : cases)
        EXPECT_EQ (lookAndFeel.findColour (colourId).getARGB(), argb) << "colour id 0x" << juce::String::toHexString (colourId);

    // No value is pinned for the thumb; it only has to match the track.
    EXPECT_EQ (lookAndFeel.findColour (juce::Slider::thumbColourId), lookAndFeel.findColour (juce::Slider::trackColourId));
}

TEST_F (CustomLookAndFeelTest, SeparatorLineSitsAtTheRowsMiddleOnePixelHigh)
{
    struct Case
    {
        // Each row is paired with the one-pixel line expected inside it: inset 5 on each side, at
        // the row's vertical middle.
        juce::Rectangle<int> row, line;
    } cases[] = {
        { { 0, 0, 100, 20 }, { 5, 10, 90, 1 } },  // 9.5 goes to the even 10
        { { 3, 40, 100, 21 }, { 8, 50, 90, 1 } }, // 10
        { { 0, 0, 100, 4 }, { 5, 2, 90, 1 } },    // 1.5 goes to 2
        { { 0, 0, 100, 2 }, { 5, 0, 90, 1 } },    // 0.5 goes to 0
        { { 0, 0, 8, 0 }, { 5, 0, 0, 0 } },       // nothing left to draw
    };
    for (const auto& c : cases)
        EXPECT_EQ (CustomLookAndFeel::getSeparatorLineBounds (c.row), c.line) << c.row.toString();

    auto image = blankImage (100, 20);
    {
        juce::Graphics g (image);
        // The first flag marks the item as a separator, so only the line is drawn, at y = 10
        // across x = 5 to 94.
        lookAndFeel.drawPopupMenuItem (g, { 0, 0, 100, 20 }, true, true, false, false, false, {}, {}, nullptr, nullptr);
    }
    EXPECT_EQ (image.getPixelAt (50, 10).getARGB(), 0xff999999u);
    EXPECT_EQ (image.getPixelAt (50, 9).getAlpha(), 0);
    EXPECT_EQ (image.getPixelAt (50, 11).getAlpha(), 0);
    // x = 2 lies inside the 5-pixel inset, so it stays transparent even on the line's row.
    EXPECT_EQ (image.getPixelAt (2, 10).getAlpha(), 0);
}

TEST_F (CustomLookAndFeelTest, TreeItemsShowTrianglesDownWhenOpenRightWhenClosed)
{
    const juce::Rectangle<float> area (0.0f, 0.0f, 20.0f, 20.0f);
    // The unit triangle fits (2, 5, 16, 10) as a 10 x 10 square in its middle.
    const auto open = CustomLookAndFeel::getTreeviewTriangle (area, true);
    const auto closed = CustomLookAndFeel::getTreeviewTriangle (area, false);
    // Both directions share the same 10 by 10 bounds; only the vertex positions differ.
    EXPECT_EQ (open.getBounds(), juce::Rectangle<float> (5.0f, 5.0f, 10.0f, 10.0f));
    EXPECT_EQ (closed.getBounds(), juce::Rectangle<float> (5.0f, 5.0f, 10.0f, 10.0f));

    EXPECT_TRUE (open.contains (14.0f, 6.0f));    // top right: inside when pointing down
    EXPECT_FALSE (open.contains (6.0f, 14.0f));   // bottom left: outside
    EXPECT_TRUE (closed.contains (6.0f, 14.0f));  // bottom left: inside when pointing right
    EXPECT_FALSE (closed.contains (14.0f, 6.0f)); // top right: outside

    // The mouse and the background colour change nothing.
    for (const bool isOpen : { true, false })
    {
        // The two images differ in background colour (red against blue) and in the mouse-over
        // flag, so identical pixels show that neither affects the drawing.
        auto plain = blankImage (20, 20);
        auto hovered = blankImage (20, 20);
        {
            juce::Graphics g (plain);
            lookAndFeel.drawTreeviewPlusMinusBox (g, area, juce::Colours::red, isOpen, false);
        }
        {
            juce::Graphics g (hovered);
            lookAndFeel.drawTreeviewPlusMinusBox (g, area, juce::Colours::blue, isOpen, true);
        }
        for (int y = 0; y < 20; ++y)
            for (int x = 0; x < 20; ++x)
                ASSERT_EQ (plain.getPixelAt (x, y), hovered.getPixelAt (x, y)) << x << "," << y;
        // (10, 8) lies inside the triangle in both directions, and its colour is the same light
        // grey in both.
        EXPECT_EQ (plain.getPixelAt (10, 8).getARGB(), 0xffccccccu);
    }
}

TEST_F (CustomLookAndFeelTest, ComboBoxMenusUseRowsOf22)
{
    juce::ComboBox box;
    juce::Label label;
    // A default ComboBox and Label are enough here, because the row height is expected to be 22
    // for any box.
    EXPECT_EQ (lookAndFeel.getOptionsForComboBoxPopupMenu (box, label).getStandardItemHeight(), 22);
}

TEST_F (CustomLookAndFeelTest, PropertyRowsGiveTheNameColumnHalfTheWidthUpTo280)
{
    struct Case
    {
        int w, h;
        // The content rectangle starts where the name column ends and is one pixel shorter than
        // the row.
        juce::Rectangle<int> content;
    } cases[] = {
        { 600, 25, { 280, 0, 320, 24 } },
        { 300, 25, { 150, 0, 150, 24 } },
        { 561, 30, { 280, 0, 281, 29 } },
        { 559, 30, { 279, 0, 280, 29 } },
    };
    for (const auto& c : cases)
        EXPECT_EQ (CustomLookAndFeel::getPropertyContentBounds (c.w, c.h), c.content) << c.w;

    juce::Value text;
    juce::TextPropertyComponent row (text, "Name", 100, false);
    row.setSize (600, 25);
    // The override used by real property rows gives the same rectangle as the static helper for a
    // 600 by 25 row.
    EXPECT_EQ (lookAndFeel.getPropertyComponentContentPosition (row), juce::Rectangle<int> (280, 0, 320, 24));
}

namespace
{
/** The contrast ratio of two colours as the accessibility guidelines define it, with the text
    blended over its (opaque) background first. */
double contrastRatio (juce::Colour text, juce::Colour background)
{
    // Relative luminance: each 8-bit channel is linearised, then the three are weighted towards
    // green.
    const auto luminance = [] (juce::Colour c) {
        const auto channel = [] (juce::uint8 v) {
            const double s = v / 255.0;
            return s <= 0.03928 ? s / 12.92 : std::pow ((s + 0.055) / 1.055, 2.4);
        };
        return 0.2126 * channel (c.getRed()) + 0.7152 * channel (c.getGreen()) + 0.0722 * channel (c.getBlue());
    };
    // Blending the text over the background first means translucent text is judged by the colour
    // it actually shows; for this the background must be opaque.
    const auto a = luminance (background.overlaidWith (text)), b = luminance (background);
    // The brighter luminance is always on top, so the ratio is at least 1 whatever order the
    // colours come in.
    return (juce::jmax (a, b) + 0.05) / (juce::jmin (a, b) + 0.05);
}
} // namespace

// Used on Linux when no desktop chooser is installed: the dialog sits on the alert background.
TEST_F (CustomLookAndFeelTest, EveryTextOfTheFrameworksFileChooserReadsOnItsBackground)
{
    using Browser = juce::FileBrowserComponent;
    using Rows = juce::DirectoryContentsDisplayComponent;
    // All colours are looked up in the look-and-feel itself, so the check covers the ids it sets
    // as well as those it leaves at their defaults.
    const auto colour = [&] (int id) { return lookAndFeel.findColour (id); };
    const auto dialog = colour (juce::AlertWindow::backgroundColourId);
    const struct
    {
        const char* text;
        juce::Colour foreground, background;
    } cases[] = {
        { "title and instructions", colour (juce::FileChooserDialogBox::titleTextColourId), dialog },
        { "\"file:\" label", colour (juce::Label::textColourId), dialog },
        { "folder box", colour (Browser::currentPathBoxTextColourId), colour (Browser::currentPathBoxBackgroundColourId) },
        { "folder box arrow", colour (Browser::currentPathBoxArrowColourId), colour (Browser::currentPathBoxBackgroundColourId) },
        { "file name box", colour (Browser::filenameBoxTextColourId), colour (Browser::filenameBoxBackgroundColourId) },
        { "file and folder names", colour (Rows::textColourId), colour (juce::ListBox::backgroundColourId) },
        { "folder tree of a folder chooser", colour (Rows::textColourId), dialog }, // the tree has no background
        { "chosen row", colour (Rows::highlightedTextColourId), colour (Rows::highlightColourId) },
        { "size and date", juce::Colour (CustomLookAndFeel::fileDetailTextColour), colour (juce::ListBox::backgroundColourId) },
        { "buttons", colour (juce::TextButton::textColourOffId), colour (juce::TextButton::buttonColourId) },
        { "recent folders menu", colour (juce::PopupMenu::textColourId), colour (juce::PopupMenu::backgroundColourId) },
    };
    for (const auto& c : cases)
    {
        // An opaque background is checked first, because contrastRatio only blends the text and
        // takes the background as it stands.
        EXPECT_TRUE (c.background.isOpaque()) << c.text;
        EXPECT_GE (contrastRatio (c.foreground, c.background), 4.5) << c.text;
    }
}

// What a name typed into a chooser asks of the folders on its way: a name ending in "/" or a
// backslash is a folder's, a path with "/" holds a file's folders; the first one missing is
// named, none for a plain name or a way whose folders are all there.
TEST_F (CustomLookAndFeelTest, ATypedNameNamesTheFirstFolderOnItsWayThatIsMissing)
{
    const zelk::test::TemporaryFolder folder;
    const juce::File root (folder.path().string());
    // "there" is a real folder and "file" a plain file, so the cases can tell a present folder
    // from a missing one and from a file standing where a folder is expected.
    ASSERT_TRUE (root.getChildFile ("there").createDirectory());
    ASSERT_TRUE (root.getChildFile ("file").replaceWithText ("x"));
    const struct
    {
        const char* typed;
        // An empty string stands for no missing folder, which is turned into a default File below
        // for the comparison.
        const char* missing; // relative to the root; "" for none
    } cases[] = {
        { "plain", "" },
        { "plain.qelsession", "" },
        { "there/", "" },
        { "there\\", "" },
        { "there/name", "" },
        { "sub3/", "sub3" },
        { "sub3\\", "sub3" },
        { "nosuch/x", "nosuch" },
        { "nosuch/deeper/x", "nosuch" },
        { "there/nosuch/", "there/nosuch" },
        { "file/x", "file" },
    };
    for (const auto& c : cases)
    {
        const auto expected = *c.missing != 0 ? root.getChildFile (c.missing) : juce::File();
        EXPECT_EQ (CustomLookAndFeel::findMissingFolder (root, c.typed), expected) << c.typed;
    }
    const auto absolute = root.getChildFile ("gone").getFullPathName() + "/";
    // An absolute path ignores the root it is given: searching from "there" still names root/gone.
    EXPECT_EQ (CustomLookAndFeel::findMissingFolder (root.getChildFile ("there"), absolute), root.getChildFile ("gone"));
    EXPECT_EQ (CustomLookAndFeel::noSuchFolderMessage (root.getChildFile ("gone")), "There is no folder called: " + root.getChildFile ("gone").getFullPathName());
}

// A progress bar's percentage reads wherever the fill stands: drawn with and without its text,
// the pixels that differ are the text's, and the strongest of them stands out from the fill
// under it, and from the empty part of the bar, at 4.5:1 or more (also at 50 %, where the text
// straddles the fill's edge).
TEST_F (CustomLookAndFeelTest, AProgressBarsPercentageReadsOnTheFillAndBesideIt)
{
    double value = 0.0;
    // The bar only needs a size for drawProgressBar; the progress to draw is passed straight to
    // each call, so value is never changed.
    juce::ProgressBar bar (value);
    bar.setLookAndFeel (&lookAndFeel);
    constexpr int w = 300, h = 24;
    bar.setSize (w, h);
    const auto draw = [&] (double progress, const juce::String& text) {
        // An RGB image has no alpha, and the dark fill stands for the opaque background that
        // contrastRatio expects.
        auto image = juce::Image (juce::Image::RGB, w, h, true);
        juce::Graphics g (image);
        g.fillAll (juce::Colour (0xff111111));
        lookAndFeel.drawProgressBar (g, bar, w, h, progress, text);
        return image;
    };
    // Perceived brightness is used only to choose the strongest text pixel; contrastRatio then
    // judges that pixel.
    const auto luminance = [] (juce::Colour c) { return c.getPerceivedBrightness(); };

    for (const double progress : { 0.0, 0.25, 0.5, 0.75, 1.0 })
    {
        // The percentages are 0%, 25%, 50%, 75% and 100%, one per progress value.
        const auto text = juce::String (juce::roundToInt (progress * 100)) + "%";
        SCOPED_TRACE (text);
        const auto plain = draw (progress, {}), withText = draw (progress, text);
        // fillEnd is the column where the fill stops, e.g. 0.25 of 300 gives 75.
        const int fillEnd = juce::roundToInt (w * progress);
        // The strongest text pixel over the fill and over the empty part, and what is under each.
        std::optional<std::pair<juce::Colour, juce::Colour>> strongest[2];
        for (int y = 0; y < h; ++y)
            for (int x = h / 2; x < w - h / 2; ++x) // the rounded ends are no place for text
            {
                const auto under = plain.getPixelAt (x, y), pixel = withText.getPixelAt (x, y);
                // Unchanged pixels are not text, and columns within 1 of the fill's edge are
                // skipped so that the colour under a text pixel is the fill or the empty part, not
                // the blend between them.
                if (pixel == under || std::abs (x - fillEnd) <= 1)
                    continue;
                // At 0 % every column is at or past fillEnd, so only the empty part is checked; at
                // 100 % fillEnd is 300, so only the fill is checked.
                auto& best = strongest[x < fillEnd ? 0 : 1];
                if (! best || std::abs (luminance (pixel) - luminance (under)) > std::abs (luminance (best->first) - luminance (best->second)))
                    best = std::make_pair (pixel, under);
            }
        ASSERT_TRUE (strongest[0] || strongest[1]) << "no text drawn";
        for (int part = 0; part < 2; ++part)
        {
            if (strongest[part])
            {
                EXPECT_GE (contrastRatio (strongest[part]->first, strongest[part]->second), 4.5)
                    << (part == 0 ? "over the fill" : "beside it") << ": " << strongest[part]->first.toDisplayString (false) << " on "
                    << strongest[part]->second.toDisplayString (false);
            }
        }
    }
    // The bar is put back on the default look-and-feel before it is destroyed at the end of the
    // test.
    bar.setLookAndFeel (nullptr);
}
