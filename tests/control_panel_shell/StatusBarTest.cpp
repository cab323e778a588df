/*
 * Tests the status bar: the text for each module slot, how the bar's width is split into parts,
 * and what each part shows. The cases cover a connected unit, no unit, a task running on a slot,
 * and a save that is waiting. The bar is given a description of the unit and a task queue tree. It
 * follows changes to that tree's children and properties as they happen, so the tests change the
 * tree and check the bar straight after.
 */
#include "Identifiers.h"
#include "StatusBar.h"

#include <gtest/gtest.h>

namespace
{
// Builds a queue tree with two Module children, one for each slot of the two-module units used
// below. The child index matches the slot index.
juce::ValueTree makeTaskQueueTree()
{
    const auto& id = Identifiers::get();
    juce::ValueTree tree (id.TaskQueue);
    tree.appendChild (juce::ValueTree (id.Module), nullptr);
    tree.appendChild (juce::ValueTree (id.Module), nullptr);
    return tree;
}

bool isBlank (const juce::Image& image)
{
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
            if (image.getPixelAt (x, y).getAlpha() != 0)
                return false;
    return true;
}

// Runs only the part's own paint(), not its children's, into a cleared ARGB image, so the progress
// bar child never appears in the result. jmax keeps the image at least 1 by 1 for a part not yet
// laid out.
juce::Image paintPart (juce::Component& part)
{
    juce::Image image (juce::Image::ARGB, juce::jmax (1, part.getWidth()), juce::jmax (1, part.getHeight()), true);
    juce::Graphics g (image);
    part.paint (g);
    return image;
}
} // namespace

TEST (StatusBar, ModuleTextAddsModuleUnlessTheNameEndsWithIt)
{
    const std::pair<const char*, const char*> cases[] = {
        { "QEL-A", "QEL-A module" },
        { "QEL-C", "QEL-C module" },
        { "No module", "No module" },
        { "QEL-Av2 module", "QEL-Av2 module" },
        { "QEL-X Module", "QEL-X Module module" }, // compared with case
        { "", " module" },
    };
    // The suffix is appended unless the name already ends with "module", compared with case, so ""
    // becomes " module".
    for (const auto& [kind, text] : cases)
        EXPECT_EQ (StatusBar::moduleText (kind), text) << kind;
}

TEST (StatusBar, ThreePartsOfAThirdTheLastTakingTheRest)
{
    using R = juce::Rectangle<int>;
    const auto parts = [] (std::initializer_list<R> list) { return juce::Array<R> (list); };
    // The width is split into modules + 1 parts of width / (modules + 1), and the last part takes
    // the remainder. With 100 and two modules, 100 / 3 is 33, so the last part is 100 - 66 = 34
    // wide. With no modules, the single part fills the width.
    EXPECT_EQ (StatusBar::computePartBounds (100, 25, 2), parts ({ R (0, 0, 33, 25), R (33, 0, 33, 25), R (66, 0, 34, 25) }));
    EXPECT_EQ (StatusBar::computePartBounds (900, 25, 2), parts ({ R (0, 0, 300, 25), R (300, 0, 300, 25), R (600, 0, 300, 25) }));
    EXPECT_EQ (StatusBar::computePartBounds (100, 25, 0), parts ({ R (0, 0, 100, 25) }));
}

TEST (StatusBar, NamesTheProductAndEachSlotsModule)
{
    juce::ScopedJuceInitialiser_GUI framework;
    StatusBar bar ({ true, "QEL Interface", { "QEL-A", "No module" } }, makeTaskQueueTree());
    bar.setSize (100, 25);

    EXPECT_EQ (bar.getInterfacePart().getText(), "QEL Interface");
    ASSERT_EQ (bar.getNumModuleParts(), 2);
    EXPECT_EQ (bar.getModulePart (0)->getText(), "QEL-A module");
    EXPECT_EQ (bar.getModulePart (1)->getText(), "No module");
    EXPECT_EQ (bar.getModulePart (1)->getBounds(), juce::Rectangle<int> (66, 0, 34, 25));
    // The progress bar's bounds are relative to its part, not to the bar.
    EXPECT_EQ (bar.getModulePart (1)->getProgressBar().getBounds(), juce::Rectangle<int> (10, 4, 14, 17));
    for (int slot = 0; slot < 2; ++slot)
        EXPECT_FALSE (bar.getModulePart (slot)->getProgressBar().isVisible());
}

// A task working on slot 1: its part shows the bar and no name, and the name returns after.
TEST (StatusBar, ARunningTaskReplacesTheSlotsNameByItsProgress)
{
    juce::ScopedJuceInitialiser_GUI framework;
    auto tree = makeTaskQueueTree();
    StatusBar bar ({ true, "QEL Interface", { "QEL-A", "QEL-C" } }, tree);
    bar.setSize (600, 25);
    auto& part = *bar.getModulePart (1);
    // Before any task runs, the part paints its name, so the image has opaque pixels.
    EXPECT_FALSE (isBlank (paintPart (part)));

    // Only the slot 1 child changes, so slot 0 keeps its name and hidden bar.
    tree.getChild (1).setProperty ("Progress", 0.5, nullptr);
    tree.getChild (1).setProperty ("Running", true, nullptr);
    EXPECT_TRUE (part.getProgressBar().isVisible());
    EXPECT_FALSE (bar.getModulePart (0)->getProgressBar().isVisible());
    EXPECT_TRUE (isBlank (paintPart (part)));

    tree.getChild (1).setProperty ("Running", false, nullptr);
    EXPECT_FALSE (part.getProgressBar().isVisible());
    EXPECT_FALSE (isBlank (paintPart (part)));
}

TEST (StatusBar, WithoutAUnitOnlyAnEmptyInterfacePart)
{
    juce::ScopedJuceInitialiser_GUI framework;
    StatusBar bar ({}, makeTaskQueueTree());
    bar.setSize (300, 25);
    EXPECT_EQ (bar.getNumModuleParts(), 0);
    EXPECT_EQ (bar.getInterfacePart().getText(), "");
    // With no unit, only the interface part is made, and it takes the full width.
    EXPECT_EQ (bar.getInterfacePart().getBounds(), juce::Rectangle<int> (0, 0, 300, 25));
}

TEST (StatusBar, AWaitingSaveIsShownInPlaceOfTheProductAndOnABarBuiltMeanwhile)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto& id = Identifiers::get();
    auto tree = makeTaskQueueTree();
    StatusBar bar ({ true, "QEL Interface", { "QEL-A", "QEL-C" } }, tree);
    EXPECT_EQ (bar.getInterfacePart().getNotice(), "");

    tree.setProperty (id.SaveWaiting, "Saving a.qelsession ...", nullptr);
    EXPECT_EQ (bar.getInterfacePart().getNotice(), "Saving a.qelsession ...");
    // A bar built while a save is waiting picks up the notice at construction, not only through
    // later changes to the tree.
    StatusBar rebuilt ({ true, "QEL Interface", { "QEL-A", "QEL-C" } }, tree);
    EXPECT_EQ (rebuilt.getInterfacePart().getNotice(), "Saving a.qelsession ...");

    tree.removeProperty (id.SaveWaiting, nullptr);
    EXPECT_EQ (bar.getInterfacePart().getNotice(), "");
    EXPECT_EQ (rebuilt.getInterfacePart().getNotice(), "");
}
