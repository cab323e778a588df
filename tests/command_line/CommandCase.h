#pragma once

#include "FakeInterface.h"

#include <functional>
#include <gtest/gtest.h>

/** One row of a command table: a unit set-up, the arguments (command word first), the
    lines printed and the setting calls made. */
struct CommandCase
{
    std::function<void (FakeInterface&)> setup;
    juce::StringArray args;
    std::vector<std::string> lines;
    std::vector<std::string> calls;
};

template <typename VerbType>
void runCommandCases (const std::vector<CommandCase>& cases)
{
    for (auto& c : cases)
    {
        auto& fake = FakeInterface::reset();
        if (c.setup)
            c.setup (fake);

        const auto lines = runVerb<VerbType> (c.args);
        EXPECT_EQ (lines, c.lines) << c.args.joinIntoString (" ");
        EXPECT_EQ (FakeInterface::get().calls, c.calls) << c.args.joinIntoString (" ");
    }
}

inline std::function<void (FakeInterface&)> modules (int centre, int outer)
{
    return [=] (FakeInterface& f) { f.moduleTypes[0] = centre; f.moduleTypes[1] = outer; };
}
