#include "InterAppBroadcastFolder.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

juce::String InterAppBroadcastFolder::getPath()
{
    if (auto* custom = std::getenv (overrideVariable); custom != nullptr && *custom != 0)
        return juce::String::fromUTF8 (custom);

    if (auto* runtime = std::getenv ("XDG_RUNTIME_DIR"); runtime != nullptr && *runtime == '/')
        return juce::String::fromUTF8 (runtime) + "/zelkqel";

    return "/tmp/zelkqel-" + juce::String ((juce::uint64) geteuid());
}

juce::Result InterAppBroadcastFolder::open (bool createIfMissing, juce::String& folder)
{
    folder = getPath();
    const auto path = folder.toStdString();

    struct stat info {};

    if (::lstat (path.c_str(), &info) != 0)
    {
        if (errno != ENOENT)
            return juce::Result::fail ("Cannot check the broadcast folder " + folder + ": " + juce::String (std::strerror (errno)));

        if (! createIfMissing)
            return juce::Result::fail ("The broadcast folder " + folder + " does not exist");

        if (::mkdir (path.c_str(), 0700) != 0 && errno != EEXIST)
            return juce::Result::fail ("Cannot create the broadcast folder " + folder + ": " + juce::String (std::strerror (errno)));

        if (::lstat (path.c_str(), &info) != 0)
            return juce::Result::fail ("Cannot check the broadcast folder " + folder + ": " + juce::String (std::strerror (errno)));
    }

    if (! S_ISDIR (info.st_mode))
        return juce::Result::fail ("The broadcast folder " + folder + " is not a directory");

    if (info.st_uid != geteuid())
        return juce::Result::fail ("The broadcast folder " + folder + " belongs to another user");

    if ((info.st_mode & 077) != 0)
        return juce::Result::fail ("The broadcast folder " + folder + " is open to other users");

    return juce::Result::ok();
}

size_t InterAppBroadcastFolder::getMaximumSocketPathLength()
{
    return sizeof (sockaddr_un::sun_path) - 1;
}
