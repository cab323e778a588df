// Sends one broadcast from a process of its own: broadcast_send <text> [time-out in ms].
// Exits with the number of receivers that confirmed the text.
#include "InterAppBroadcastSender.h"

#include <cstdlib>

int main (int argc, char** argv)
{
    if (argc < 2)
        return 255;

    const int timeout = argc > 2 ? std::atoi (argv[2]) : InterAppBroadcastSender::defaultTimeoutMilliseconds;
    return InterAppBroadcastSender (timeout).broadcast (juce::String::fromUTF8 (argv[1]));
}
