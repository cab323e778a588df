// Starts as a second instance would: single_instance_tool <application name> <command line> [wait ms].
// Exits with 0 when it took the lock, 1 when another process holds it and took the forwarded
// command line, 2 when nobody took it, 3 when the lock could not be made.
#include "SingleInstanceLock.h"

#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc < 3)
        return 255;

    SingleInstanceLock lock (juce::String::fromUTF8 (argv[1]));

    switch (lock.tryAcquire())
    {
        case SingleInstanceLock::State::acquired:
            return 0;

        case SingleInstanceLock::State::heldElsewhere:
        {
            const int wait = argc > 3 ? std::atoi (argv[3]) : SingleInstanceLock::defaultForwardWaitMilliseconds;
            return lock.forwardCommandLine (juce::String::fromUTF8 (argv[2]), wait) ? 1 : 2;
        }

        case SingleInstanceLock::State::notTried:
        case SingleInstanceLock::State::unavailable:
            break;
    }

    return 3;
}
