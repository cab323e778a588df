#include "InterruptDeferral.h"

#include <atomic>
#include <csignal>
#include <ctime>

namespace
{
constexpr int interrupts[] = { SIGINT, SIGTERM, SIGHUP, SIGQUIT };

// The one state of the program as its handler sees it: no step runs, a step runs (an interrupt
// waits for it), or an interrupt is ending the program.
enum State : int
{
    idle,
    inStep,
    ending
};

std::atomic<int> state { idle };
std::atomic<int> waitingSignal { 0 };
std::atomic<bool> installed { false };
int scopeDepth = 0; // Scopes open on the one thread that uses them

static_assert (std::atomic<int>::is_always_lock_free, "the handler touches these atomics");

/** Ends the program by the signal's own default action, as if no handler had been there. */
void endBy (int signalNumber)
{
    state = ending;
    std::signal (signalNumber, SIG_DFL);
    std::raise (signalNumber);
}

extern "C" void onInterrupt (int signalNumber)
{
    int expected = idle;
    if (state.compare_exchange_strong (expected, ending))
    {
        endBy (signalNumber);
        return;
    }

    if (expected == inStep)
        waitingSignal = signalNumber;
}
} // namespace

void InterruptDeferral::install()
{
    if (installed.exchange (true))
        return;

    for (auto signalNumber : interrupts)
    {
        struct sigaction previous
        {};

        if (::sigaction (signalNumber, nullptr, &previous) != 0 || previous.sa_handler == SIG_IGN)
            continue;

        struct sigaction action
        {};

        action.sa_handler = onInterrupt;
        sigemptyset (&action.sa_mask);
        for (auto other : interrupts)
            sigaddset (&action.sa_mask, other);
        action.sa_flags = SA_RESTART;
        ::sigaction (signalNumber, &action, nullptr);
    }
}

InterruptDeferral::Scope::Scope() : counted (installed)
{
    if (! counted || scopeDepth++ > 0)
        return;

    // An interrupt that is already ending the program is left to do so before the step starts.
    for (;;)
    {
        int expected = idle;
        if (state.compare_exchange_strong (expected, inStep))
            return;

        const timespec pause { 0, 10 * 1000 * 1000 };
        ::nanosleep (&pause, nullptr);
    }
}

InterruptDeferral::Scope::~Scope()
{
    if (! counted || --scopeDepth > 0)
        return;

    state = idle;
    if (const auto signalNumber = waitingSignal.exchange (0); signalNumber != 0)
    {
        int expected = idle;
        if (state.compare_exchange_strong (expected, ending))
            endBy (signalNumber);
    }
}
