#include "TextFileReplacer.h"

#include <cerrno>
#include <csignal>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* temporarySuffix = ".tmp";

// Longest part of the target's name kept in a temporary's name, so that the temporary's name
// stays within the file system's limit of 255 bytes.
constexpr size_t maxNameInTemporary = 200;

std::string folderOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    if (slash == std::string::npos)
        return ".";
    return slash == 0 ? "/" : path.substr (0, slash);
}

std::string nameOf (const std::string& path)
{
    const auto slash = path.rfind ('/');
    return slash == std::string::npos ? path : path.substr (slash + 1);
}

/** The file a path finally names: symbolic links are followed (also to a file that does not
    exist yet), at most 40 of them. Empty when there are more or a link cannot be read. */
std::string resolveLinks (std::string path)
{
    for (int hops = 0; hops < 40; ++hops)
    {
        struct stat info
        {};

        if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return path;

        std::string destination ((size_t) info.st_size + 256, '\0');
        const auto length = ::readlink (path.c_str(), destination.data(), destination.size());
        if (length <= 0 || (size_t) length >= destination.size())
            return {};

        destination.resize ((size_t) length);
        path = destination[0] == '/' ? destination : folderOf (path) + "/" + destination;
    }

    return {};
}

/** ".<name>." then the writer's process id, "." and a random part, then ".tmp". */
std::string temporaryPrefix (const std::string& name)
{
    return "." + name.substr (0, maxNameInTemporary) + ".";
}

/** Removes temporaries of this target whose writing process is gone (killed while writing). */
void removeStaleTemporaries (const std::string& folder, const std::string& name)
{
    auto* directory = ::opendir (folder.c_str());
    if (directory == nullptr)
        return;

    const auto prefix = temporaryPrefix (name);
    const auto suffixLength = std::strlen (temporarySuffix);

    while (auto* entry = ::readdir (directory))
    {
        const std::string candidate (entry->d_name);
        if (candidate.size() <= prefix.size() + suffixLength || candidate.compare (0, prefix.size(), prefix) != 0
            || candidate.compare (candidate.size() - suffixLength, suffixLength, temporarySuffix) != 0)
            continue;

        // The process id runs from the prefix to the next dot.
        const auto idEnd = candidate.find ('.', prefix.size());
        if (idEnd == std::string::npos || idEnd == prefix.size() || idEnd - prefix.size() > 10)
            continue;

        const auto idText = candidate.substr (prefix.size(), idEnd - prefix.size());
        if (idText.find_first_not_of ("0123456789") != std::string::npos)
            continue;

        const auto writer = (pid_t) std::stoll (idText);
        if (writer <= 0 || writer == ::getpid())
            continue;

        if (::kill (writer, 0) != 0 && errno == ESRCH)
        {
            // Only a regular file of this user is removed.
            const auto path = folder + "/" + candidate;
            struct stat info
            {};

            if (::lstat (path.c_str(), &info) == 0 && S_ISREG (info.st_mode) && info.st_uid == ::geteuid())
                ::unlink (path.c_str());
        }
    }

    ::closedir (directory);
}

bool writeAll (int fd, const char* data, size_t numBytes)
{
    while (numBytes > 0)
    {
        errno = 0;
        const auto written = ::write (fd, data, numBytes);
        if (written < 0 && errno == EINTR)
            continue;

        // A short write that makes no progress (a full disk, a size limit) is a failure.
        if (written <= 0)
            return false;

        data += written;
        numBytes -= (size_t) written;
    }

    return true;
}
} // namespace

juce::String TextFileReplacer::withCrLfLineEnds (const juce::String& text)
{
    juce::String result;
    result.preallocateBytes (text.getNumBytesAsUTF8() + 64);

    juce::juce_wchar previous = 0;
    for (auto p = text.getCharPointer(); ! p.isEmpty();)
    {
        const auto c = p.getAndAdvance();
        if (c == '\n' && previous != '\r')
            result << '\r';
        result << juce::String::charToString (c);
        previous = c;
    }

    return result;
}

juce::Result TextFileReplacer::replaceWithText (const juce::File& target, const juce::String& text)
{
    const auto converted = withCrLfLineEnds (text);
    return replaceWithData (target, converted.toRawUTF8(), converted.getNumBytesAsUTF8());
}

juce::Result TextFileReplacer::replaceWithData (const juce::File& target, const void* data, size_t numBytes)
{
    const auto failure = [&target] (const char* why) {
        return juce::Result::fail ("Unable to write " + target.getFullPathName() + ": " + why);
    };

    // Through a link, the file it points to is replaced, in its own folder.
    const auto path = resolveLinks (target.getFullPathName().toStdString());
    if (path.empty())
        return failure ("too many symbolic links");

    const auto folder = folderOf (path);
    const auto name = nameOf (path);

    // The replaced file keeps its permissions; a new one gets what the user's mask allows.
    mode_t mode = 0666;
    bool keepMode = false;
    struct stat existing
    {};

    if (::stat (path.c_str(), &existing) == 0)
    {
        if (S_ISDIR (existing.st_mode))
            return failure ("it is a folder");

        mode = existing.st_mode & 07777;
        keepMode = true;
    }

    removeStaleTemporaries (folder, name);

    // Created exclusively, so no other file and no link planted under this name is written.
    std::string temporary;
    int fd = -1;

    juce::Random random;

    for (int attempt = 0; attempt < 100 && fd < 0; ++attempt)
    {
        temporary = folder + "/" + temporaryPrefix (name) + std::to_string (::getpid()) + "."
                    + juce::String::toHexString (random.nextInt()).toStdString()
                    + temporarySuffix;
        fd = ::open (temporary.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC | O_NOFOLLOW, keepMode ? 0600 : mode);

        if (fd < 0 && errno != EEXIST)
            return failure (std::strerror (errno));
    }

    if (fd < 0)
        return failure ("no temporary file could be created");

    // Each step that fails names itself; the temporary is then removed.
    const char* why = nullptr;

    if (! writeAll (fd, static_cast<const char*> (data), numBytes))
        why = errno != 0 ? std::strerror (errno) : "the data could not be written";
    else if (keepMode && ::fchmod (fd, mode) != 0)
        why = std::strerror (errno);
    else if (::fsync (fd) != 0)
        why = std::strerror (errno);

    if (::close (fd) != 0 && why == nullptr)
        why = std::strerror (errno);

    if (why == nullptr && ::rename (temporary.c_str(), path.c_str()) != 0)
        why = std::strerror (errno);

    if (why != nullptr)
    {
        ::unlink (temporary.c_str());
        return failure (why);
    }

    // The rename reaches the disk with its folder.
    if (const int folderFd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0)
    {
        ::fsync (folderFd);
        ::close (folderFd);
    }

    return juce::Result::ok();
}
