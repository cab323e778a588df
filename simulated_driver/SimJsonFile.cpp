/*
 * Reads and parses JSON text within fixed bounds. readText opens the file without blocking, checks
 * through the open descriptor that it is a regular file of at most maxBytes, and reads it whole.
 * parse first runs depthOf over the raw text and only hands it to the library when nesting stays
 * within maxDepth. Failures come back as text fragments for the caller to put after a name.
 */
#include "SimJsonFile.h"

#include <algorithm>
#include <cerrno>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SimText.h"

namespace qelsim
{
SimResult SimJsonFile::readText (const std::string& path, std::string& text)
{
    // O_NONBLOCK: opening a FIFO for reading must not wait for a writer.
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
    if (fd < 0)
        return SimResult::failure (systemError ("cannot read", path));
    std::string error;
    struct stat info
    {};
    bool ok = ::fstat (fd, &info) == 0;
    if (! ok)
        error = systemError ("cannot read", path);
    else if (! S_ISREG (info.st_mode))
        error = path + " is not a regular file";
    else if (static_cast<uint64_t> (info.st_size) > maxBytes)
        error = path + " is larger than " + std::to_string (maxBytes / (1024 * 1024)) + " MB";
    // ok now covers all three checks. The read loop still enforces maxBytes, since the file may
    // grow after fstat; with 16 MiB the message reads "larger than 16 MB".
    ok = ok && S_ISREG (info.st_mode) && static_cast<uint64_t> (info.st_size) <= maxBytes;
    text.clear();
    char buffer[65536];
    while (ok)
    {
        // A read interrupted by a signal is retried; zero bytes means end of file.
        const ssize_t n = ::read (fd, buffer, sizeof buffer);
        if (n < 0 && errno == EINTR)
            continue;
        if (n < 0)
        {
            error = systemError ("cannot read", path);
            ok = false;
        }
        else if (n == 0)
            break;
        else if (text.size() + static_cast<size_t> (n) > maxBytes)
        {
            error = path + " is larger than " + std::to_string (maxBytes / (1024 * 1024)) + " MB";
            ok = false;
        }
        else
            text.append (buffer, static_cast<size_t> (n));
    }
    ::close (fd);
    return ok ? SimResult::success() : SimResult::failure (error);
}

int SimJsonFile::depthOf (const std::string& text, int limit)
{
    // Example: {"a":[1,{"b":"[["}]} gives 3. The brackets inside the string are skipped, and a
    // closing bracket at depth 0 is ignored rather than driving the depth negative.
    int depth = 0, deepest = 0;
    bool inString = false, escaped = false;
    for (const char c : text)
    {
        if (inString)
        {
            if (escaped)
                escaped = false;
            else if (c == '\\')
                escaped = true;
            else if (c == '"')
                inString = false;
            continue;
        }
        if (c == '"')
            inString = true;
        else if (c == '[' || c == '{')
        {
            deepest = std::max (deepest, ++depth);
            // Returns as soon as the limit is passed, so a long run of opening brackets is not
            // scanned to its end.
            if (deepest > limit)
                return deepest;
        }
        else if ((c == ']' || c == '}') && depth > 0)
            --depth;
    }
    return deepest;
}

SimResult SimJsonFile::parse (const std::string& text, nlohmann::json& json)
{
    if (depthOf (text) > maxDepth)
        return SimResult::failure ("nests deeper than " + std::to_string (maxDepth) + " levels");
    // With exceptions off, bad syntax yields a discarded value instead of a throw.
    json = nlohmann::json::parse (text, nullptr, false);
    if (json.is_discarded())
        return SimResult::failure ("is not valid JSON");
    return SimResult::success();
}
} // namespace qelsim
