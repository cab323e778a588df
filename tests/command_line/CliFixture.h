#pragma once

#include <juce_core/juce_core.h>
#include <gtest/gtest.h>

#include <chrono>
#include <sys/types.h>

#include "SimControl.h"
#include "TestSupport.h"

/** What one run of zelkqel printed on standard output, and its exit status. */
struct CliRun
{
    std::vector<std::string> lines;
    std::string errorOutput; // standard error
    int status = -1;
    bool timedOut = false; // killed at the fixture's run limit

    /** The lines after the banner (empty line, title, empty line). */
    std::vector<std::string> body() const;
};

/** End-to-end fixture: a fresh simulator state, broadcast folder and working folder
    per test; runs build/bin/zelkqel as a child process against them. */
class CliFixture : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    /** Plugs a scenario: a name of the simulator's own or a cli-*.json of this folder. */
    void plug (const std::string& scenario);

    CliRun run (const juce::StringArray& args, const juce::File& program = {},
                const std::string& shellPrefix = {});

    /** Starts zelkqel with the run's environment, its output discarded; the caller waits for it. */
    pid_t start (const juce::StringArray& args);

    /** Control requests sent to the unit since the journal was last cleared, as
        "unitId selector channel data" (hex), in order. */
    std::vector<std::string> controlSets();

    static juce::File buildFolder();
    static juce::File programFile();
    static juce::File scenarioFolder();

    /** A run still going after this long is killed, so a program that hangs fails the test. */
    std::chrono::milliseconds runLimit { std::chrono::seconds (60) };

    std::vector<std::string> environment() const;

    zelk::test::TemporaryFolder temporaryFolder { "zelkqel-cli" };
    juce::File root, work;
    std::unique_ptr<qelsim::SimControl> sim;
};

/** One row of an end-to-end table: arguments and the expected lines after the banner. */
struct CliCase
{
    juce::StringArray args;
    std::vector<std::string> lines;
};
