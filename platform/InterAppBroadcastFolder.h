#pragma once

#include <juce_core/juce_core.h>

#include <string>
#include <sys/un.h>

/** The per-user folder that holds one socket per receiving process of the inter-application
    broadcast: $XDG_RUNTIME_DIR/zelkqel, else /tmp/zelkqel-<uid>; ZELKQEL_BROADCAST_DIR names
    another folder (tests). The folder must be a real directory owned by this user with no
    access for group or others, else it is refused. Safe to call from any thread. */
class InterAppBroadcastFolder
{
public:
    /** The environment variable that replaces the folder. */
    static constexpr const char* overrideVariable = "ZELKQEL_BROADCAST_DIR";

    /** The folder path, whether or not it exists yet. */
    static juce::String getPath();

    /** Checks the folder (creating it with mode 0700 when asked and missing) and puts its path
        into folder. Fails with a message when it is missing, not a directory, a symbolic link,
        owned by another user or open to group or others. */
    static juce::Result open (bool createIfMissing, juce::String& folder);

    /** Puts a socket path into a Unix-domain address; false (address untouched) when the path
        is longer than an address can hold. */
    static bool makeSocketAddress (const std::string& path, sockaddr_un& address);
};
