#pragma once

// Shared by every test folder: the one wait-until-condition helper and the one
// temporary-folder fixture. Standard C++ only, so test programs without JUCE use it too.

#include <cerrno>
#include <chrono>
#include <cstdlib>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <optional>
#include <poll.h>
#include <string>
#include <system_error>
#include <thread>
#include <utility>
#include <unistd.h>

namespace zelk::test
{
/** Polls `condition` until it holds or `limit` passes, running `idle` between polls
    (a short sleep, or a turn of a message loop). Returns whether the condition held. */
template <typename Condition, typename Idle>
bool waitUntil (Condition&& condition, std::chrono::milliseconds limit, Idle&& idle)
{
    const auto deadline = std::chrono::steady_clock::now() + limit;
    while (! condition())
    {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        idle();
    }
    return true;
}

template <typename Condition>
bool waitUntil (Condition&& condition, std::chrono::milliseconds limit = std::chrono::seconds (10))
{
    return waitUntil (condition, limit, [] { std::this_thread::sleep_for (std::chrono::milliseconds (5)); });
}

/** Sets an environment variable for as long as it lives and then puts back what was there
    (unset when it was unset), also when a failed assertion ends the test early. */
class ScopedEnvironmentVariable
{
public:
    ScopedEnvironmentVariable (std::string variableName, const std::string& value) : name (std::move (variableName))
    {
        if (const char* old = std::getenv (name.c_str()); old != nullptr)
            previous = old;
        ::setenv (name.c_str(), value.c_str(), 1);
    }

    ~ScopedEnvironmentVariable()
    {
        if (previous.has_value())
            ::setenv (name.c_str(), previous->c_str(), 1);
        else
            ::unsetenv (name.c_str());
    }

    ScopedEnvironmentVariable (const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator= (const ScopedEnvironmentVariable&) = delete;

private:
    std::string name;
    std::optional<std::string> previous;
};

/** A new empty folder under the system's temporary folder, created atomically (so tests
    running in parallel never share one) and removed with everything in it. */
class TemporaryFolder
{
public:
    explicit TemporaryFolder (const std::string& prefix = "zelk-test")
    {
        auto pattern = (std::filesystem::temp_directory_path() / (prefix + "-XXXXXX")).string();
        if (::mkdtemp (pattern.data()) != nullptr)
            folder = pattern;
    }

    ~TemporaryFolder()
    {
        std::error_code ignored;
        if (! folder.empty())
            std::filesystem::remove_all (folder, ignored);
    }

    TemporaryFolder (const TemporaryFolder&) = delete;
    TemporaryFolder& operator= (const TemporaryFolder&) = delete;

    bool isValid() const { return ! folder.empty(); }
    const std::filesystem::path& path() const { return folder; }
    std::string string() const { return folder.string(); }
    std::filesystem::path operator/ (const std::string& name) const { return folder / name; }

private:
    std::filesystem::path folder;
};

/** The build folder: ZELK_BUILD_DIR when set (ctest sets it), else the folder that holds the
    running test program's folder "bin", so a test program started by hand finds it too. */
inline std::filesystem::path buildFolder()
{
    if (const char* dir = std::getenv ("ZELK_BUILD_DIR"); dir != nullptr && *dir != 0)
        return dir;

    std::error_code failed;
    const auto program = std::filesystem::read_symlink ("/proc/self/exe", failed);
    return failed ? std::filesystem::path() : program.parent_path().parent_path();
}

/** A program or library that the build made, by its name in the build folder's "bin". */
inline std::string builtFile (const std::string& name) { return (buildFolder() / "bin" / name).string(); }

/** A file's whole content; empty when it cannot be read. */
inline std::string readFile (const std::filesystem::path& path)
{
    std::ifstream in (path, std::ios::binary);
    return std::string (std::istreambuf_iterator<char> (in), {});
}

/** The project's source folder: ZELK_SOURCE_DIR when set (ctest sets it), else the folder that
    the build folder's CMake cache names. Empty when neither names an existing folder. */
inline std::filesystem::path sourceFolder()
{
    std::filesystem::path folder;

    if (const char* dir = std::getenv ("ZELK_SOURCE_DIR"); dir != nullptr && *dir != 0)
    {
        folder = dir;
    }
    else
    {
        std::ifstream cache (buildFolder() / "CMakeCache.txt");
        const std::string key = "CMAKE_HOME_DIRECTORY:INTERNAL=";
        for (std::string line; folder.empty() && std::getline (cache, line);)
            if (line.compare (0, key.size(), key) == 0)
                folder = line.substr (key.size());
    }

    std::error_code failed;
    return std::filesystem::is_directory (folder, failed) ? folder : std::filesystem::path();
}

/** What a test that needs the source folder says when it has none. */
inline std::string sourceFolderMissing()
{
    return "the project's source folder was not found: set ZELK_SOURCE_DIR to it (ctest does), or "
           "start the test program from a build folder's \"bin\" whose CMakeCache.txt names it";
}

/** Everything written to a named pipe until its writer closes it, read on a thread of its own,
    so a writer that opens the pipe finds a reader. Gives up after `limit`, so a writer that
    never comes fails the test instead of hanging it. The pipe is opened before this returns. */
inline std::future<std::string> readPipe (const std::string& path, std::chrono::milliseconds limit = std::chrono::seconds (10))
{
    const int fd = ::open (path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);

    return std::async (std::launch::async, [fd, limit] {
        std::string received;
        bool ended = fd < 0;
        waitUntil (
            [&] {
                pollfd ready { fd, POLLIN, 0 };
                if (ended || ::poll (&ready, 1, 50) != 1)
                    return ended;
                char buffer[4096];
                const auto n = ::read (fd, buffer, sizeof (buffer));
                if (n > 0)
                    received.append (buffer, (size_t) n);
                ended = n == 0 || (n < 0 && errno != EAGAIN);
                return ended;
            },
            limit, [] {});
        if (fd >= 0)
            ::close (fd);
        return received;
    });
}
} // namespace zelk::test
