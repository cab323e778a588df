/*
 * Checks FastProgressBar's percent text, and how a bar built on a ValueTree follows that tree's
 * own "Running" and "Progress" properties.
 */
#include "FastProgressBar.h"

#include <gtest/gtest.h>

TEST (FastProgressBarTest, PercentIsRoundedToTheNearestWithTiesToEven)
{
    const struct
    {
        double progress;
        const char* text;
    } cases[] = {
        { 0.0, "0%" },
        { 0.125, "12%" },
        { 0.135, "14%" },
        { 12.0 / 13.0, "92%" },
        { 0.375, "38%" },
        { 0.625, "62%" },
        { 1.0, "100%" },
    };
    for (const auto& c : cases)
        EXPECT_EQ (FastProgressBar::percentText (c.progress), c.text) << c.progress;
}

TEST (FastProgressBarTest, FollowsRunningAndProgressOfItsTreeAndClampsAtFull)
{
    juce::ScopedJuceInitialiser_GUI juce;
    juce::ValueTree slot ("Module");
    FastProgressBar bar (slot);
    EXPECT_FALSE (bar.isVisible()); // a tree without "Running" leaves it hidden

    slot.setProperty ("Progress", 0.4, nullptr);
    slot.setProperty ("Running", true, nullptr);
    EXPECT_TRUE (bar.isVisible());
    EXPECT_DOUBLE_EQ (bar.getProgress(), 0.4);

    // A progress past full reads back as 1.0 and so shows as 100%.
    slot.setProperty ("Progress", 1.7, nullptr);
    EXPECT_DOUBLE_EQ (bar.getProgress(), 1.0);
    EXPECT_EQ (FastProgressBar::percentText (bar.getProgress()), "100%");

    // A child's properties are not the bar's.
    juce::ValueTree child ("Child");
    slot.appendChild (child, nullptr);
    child.setProperty ("Running", false, nullptr);
    EXPECT_TRUE (bar.isVisible());

    // Only the tree's own "Running" hides the bar again.
    slot.setProperty ("Running", false, nullptr);
    EXPECT_FALSE (bar.isVisible());
}
