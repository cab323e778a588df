// A stand-in for the control panel, built under its executable name for the clean-up tests:
//   <program> listens <ready file>   quits at once on the control panel's exit broadcast
//   <program> deaf <ready file>      hears no broadcast; the end-of-session request ends it
//   <program> stubborn <ready file>  hears no broadcast and blocks the end-of-session request
// It creates the ready file once it is set up, and ends itself after a minute at the latest.
#include "InterAppBroadcastReceiver.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <unistd.h>

namespace
{
bool markReady (const char* path)
{
    if (auto* file = std::fopen (path, "w"))
        return std::fclose (file) == 0;
    return false;
}

int listenUntilExitBroadcast (const char* readyFile)
{
    // It ends within the broadcast, before the sender has its answer, so the test never
    // depends on how fast a busy machine lets it shut down.
    InterAppBroadcastReceiver receiver (
        [] (const juce::String& text) {
            if (text.contains ("Zelk QEL Control Panel") && text.containsIgnoreCase ("exit"))
                ::_exit (0);
        },
        InterAppBroadcastReceiver::Delivery::receiverThread);

    if (receiver.start().failed() || ! markReady (readyFile))
        return 2;

    for (;;)
        ::pause();
}
}

int main (int argc, char** argv)
{
    if (argc != 3)
        return 2;

    ::alarm (60);
    const char* mode = argv[1];

    if (std::strcmp (mode, "listens") == 0)
        return listenUntilExitBroadcast (argv[2]);

    if (std::strcmp (mode, "stubborn") == 0)
    {
        sigset_t blocked;
        sigemptyset (&blocked);
        sigaddset (&blocked, SIGTERM);
        ::sigprocmask (SIG_BLOCK, &blocked, nullptr);
    }
    else if (std::strcmp (mode, "deaf") != 0)
    {
        return 2;
    }

    if (! markReady (argv[2]))
        return 2;

    for (;;)
        ::pause();
}
