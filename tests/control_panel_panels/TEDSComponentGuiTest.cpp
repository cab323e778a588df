// The TEDS viewer on the simulated units' microphones and on blank memory: its rows and their
// layout, the copy buttons' and the menu's clipboard text, and the inverse-values setting.
#include "CustomLookAndFeel.h"
#include "Identifiers.h"
#include "TEDSComponent.h"
#include "TEDSFieldText.h"
#include "TEDSIdentifiers.h"

#include "GuiTestSupport.h"
#include "MessageLoopSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>

namespace
{
const TEDSIdentifiers& tedsIds = TEDSIdentifiers::get();

// The "teds" bytes of the inputs of a scenario file, in slot and input order (inputs without any
// skipped); none, with a failure that says why, when the file cannot be found.
std::vector<juce::MemoryBlock> scenarioTEDS (const char* scenario)
{
    // The list stays empty on every failure path. The callers' ASSERT_EQ on its size then stops
    // the test after the non-fatal ADD_FAILURE has said why.
    std::vector<juce::MemoryBlock> images;
    const auto source = zelk::test::sourceFolder();
    if (source.empty())
    {
        ADD_FAILURE() << "scenario " << scenario << ": " << zelk::test::sourceFolderMissing();
        return images;
    }

    const auto file = juce::File ((source / "simulated_driver/scenarios" / scenario).string());
    if (! file.existsAsFile())
    {
        ADD_FAILURE() << "no scenario file " << file.getFullPathName();
        return images;
    }

    // If "slots" or an "inputs" entry is not an array, it adds nothing. Inputs whose "teds" text
    // is empty or missing are skipped, so an index into the result counts only inputs that carry
    // TEDS.
    const auto root = juce::JSON::parse (file.loadFileAsString());
    if (const auto* slots = root["slots"].getArray())
        for (const auto& slot : *slots)
            if (const auto* inputs = slot["inputs"].getArray())
                for (const auto& input : *inputs)
                    if (input["teds"].toString().isNotEmpty())
                    {
                        juce::MemoryBlock bytes;
                        // The scenario stores the TEDS image as hex text, which is turned back
                        // into raw bytes here.
                        bytes.loadFromHexString (input["teds"].toString());
                        images.push_back (bytes);
                    }
    return images;
}

// The blank image is 128 bytes all set to 0xFF. The last test expects decoding this to fail and
// leave the TEDS tree with no children.
juce::MemoryBlock blankMemory()
{
    juce::MemoryBlock bytes (128);
    bytes.fillWith (0xFF);
    return bytes;
}

// Every row below the root in the order they are laid out, depth first.
void collectRows (TEDSTreeItem& parent, std::vector<TEDSTreeItem*>& rows)
{
    // This is a pre-order walk: each row is pushed before its own children, which matches the
    // top-to-bottom order in which rows are placed.
    for (auto* row : parent.getChildren())
    {
        rows.push_back (row);
        collectRows (*row, rows);
    }
}

// Every descendant is counted but the root is not. For example, a root with two children, each
// with one child, gives 4. That matches the row count because the root itself is never a row.
int countNodes (const juce::ValueTree& tree)
{
    int n = 0;
    for (const auto& child : tree)
        n += 1 + countNodes (child);
    return n;
}

class TEDSComponentTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ZELK_SKIP_WITHOUT_DISPLAY();
        zelk::test::treatAsStandaloneApplication();
        // The GUI initialiser is created before any component. TearDown destroys it last, after
        // the look-and-feel is unregistered and freed.
        framework = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        lookAndFeel = std::make_unique<CustomLookAndFeel>();
        // All components made in a test pick up this default. TearDown clears it before resetting
        // the pointer, so the default never refers to a destroyed object.
        juce::LookAndFeel::setDefaultLookAndFeel (lookAndFeel.get());
        // Each test starts with inverse values switched on. The inverse test relies on this first
        // state and then changes it.
        settings.setProperty (Identifiers::get().ShowInverseUnits, true, nullptr);
    }

    void TearDown() override
    {
        juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
        lookAndFeel.reset();
        framework.reset();
    }

    std::vector<TEDSTreeItem*> rowsOf (TEDSComponent& viewer)
    {
        std::vector<TEDSTreeItem*> rows;
        // The viewport's root is only the starting point. Only its descendants become rows.
        collectRows (viewer.getTreeComponent().getViewport().getRoot(), rows);
        return rows;
    }

    static juce::File picturesFolder()
    {
        // The environment variable, when set, overrides the pictures folder under the build
        // folder.
        if (const char* dir = std::getenv ("ZELK_PICTURES_DIR"))
            return juce::File (dir);
        return juce::File ((zelk::test::buildFolder() / "pictures").string());
    }

    static void savePicture (juce::Component& c, const juce::String& name)
    {
        const auto file = picturesFolder().getChildFile (name);
        file.getParentDirectory().createDirectory();
        // JUCE's FileOutputStream appends to an existing file. Deleting the old picture first
        // keeps each PNG a single fresh image.
        file.deleteFile();
        juce::FileOutputStream out (file);
        // On the window's background, as the panel is seen in its tab.
        juce::Image picture (juce::Image::ARGB, c.getWidth(), c.getHeight(), true);
        juce::Graphics g (picture);
        // The snapshot alone may be transparent where the viewer paints nothing. The background
        // fill keeps those areas from saving as see-through.
        g.fillAll (c.getLookAndFeel().findColour (juce::ResizableWindow::backgroundColourId));
        g.drawImageAt (c.createComponentSnapshot (c.getLocalBounds()), 0, 0);
        juce::PNGImageFormat().writeImageToStream (picture, out);
    }

    // The settings tree is shared by every viewer made within one test. A new fixture, and so a
    // fresh tree, is made for each test.
    juce::ValueTree settings { Identifiers::get().Settings };
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> framework;
    std::unique_ptr<CustomLookAndFeel> lookAndFeel;
};
} // namespace

TEST_F (TEDSComponentTest, DefaultMicrophoneShowsEveryNodeAsAnIndentedRowWithColumnsPerSiblingGroup)
{
    const auto images = scenarioTEDS ("default.json");
    ASSERT_EQ (images.size(), 1u);
    TEDSComponent viewer (images[0], settings);
    viewer.setName ("Input 1");
    ASSERT_TRUE (viewer.getDecodeResult().wasOk());
    EXPECT_EQ (viewer.getBounds(), juce::Rectangle<int> (0, 0, 425, 500));
    EXPECT_TRUE (viewer.getTreeComponent().isVisible());
    // The tree sits 2 px in from each side and starts 50 px down, below the title band. The toggle
    // is centred under it: (425 − 150) / 2 = 137.5 gives x = 137.
    EXPECT_EQ (viewer.getTreeComponent().getBounds(), juce::Rectangle<int> (2, 50, 421, 410));
    EXPECT_EQ (viewer.getInverseToggle().getBounds(), juce::Rectangle<int> (137, 465, 150, 30));

    const auto rows = rowsOf (viewer);
    // There must be exactly one row per node below the TEDS root.
    ASSERT_EQ ((int) rows.size(), countNodes (viewer.getTEDS()));
    auto& viewport = viewer.getTreeComponent().getViewport();
    // Row width is the viewport width minus the space kept for the scrollbar.
    const int w = viewport.getWidth() - viewport.getScrollBarThickness();

    const auto font = TreeViewportContent::getMeasuringFont();
    // Rows start 8 px down and are 20 px tall. For example, the third row (i = 2) is expected at y
    // = 48.
    int y = 8;
    for (size_t i = 0; i < rows.size(); ++i)
    {
        auto* row = rows[i];
        const auto& node = row->getNode();
        SCOPED_TRACE (row->getLabelText());

        int depth = 0;
        // Depth counts ancestors strictly below the TEDS root. A top-level field has depth 0 and
        // sits at x = 0 with width w. A node inside "Transducers" has depth 1, so it sits at x =
        // 20 with width w − 20.
        for (auto p = node.getParent(); p.isValid() && p != viewer.getTEDS(); p = p.getParent())
            ++depth;
        EXPECT_EQ (row->getBounds(), juce::Rectangle<int> (20 * depth, y, w - 20 * depth, 20));
        EXPECT_EQ (row->getRowIndex(), (int) i);
        EXPECT_EQ (row->getParentComponent(), &viewport.getContent());
        y += 20;

        int widest = 0;
        // The description column is as wide as the widest description among the node's siblings,
        // rounded up. All readouts in a sibling group therefore line up.
        for (const auto& sibling : node.getParent())
            widest = juce::jmax (widest, (int) std::ceil (font.getStringWidthFloat (sibling[tedsIds.Description].toString())));
        EXPECT_EQ (row->getDescriptionWidth(), widest);

        if (node.hasType (tedsIds.FieldValue))
        {
            ASSERT_NE (row->getReadout(), nullptr);
            EXPECT_EQ (row->getLabelText(), TEDSFieldText::description (node));
            EXPECT_EQ (row->getReadout()->getX(), widest + 10);
            // The copy button is 18×18, placed 1 px down in the 20-px row and 3 px to the right of
            // the readout.
            EXPECT_EQ (row->getCopyButton()->getBounds(),
                       juce::Rectangle<int> (row->getReadout()->getRight() + 3, 1, 18, 18));
            EXPECT_LE (row->getCopyButton()->getRight(), row->getWidth());
        }
        else
        {
            EXPECT_EQ (row->getReadout(), nullptr);
            EXPECT_EQ (row->getCopyButton(), nullptr);
        }
    }
    // The content is at least as tall as the viewport. When the rows need more, it is 8 px plus 20
    // px per row.
    EXPECT_EQ (viewport.getContent().getHeight(), juce::jmax (y, viewport.getHeight()));

    // The first rows are the basic fields, then "Transducers" with the microphone inside.
    EXPECT_EQ (rows[0]->getNode().getType(), tedsIds.FieldValue);
    // The row right after "Transducers" is the microphone, at depth 1. The row after that is its
    // first field, at depth 2.
    auto transducers = std::find_if (rows.begin(), rows.end(), [] (auto* r) { return r->getNode().hasType (tedsIds.Transducers); });
    ASSERT_NE (transducers, rows.end());
    EXPECT_EQ ((*transducers)->getLabelText(), "Transducers");
    EXPECT_EQ ((*(transducers + 1))->getLabelText(), "Microphone with built-in preamplifier");
    EXPECT_EQ ((*(transducers + 1))->getX(), 20);
    EXPECT_EQ ((*(transducers + 2))->getX(), 40);

    // The viewer is made visible before its snapshot is taken for the picture.
    viewer.setVisible (true);
    savePicture (viewer, "teds-viewer-default.png");
}

// Every description and every value with its unit shows whole, in both of its forms, on every
// microphone of the simulated units: the viewer widens to its rows (the second microphone of
// "two-teds-mics" had "Low sensi..." and "250.016 ..." cut), and the values carry the digits of
// their resolution ("250 Hz", not "249.847 Hz"), the calibration period its unit.
TEST_F (TEDSComponentTest, EveryDescriptionAndValueShowsWholeWithItsUnit)
{
    auto images = scenarioTEDS ("default.json");
    for (auto& image : scenarioTEDS ("two-teds-mics.json"))
        images.push_back (image);
    // The default scenario gives one microphone and "two-teds-mics" gives two.
    ASSERT_EQ (images.size(), 3u);

    const auto font = TreeViewportContent::getMeasuringFont();
    int widestViewer = 0;
    for (size_t i = 0; i < images.size(); ++i)
    {
        SCOPED_TRACE ("microphone " + std::to_string (i));
        TEDSComponent viewer (images[i], settings);
        ASSERT_TRUE (viewer.getDecodeResult().wasOk());
        widestViewer = juce::jmax (widestViewer, viewer.getWidth());
        int values = 0;
        for (auto* row : rowsOf (viewer))
        {
            auto* readout = row->getReadout();
            if (readout == nullptr)
                continue;
            ++values;
            SCOPED_TRACE (row->getLabelText().toStdString());
            const auto& node = row->getNode();
            const auto plain = TEDSFieldText::value (node);
            const auto inverse = TEDSFieldText::inverseValue (node);
            for (const auto& text : { plain, inverse })
                EXPECT_GE (readout->getWidth() - 6.0f, TEDSTreeItem::Readout::getFont().getStringWidthFloat (text)) << text;
            // The row's description must fit in the column left before the readout's 10-px gap.
            EXPECT_GE (readout->getX() - 10.0f, font.getStringWidthFloat (row->getLabelText())) << "the description is cut";
            EXPECT_LE (row->getCopyButton()->getRight(), row->getWidth());
            // Rows must not run past the visible width of the viewport.
            EXPECT_LE (row->getRight(), viewer.getTreeComponent().getViewport().getViewWidth());

            EXPECT_FALSE (plain.contains ("249.847") || plain.contains ("22.0733") || plain.contains ("0.0453037")) << plain;
            EXPECT_FALSE (row->getLabelText().contains (" - ")) << "untidy hyphen";
            if (node[tedsIds.Description].toString() == "Calibration period")
            {
                EXPECT_TRUE (plain.endsWith (" days")) << plain;
            }
        }
        EXPECT_GT (values, 10);
        viewer.setVisible (true);
        savePicture (viewer, "teds-viewer-" + juce::String ((int) i) + ".png");
    }
    // At least one viewer must have widened beyond the default width to fit its rows.
    EXPECT_GT (widestViewer, TEDSComponent::defaultWidth) << "the second microphone's rows need more than the default width";
}

TEST_F (TEDSComponentTest, CopyButtonsAndTheMenuPutTheBareValueOnTheClipboard)
{
    const auto images = scenarioTEDS ("two-teds-mics.json");
    ASSERT_EQ (images.size(), 2u);

    for (const auto& image : images)
    {
        TEDSComponent viewer (image, settings);
        ASSERT_TRUE (viewer.getDecodeResult().wasOk());
        int copied = 0;
        for (auto* row : rowsOf (viewer))
        {
            const auto& node = row->getNode();
            if (auto* button = row->getCopyButton())
            {
                // The "before" sentinel lets the pump stop as soon as the clipboard changes. If
                // the click never copies, the check below reports "before".
                juce::SystemClipboard::copyTextToClipboard ("before");
                button->triggerClick(); // a click is delivered through the message loop
                zelk::test::pumpUntil ([] { return juce::SystemClipboard::getTextFromClipboard() != "before"; });
                EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), node[tedsIds.FriendlyValue].toString())
                    << row->getLabelText();
                ++copied;
            }

            // The menu's "Copy" (item 1) copies the same; dismissing it (0) copies nothing.
            juce::SystemClipboard::copyTextToClipboard ("before");
            // This runs for every row, including group rows without a copy button. Such rows have
            // no FriendlyValue, so even item 1 must leave "before" in place.
            row->copyMenuItemChosen (0);
            EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), "before");
            row->copyMenuItemChosen (1);
            const auto expected = node.hasProperty (tedsIds.FriendlyValue) ? node[tedsIds.FriendlyValue].toString() : "before";
            EXPECT_EQ (juce::SystemClipboard::getTextFromClipboard(), expected) << row->getLabelText();
        }
        EXPECT_GT (copied, 10);
        // Long values are narrowed so that every copy button stays inside its row.
        viewer.setBounds (0, 0, 425, 500);
        for (auto* row : rowsOf (viewer))
        {
            if (auto* button = row->getCopyButton())
            {
                EXPECT_LE (button->getRight(), row->getWidth()) << row->getLabelText();
            }
        }
    }

    // The menu's single item has ID 1, the value copyMenuItemChosen treats as "Copy".
    const auto menu = TEDSTreeItem::createCopyMenu();
    ASSERT_EQ (menu.getNumItems(), 1);
    juce::PopupMenu::MenuItemIterator it (menu);
    ASSERT_TRUE (it.next());
    EXPECT_EQ (it.getItem().text, "Copy");
    EXPECT_EQ (it.getItem().itemID, 1);
    EXPECT_TRUE (it.getItem().isEnabled);
}

TEST_F (TEDSComponentTest, InverseValuesFollowTheSettingAndOnlyWhereAFieldHasThem)
{
    const auto images = scenarioTEDS ("two-teds-mics.json");
    ASSERT_EQ (images.size(), 2u);
    const auto& id = Identifiers::get().ShowInverseUnits;

    {
        TEDSComponent viewer (images[0], settings);
        EXPECT_TRUE (viewer.getInverseToggle().getToggleState());
        int inverseRows = 0, plainRows = 0;
        for (auto* row : rowsOf (viewer))
        {
            auto* readout = row->getReadout();
            if (readout == nullptr)
                continue;
            const auto& node = row->getNode();
            const auto plain = TEDSFieldText::value (node);
            const auto inverse = TEDSFieldText::inverseValue (node);
            // Rows are split by whether the field has an inverse form. Both kinds must occur for
            // the test to cover both branches.
            const bool hasInverse = node.hasProperty (tedsIds.InverseFriendlyValue);
            (hasInverse ? inverseRows : plainRows)++;

            // The readout is checked right after each change without pumping messages, so it must
            // follow the setting at once.
            settings.setProperty (id, true, nullptr);
            EXPECT_EQ (readout->getDisplayedText(), hasInverse ? inverse : plain);
            settings.setProperty (id, false, nullptr);
            EXPECT_EQ (readout->getDisplayedText(), plain);
        }
        EXPECT_GT (inverseRows, 0);
        EXPECT_GT (plainRows, 0);

        // The toggle writes the setting through.
        settings.setProperty (id, true, nullptr);
        viewer.getInverseToggle().triggerClick();
        juce::MessageManager::getInstance()->runDispatchLoopUntil (20);
        EXPECT_FALSE ((bool) settings[id]);
    }

    // The next viewer starts with the toggle off.
    TEDSComponent next (images[1], settings);
    EXPECT_FALSE (next.getInverseToggle().getToggleState());
    next.setName ("Input 2");
    next.setVisible (true);
    savePicture (next, "teds-viewer-second-mic.png");
}

TEST_F (TEDSComponentTest, BlankMemoryShowsNotFoundWithTitleAndToggle)
{
    TEDSComponent viewer (blankMemory(), settings);
    viewer.setName ("Input 3");
    // A failed decode hides the tree but still shows the toggle, and leaves the TEDS tree empty.
    EXPECT_TRUE (viewer.getDecodeResult().failed());
    EXPECT_FALSE (viewer.getTreeComponent().isVisible());
    EXPECT_TRUE (viewer.getInverseToggle().isVisible());
    EXPECT_EQ (viewer.getTEDS().getNumChildren(), 0);

    // White text in the middle, the title's colour at the top, nothing but background elsewhere.
    viewer.setVisible (true);
    const auto image = viewer.createComponentSnapshot (viewer.getLocalBounds());
    // Pixels are compared for exact colour, so only fully drawn text and title pixels count.
    auto countPixels = [&image] (juce::Rectangle<int> area, juce::Colour colour) {
        int n = 0;
        for (int y = area.getY(); y < area.getBottom(); ++y)
            for (int x = area.getX(); x < area.getRight(); ++x)
                n += image.getPixelAt (x, y) == colour ? 1 : 0;
        return n;
    };
    // This area is the middle of the 425×500 viewer, where the "not found" text is drawn.
    EXPECT_GT (countPixels ({ 100, 235, 225, 30 }, juce::Colours::white), 20);
    // This is the 50-px band at the top where the title is drawn.
    EXPECT_GT (countPixels ({ 0, 0, 425, 50 }, juce::Colour (0xffffb480)), 20);
    savePicture (viewer, "teds-viewer-blank.png");
}

TEST_F (TEDSComponentTest, PlainArrowHomeAndEndKeysAreSwallowedOthersPassOn)
{
    const auto images = scenarioTEDS ("default.json");
    ASSERT_EQ (images.size(), 1u);
    TEDSComponent viewer (images[0], settings);
    auto& content = viewer.getTreeComponent().getViewport().getContent();
    using K = juce::KeyPress;
    // Each navigation key is handled only with no modifier. The same key with Shift, Ctrl or Alt
    // is passed on.
    for (int code : { K::upKey, K::downKey, K::homeKey, K::endKey, K::leftKey, K::rightKey })
    {
        EXPECT_TRUE (content.keyPressed (K (code)));
        EXPECT_FALSE (content.keyPressed (K (code, juce::ModifierKeys::shiftModifier, 0)));
        EXPECT_FALSE (content.keyPressed (K (code, juce::ModifierKeys::ctrlModifier, 0)));
        EXPECT_FALSE (content.keyPressed (K (code, juce::ModifierKeys::altModifier, 0)));
    }
    // Keys outside the set, such as Page Down or Ctrl+C, are not handled here.
    EXPECT_FALSE (content.keyPressed (K (K::pageDownKey)));
    EXPECT_FALSE (content.keyPressed (K ('c', juce::ModifierKeys::ctrlModifier, 'c')));
}
