#pragma once

// The one fixture of the model's tests: a running JUCE message loop on the test's thread and
// a private settings folder (XDG_CONFIG_HOME), so tests never touch the user's settings.

#include "MessageLoopSupport.h"
#include "TestSupport.h"

#include <gtest/gtest.h>
#include <juce_events/juce_events.h>

#include <cstdlib>
#include <memory>

class ModelTestFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE (settingsHome.isValid());
        ::setenv ("XDG_CONFIG_HOME", settingsHome.string().c_str(), 1);
        initialiser = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
    }

    void TearDown() override
    {
        // Posted calls still queued run (or are dropped) before the loop goes.
        juce::MessageManager::getInstance()->runDispatchLoopUntil (10);
        initialiser.reset();
    }

    template <typename Condition>
    bool pumpUntil (Condition&& condition)
    {
        return zelk::test::pumpUntil (std::forward<Condition> (condition));
    }

    /** Runs the loop a little, for checks that something did not happen. */
    static void pumpBriefly() { juce::MessageManager::getInstance()->runDispatchLoopUntil (50); }

    zelk::test::TemporaryFolder settingsHome { "zelk-cp-model" };

private:
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> initialiser;
};
