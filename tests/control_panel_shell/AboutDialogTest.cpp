/*
 * Tests the about dialog that is built from a version string. It checks the fixed 380 by 150 size
 * and where the scaled logo, the link, the Close button and the rights notice sit. It checks the
 * attributed text that names the program, the build date and the given version. It also checks
 * that clicking Close ends the modal state of a DialogWindow holding the dialog. Each test starts
 * the GUI framework itself.
 */
#include "AboutDialog.h"
#include "SVGIcon.h"

#include "MessageLoopSupport.h"

#include <gtest/gtest.h>

TEST (AboutDialog, LaysOutLogoLinkButtonAndNoticeAt380By150)
{
    // The initialiser is declared before the dialog, so it is built first and destroyed last, and
    // the dialog's components never exist without the framework.
    juce::ScopedJuceInitialiser_GUI framework;
    AboutDialog dialog ("4.3");
    EXPECT_EQ (dialog.getWidth(), 380);
    EXPECT_EQ (dialog.getHeight(), 150);

    // The logo is drawn at 0.7 of its drawable's own size, with its right edge 20 in from the 380
    // width and its top 20 down.
    const auto logoSize = createLogoDrawable()->getDrawableBounds();
    const auto logo = dialog.getLogoBounds();
    EXPECT_FLOAT_EQ (logo.getWidth(), logoSize.getWidth() * 0.7f);
    EXPECT_FLOAT_EQ (logo.getHeight(), logoSize.getHeight() * 0.7f);
    EXPECT_FLOAT_EQ (logo.getRight(), 360.0f);
    EXPECT_FLOAT_EQ (logo.getY(), 20.0f);

    // The children: "Close" centred 40 above the bottom; the link under the logo.
    ASSERT_EQ (dialog.getNumChildComponents(), 2);
    // The children come in a fixed order, Close button first and link second; a wrong type makes
    // dynamic_cast return null, and the ASSERTs then stop the test before any dereference.
    auto* close = dynamic_cast<juce::TextButton*> (dialog.getChildComponent (0));
    auto* link = dynamic_cast<juce::HyperlinkButton*> (dialog.getChildComponent (1));
    ASSERT_NE (close, nullptr);
    ASSERT_NE (link, nullptr);
    EXPECT_EQ (close->getButtonText(), "Close");
    // Centred horizontally, (380 - 60) / 2 = 160, and 40 above the bottom, 150 - 40 = 110.
    EXPECT_EQ (close->getBounds(), juce::Rectangle<int> (160, 110, 60, 30));
    // The link box is a float rectangle 10 below the logo, as wide as the logo, rounded out to
    // whole pixels.
    EXPECT_EQ (link->getBounds(), juce::Rectangle<float> (logo.getX(), logo.getBottom() + 10.0f, logo.getWidth(), 20.0f).getSmallestIntegerContainer());
    EXPECT_EQ (link->getURL().toString (false), AboutDialog::makerWebSite);
    EXPECT_FALSE (link->getBounds().intersects (close->getBounds()));

    // The notice: the bottom 50 pixels, left of the button, so the button never covers it.
    EXPECT_EQ (AboutDialog::computeNoticeBounds (380, 150), juce::Rectangle<int> (20, 100, 130, 50));
    EXPECT_FALSE (AboutDialog::computeNoticeBounds (380, 150).intersects (close->getBounds()));
    // When the height is only 30, the notice starts at the top and takes all 30 pixels, so its y
    // never goes negative.
    EXPECT_EQ (AboutDialog::computeNoticeBounds (380, 30), juce::Rectangle<int> (20, 0, 130, 30));
    // Odd widths round down: (101 - 60) / 2 gives 20, and 80 - 40 = 40.
    EXPECT_EQ (AboutDialog::computeCloseButtonBounds (101, 80), juce::Rectangle<int> (20, 40, 60, 30));
}

TEST (AboutDialog, TextNamesProgramBuildAndVersionAsGiven)
{
    juce::ScopedJuceInitialiser_GUI framework;
    const auto text = AboutDialog::createText ("4.3 beta", juce::Font (14.0f), juce::Colours::white);
    ASSERT_EQ (text.getNumAttributes(), 2); // the two lines in the plain font share one
    // Characters 0 to 23 are the 22-character program name plus its newline, set in bold at height
    // 16.
    EXPECT_EQ (text.getAttribute (0).range, juce::Range<int> (0, 23));
    EXPECT_EQ (text.getAttribute (0).font.getHeight(), 16.0f);
    EXPECT_TRUE (text.getAttribute (0).font.isBold());
    EXPECT_EQ (text.getAttribute (1).font, juce::Font (14.0f));
    const auto built = juce::Time::getCompilationDate().toString (true, true, false, false);
    EXPECT_EQ (text.getText(), "Zelk QEL Control Panel\nBuilt " + built + "\nVersion 4.3 beta");
    EXPECT_TRUE (AboutDialog::createRightsNotice().contains (juce::String (juce::Time::getCompilationDate().getYear())));
    EXPECT_TRUE (AboutDialog::createRightsNotice().contains ("Zelk"));
}

TEST (AboutDialog, CloseEndsTheEnclosingDialogsModalState)
{
    juce::ScopedJuceInitialiser_GUI framework;
    juce::DialogWindow window ("Zelk QEL", juce::Colours::white, true, false);
    // Plain new is used because setContentOwned hands the dialog to the window, which deletes it.
    auto* dialog = new AboutDialog ("4.3");
    window.setContentOwned (dialog, true);
    window.enterModalState (false);
    ASSERT_TRUE (window.isCurrentlyModal());
    dynamic_cast<juce::Button*> (dialog->getChildComponent (0))->triggerClick();
    // triggerClick delivers the click through the message loop, so the loop is pumped until the
    // window leaves its modal state; a false result means that never happened while waiting.
    EXPECT_TRUE (zelk::test::pumpUntil ([&window] { return ! window.isCurrentlyModal(); }));
}
