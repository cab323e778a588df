/*
 * Checks the shared identifier table: threads that race to fetch it first all receive the same
 * object with the expected entry count, and its members compare equal to identifiers built
 * elsewhere from the same text and keep their exact spelling.
 */
#include "Identifiers.h"

#include <gtest/gtest.h>

#include <juce_data_structures/juce_data_structures.h>

#include <thread>
#include <vector>

TEST (IdentifiersTest, ConcurrentFirstCallsShareOneTableOfAllEntries)
{
    std::vector<const Identifiers*> seen (8, nullptr);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < seen.size(); ++i)
        threads.emplace_back ([&seen, i] { seen[i] = &Identifiers::get(); });
    for (auto& t : threads)
        t.join();

    for (auto* table : seen)
        EXPECT_EQ (table, seen.front());
    EXPECT_EQ (Identifiers::count, 148);
}

TEST (IdentifiersTest, MembersEqualNamesMadeElsewhereAndKeepTheirSpelling)
{
    const auto& ids = Identifiers::get();
    EXPECT_EQ (ids.MicGain, juce::Identifier ("MicGain"));
    EXPECT_EQ (ids.OVER_CURRENT_THRESHOLD_AMPERES.toString(), "OVER_CURRENT_THRESHOLD_AMPERES");
    EXPECT_EQ (ids.ZelkQELSession.toString(), "ZelkQELSession");

    juce::ValueTree input (ids.Input);
    input.setProperty (ids.MicGain, 10, nullptr);
    // Reading through a separately built identifier works because JUCE identifiers with equal text
    // compare equal.
    EXPECT_EQ ((int) input[juce::Identifier ("MicGain")], 10);
}
