#include <gtest/gtest.h>
#include <juce_core/juce_core.h>
#include <juce_data_structures/juce_data_structures.h>

// The shared JUCE library links and works in a test program.
TEST (JuceLibrary, BuildsAndRuns)
{
    juce::ValueTree tree ("Root");
    tree.setProperty ("Value", 42, nullptr);
    EXPECT_EQ (int (tree["Value"]), 42);
    EXPECT_EQ (juce::String::toHexString (0xee000001u), "ee000001");
}
