// The hold of interrupts while a step runs, in a child process of its own (the handlers it
// installs stay for the rest of a run).
#include "InterruptDeferral.h"

#include <gtest/gtest.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

TEST (InterruptDeferralTest, AnInterruptDuringAStepWithinAStepWaitsForTheOuterOneToEnd)
{
    EXPECT_EXIT (
        {
            InterruptDeferral::install();
            {
                const InterruptDeferral::Scope sequence;
                {
                    const InterruptDeferral::Scope write;
                    std::raise (SIGTERM);
                }
                std::fputs ("second write\n", stderr);
            }
            std::fputs ("after the sequence\n", stderr);
            std::_Exit (0);
        },
        ::testing::KilledBySignal (SIGTERM), "second write");

    // Outside every step the interrupt ends the program at once, as it would without the hold.
    EXPECT_EXIT (
        {
            InterruptDeferral::install();
            std::raise (SIGINT);
            std::fputs ("went on\n", stderr);
            std::_Exit (0);
        },
        ::testing::KilledBySignal (SIGINT), "");
}
