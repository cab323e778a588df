/*
 * Finds and checks the per-user broadcast folder, and builds socket addresses inside it. getPath
 * tries the override variable first, then XDG_RUNTIME_DIR, then a /tmp name that ends in the
 * effective uid. open checks whatever that path names with lstat, creating it when asked, and
 * refuses anything that is not a directory owned by this user with no group or other bits.
 * makeSocketAddress only copies a path after checking its length.
 */
#include "InterAppBroadcastFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

juce::String InterAppBroadcastFolder::getPath()
{
    if (auto* custom = std::getenv (overrideVariable); custom != nullptr && *custom != 0)
        return juce::String::fromUTF8 (custom);

    // The runtime folder is used only when its value starts with '/'. An empty or relative value
    // falls through to /tmp.
    if (auto* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/')
        return juce::String::fromUTF8 (runtime) + "/zelkqel";

    return "/tmp/zelkqel-" + juce::String ((juce::uint64) geteuid());
}

juce::Result InterAppBroadcastFolder::open (bool createIfMissing, juce::String& folder)
{
    folder = getPath();
    const auto path = folder.toStdString();

    struct stat info
    {};

    // lstat does not follow a symbolic link at this path, so a link fails the directory test
    // below.
    if (::lstat (path.c_str(), &info) != 0)
    {
        if (errno != ENOENT)
            return juce::Result::fail ("Cannot check the broadcast folder " + folder + ": " + juce::String (std::strerror (errno)));

        if (! createIfMissing)
            return juce::Result::fail ("The broadcast folder " + folder + " does not exist");

        // EEXIST is accepted because another process may create the folder between the lstat and
        // the mkdir. The second lstat then checks whatever was made.
        if (::mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
            return juce::Result::fail ("Cannot create the broadcast folder " + folder + ": " + juce::String (std::strerror (errno)));

        if (::lstat (path.c_str(), &info) != 0)
            return juce::Result::fail ("Cannot check the broadcast folder " + folder + ": " + juce::String (std::strerror (errno)));
    }

    if (! S_ISDIR (info.st_mode))
        return juce::Result::fail ("The broadcast folder " + folder + " is not a directory");

    if (info.st_uid != geteuid())
        return juce::Result::fail ("The broadcast folder " + folder + " belongs to another user");

    // For example, mode 0755 leaves 055 here and is refused, while 0700 leaves 0.
    if ((info.st_mode & 077) != 0)
        return juce::Result::fail ("The broadcast folder " + folder + " is open to other users");

    return juce::Result::ok();
}

bool InterAppBroadcastFolder::makeSocketAddress (const std::string& path, sockaddr_un& address)
{
    // The copy includes the terminating NUL, so a path must be at least one byte shorter than
    // sun_path.
    if (path.size() > sizeof (address.sun_path) - 1)
        return false;

    address = {};
    address.sun_family = AF_UNIX;
    std::memcpy (address.sun_path, path.c_str(), path.size() + 1);
    return true;
}
