#include "TextFileReplacer.h"

#include "InterruptDeferral.h"

#include <cerrno>
#include <chrono>
#include <csignal>
#include <cstring>
#include <ctime>
#include <dirent.h>
#include <fcntl.h>
#include <poll.h>
#include <pthread.h>
#include <string>
#include <sys/stat.h>
#include <unistd.h>

namespace
{
constexpr const char* temporarySuffix = ".tmp";

// Longest part of the target's name kept in a temporary's name, so that the temporary's name
// stays within the file system's limit of 255 bytes.
constexpr size_t maxNameInTemporary = 200;

// How long a caller that must not wait lets a pipe's reader, a terminal or a device take none of
// the data before the write fails.
constexpr int stallSeconds = 2;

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

/** A descriptor of this process that a path names: "/dev/fd/N", "/proc/self/fd/N" or the same
    under this process's own id; -1 for any other path. */
int descriptorNamedBy (const std::string& path)
{
    std::string number;

    for (const auto& prefix : { std::string ("/dev/fd/"), std::string ("/proc/self/fd/"), std::string ("/proc/thread-self/fd/"),
                                "/proc/" + std::to_string (::getpid()) + "/fd/" })
        if (path.size() > prefix.size() && path.compare (0, prefix.size(), prefix) == 0)
            number = path.substr (prefix.size());

    if (number.empty() || number.size() > 9 || number.find_first_not_of ("0123456789") != std::string::npos)
        return -1;

    return std::stoi (number);
}

/** Where a path finally leads: symbolic links are followed (also to a file that does not exist
    yet), at most 40 of them, or up to a descriptor of this process (/dev/stdout leads to one).
    The path is empty when there are more links or one cannot be read. */
struct Destination
{
    std::string path;
    int descriptor = -1;
};

Destination resolveLinks (std::string path)
{
    for (int hops = 0; hops < 40; ++hops)
    {
        if (const auto descriptor = descriptorNamedBy (path); descriptor >= 0)
            return { path, descriptor };

        struct stat info
        {};

        if (::lstat (path.c_str(), &info) != 0 || ! S_ISLNK (info.st_mode))
            return { path };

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

/** Writes every byte. A descriptor opened without blocking may take none of the data for
    `stallLimit` (meanwhile the write waits for room); after that the write fails with errno
    EAGAIN. */
bool writeAll (int fd, const char* data, size_t numBytes, std::chrono::milliseconds stallLimit = {})
{
    using Clock = std::chrono::steady_clock;
    auto lastProgress = Clock::now();

    while (numBytes > 0)
    {
        errno = 0;
        const auto written = ::write (fd, data, numBytes);
        if (written < 0 && errno == EINTR)
            continue;

        if (written < 0 && (errno == EAGAIN || errno == EWOULDBLOCK))
        {
            const auto left = stallLimit - (Clock::now() - lastProgress);
            if (left <= Clock::duration::zero())
            {
                errno = EAGAIN;
                return false;
            }
            pollfd room { fd, POLLOUT, 0 };
            ::poll (&room, 1, (int) std::chrono::ceil<std::chrono::milliseconds> (left).count());
            continue;
        }

        // A short write that makes no progress (a full disk, a size limit) is a failure.
        if (written <= 0)
            return false;

        data += written;
        numBytes -= (size_t) written;
        lastProgress = Clock::now();
    }

    return true;
}

/** While it exists, a pipe whose reader has gone makes a write fail with EPIPE instead of
    ending the process with SIGPIPE. Covers the calling thread only. */
class ScopedBrokenPipeAsError
{
public:
    ScopedBrokenPipeAsError()
    {
        sigemptyset (&pipeOnly);
        sigaddset (&pipeOnly, SIGPIPE);

        sigset_t pending;
        sigemptyset (&pending);
        ::sigpending (&pending);
        alreadyPending = sigismember (&pending, SIGPIPE) == 1;

        ::pthread_sigmask (SIG_BLOCK, &pipeOnly, &previous);
    }

    ~ScopedBrokenPipeAsError()
    {
        // A SIGPIPE raised by the write is taken off this thread before it is unblocked.
        if (! alreadyPending)
        {
            const timespec noWait {};
            while (::sigtimedwait (&pipeOnly, nullptr, &noWait) == SIGPIPE)
            {
            }
        }

        ::pthread_sigmask (SIG_SETMASK, &previous, nullptr);
    }

    ScopedBrokenPipeAsError (const ScopedBrokenPipeAsError&) = delete;
    ScopedBrokenPipeAsError& operator= (const ScopedBrokenPipeAsError&) = delete;

private:
    sigset_t pipeOnly {}, previous {};
    bool alreadyPending = false;
};

const char* writeFailure()
{
    return errno != 0 ? std::strerror (errno) : "the data could not be written";
}

/** What one attempt came to: done with the reason of a failure (none on success), or not done
    because the target turned into another kind of file meanwhile. */
struct Outcome
{
    bool done = true;
    const char* why = nullptr;
};

/** Writes to a descriptor as it stands (its position, its append mode), without closing it. */
Outcome writeToDescriptor (int fd, const void* data, size_t numBytes)
{
    ScopedBrokenPipeAsError brokenPipe;

    if (! writeAll (fd, static_cast<const char*> (data), numBytes))
        return { true, writeFailure() };

    return {};
}

/** Writes to a descriptor opened without blocking: waits for room while the other end takes
    data, and fails when it has taken none for `stallSeconds`. */
Outcome writeWithoutWaiting (int fd, const void* data, size_t numBytes, bool isPipe)
{
    ScopedBrokenPipeAsError brokenPipe;

    if (writeAll (fd, static_cast<const char*> (data), numBytes, std::chrono::seconds (stallSeconds)))
        return {};

    if (errno != EAGAIN)
        return { true, writeFailure() };

    static const auto stalled = " has taken no data for " + std::to_string (stallSeconds) + " seconds";
    static const auto pipeStalled = "the program reading from this pipe" + stalled;
    static const auto fileStalled = "the device" + stalled;
    return { true, isPipe ? pipeStalled.c_str() : fileStalled.c_str() };
}

/** Writes into a file that is not a regular one (a pipe, a terminal, a device) where it is,
    without removing or renaming anything. Opening a pipe waits for its reader only when the
    caller may wait. */
Outcome writeInPlace (const std::string& path, const void* data, size_t numBytes, bool mayWait)
{
    // Opened without blocking, a pipe that no program reads fails at once with ENXIO.
    const int fd = ::open (path.c_str(), O_WRONLY | O_NOCTTY | O_CLOEXEC | O_NOFOLLOW | (mayWait ? 0 : O_NONBLOCK));
    if (fd < 0)
    {
        const auto error = errno;
        struct stat info
        {};

        if (error == ENXIO && ::stat (path.c_str(), &info) == 0 && S_ISFIFO (info.st_mode))
            return { true, "no program is reading from this pipe" };
        return { true, std::strerror (error) };
    }

    struct stat opened
    {};

    Outcome outcome;

    if (::fstat (fd, &opened) != 0)
        outcome.why = std::strerror (errno);
    else if (S_ISREG (opened.st_mode))
        outcome.done = false;
    else if (mayWait)
        outcome = writeToDescriptor (fd, data, numBytes);
    else
        outcome = writeWithoutWaiting (fd, data, numBytes, S_ISFIFO (opened.st_mode));

    ::close (fd);
    return outcome;
}

/** Replaces a regular file, or creates a missing one, through a temporary in its folder. */
Outcome replaceRegularFile (const std::string& path, const struct stat* existing, const void* data, size_t numBytes)
{
    const auto folder = folderOf (path);
    const auto name = nameOf (path);

    // The replaced file keeps its permissions; a new one gets what the user's mask allows.
    const bool keepMode = existing != nullptr;
    const mode_t mode = keepMode ? (existing->st_mode & 07777) : 0666;

    removeStaleTemporaries (folder, name);

    // An interrupt while the temporary exists ends the program once it is gone (renamed or removed).
    const InterruptDeferral::Scope noInterrupt;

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
            return { true, std::strerror (errno) };
    }

    if (fd < 0)
        return { true, "no temporary file could be created" };

    // Each step that fails names itself; the temporary is then removed.
    Outcome outcome;

    if (! writeAll (fd, static_cast<const char*> (data), numBytes))
        outcome.why = writeFailure();
    else if (keepMode && ::fchmod (fd, mode) != 0)
        outcome.why = std::strerror (errno);
    else if (::fsync (fd) != 0)
        outcome.why = std::strerror (errno);

    if (::close (fd) != 0 && outcome.why == nullptr)
        outcome.why = std::strerror (errno);

    // Only a regular file, or nothing, is renamed over.
    if (outcome.why == nullptr)
    {
        struct stat now
        {};

        const bool present = ::lstat (path.c_str(), &now) == 0;
        if (present && ! S_ISREG (now.st_mode))
            outcome.done = false;
        else if (! present && errno != ENOENT)
            outcome.why = std::strerror (errno);
        else if (::rename (temporary.c_str(), path.c_str()) != 0)
            outcome.why = std::strerror (errno);
    }

    if (outcome.why != nullptr || ! outcome.done)
    {
        ::unlink (temporary.c_str());
        return outcome;
    }

    // The rename reaches the disk with its folder.
    if (const int folderFd = ::open (folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC); folderFd >= 0)
    {
        ::fsync (folderFd);
        ::close (folderFd);
    }

    return outcome;
}
/** The text as UTF-8, every line feed not already preceded by a carriage return as CR LF. Both
    are single bytes that never occur inside a longer UTF-8 sequence. */
std::string crLfBytes (const juce::String& text)
{
    const auto* utf8 = text.toRawUTF8();
    const auto length = text.getNumBytesAsUTF8();

    std::string result;
    result.reserve (length + length / 16 + 16);

    char previous = 0;
    for (size_t i = 0; i < length; ++i)
    {
        if (utf8[i] == '\n' && previous != '\r')
            result += '\r';
        result += utf8[i];
        previous = utf8[i];
    }

    return result;
}
} // namespace

juce::String TextFileReplacer::withCrLfLineEnds (const juce::String& text)
{
    const auto bytes = crLfBytes (text);
    return juce::String::fromUTF8 (bytes.data(), (int) bytes.size());
}

juce::Result TextFileReplacer::replaceWithText (const juce::File& target, const juce::String& text, PipeReader pipeReader)
{
    const auto bytes = crLfBytes (text);
    return replaceWithData (target, bytes.data(), bytes.size(), pipeReader);
}

juce::Result TextFileReplacer::replaceWithData (const juce::File& target, const void* data, size_t numBytes, PipeReader pipeReader)
{
    const auto failure = [&target] (const char* why) {
        return juce::Result::fail ("Unable to write " + target.getFullPathName() + ": " + why);
    };

    const auto finished = [&failure] (const Outcome& outcome) {
        return outcome.why == nullptr ? juce::Result::ok() : failure (outcome.why);
    };

    // Through a link, the file it points to is written, in its own folder.
    const auto destination = resolveLinks (target.getFullPathName().toStdString());

    if (destination.descriptor >= 0)
        return finished (writeToDescriptor (destination.descriptor, data, numBytes));

    if (destination.path.empty())
        return failure ("too many symbolic links");

    // The kind of file decides how it is written; it is decided again when the file turns
    // into another kind while it is written.
    for (int attempt = 0; attempt < 3; ++attempt)
    {
        struct stat existing
        {};

        const bool exists = ::stat (destination.path.c_str(), &existing) == 0;

        if (exists && S_ISDIR (existing.st_mode))
            return failure ("it is a folder");

        const auto outcome = exists && ! S_ISREG (existing.st_mode)
                                 ? writeInPlace (destination.path, data, numBytes, pipeReader == PipeReader::mayBeWaitedFor)
                                 : replaceRegularFile (destination.path, exists ? &existing : nullptr, data, numBytes);

        if (outcome.done)
            return finished (outcome);
    }

    return failure ("it keeps changing while it is written");
}
