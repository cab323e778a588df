/*
 * Keeps the simulator's shared state in a JSON file under a per-user folder and serializes access
 * across processes with an exclusive flock on state.lock. lock() takes the lock and reloads the
 * state only when the file's inode, mtime or size, or the generation counter kept in the lock
 * file's first eight bytes, differ from what this store last loaded. save() writes a temporary
 * file, swaps it into place and increments that generation, and refuses unless the lock is held. A
 * journal is appended to a separate file that stays open between calls and is rotated when it
 * grows past its limit.
 */
#include "SimStore.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>

#include <fcntl.h>
#include <stdio.h>
#include <pwd.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include "SimJsonFile.h"
#include "SimText.h"

namespace qelsim
{
namespace
{
    // A journal larger than this (16 MiB) is rotated at the next append.
    constexpr off_t maxJournalBytes = 16 * 1024 * 1024;

    // mkdir -p with mode 0700 for the folders it creates.
    SimResult makeFolders (const std::string& path)
    {
        // Creates each prefix ending before a '/': for "/a/b" it tries "/a" and then the whole
        // "/a/b".
        std::string partial;
        size_t pos = 0;
        while (pos != std::string::npos)
        {
            pos = path.find ('/', pos + 1);
            partial = path.substr (0, pos);
            if (partial.empty())
                continue;
            // EEXIST is accepted so existing folders pass; the stat check below catches a prefix
            // that exists as a plain file.
            if (::mkdir (partial.c_str(), 0700) != 0 && errno != EEXIST)
                return SimResult::failure (systemError ("cannot create the folder", partial));
        }
        struct stat info
        {};
        if (::stat (path.c_str(), &info) != 0 || ! S_ISDIR (info.st_mode))
            return SimResult::failure ("not a folder: " + path);
        return SimResult::success();
    }

    // Moves `temp` over `path` atomically. An exchange followed by removing the old file
    // spares ext4 the forced write-back that a rename over an existing file triggers, which
    // would make every state change cost milliseconds.
    bool replaceFile (const std::string& temp, const std::string& path)
    {
        // The exchange fails when `path` does not exist yet or the file system does not support
        // it; plain rename then covers both cases. After an exchange, `temp` holds the old
        // contents and is removed.
        if (::renameat2 (AT_FDCWD, temp.c_str(), AT_FDCWD, path.c_str(), RENAME_EXCHANGE) == 0)
        {
            ::unlink (temp.c_str());
            return true;
        }
        return ::rename (temp.c_str(), path.c_str()) == 0;
    }

    int64_t mtimeNsOf (const struct stat& info)
    {
        // Nanoseconds, so two saves within the same second still give different values.
        return static_cast<int64_t> (info.st_mtim.tv_sec) * 1000000000 + info.st_mtim.tv_nsec;
    }

    bool writeAll (int fd, const char* data, size_t size)
    {
        while (size > 0)
        {
            const auto written = ::write (fd, data, size);
            // An interrupted write is retried and a short write continues from where it stopped;
            // any other zero or negative result fails.
            if (written < 0 && errno == EINTR)
                continue;
            if (written <= 0)
                return false;
            data += written;
            size -= static_cast<size_t> (written);
        }
        return true;
    }
} // namespace

SimStore::SimStore (std::string stateFolder) : folder (std::move (stateFolder))
{
    // Trailing slashes are trimmed so built paths get one separator; a lone "/" is kept.
    while (folder.size() > 1 && folder.back() == '/')
        folder.pop_back();
}

SimStore::~SimStore()
{
    if (locked)
        unlock();
    if (lockFd >= 0)
        ::close (lockFd);
    closeJournal();
}

std::string SimStore::defaultFolder()
{
    // A non-empty ZELKQEL_SIM_HOME overrides everything; otherwise HOME, then the password entry,
    // then /tmp supplies the home folder.
    if (const char* home = std::getenv ("ZELKQEL_SIM_HOME"); home != nullptr && *home != 0)
        return home;
    std::string userHome;
    if (const char* home = std::getenv ("HOME"); home != nullptr && *home != 0)
        userHome = home;
    else if (const auto* entry = ::getpwuid (::getuid()); entry != nullptr && entry->pw_dir != nullptr)
        userHome = entry->pw_dir;
    else
        userHome = "/tmp";
    return userHome + "/.local/state/zelkqel-sim";
}

SimResult SimStore::openLockFile()
{
    // The lock file is opened once per store and reused for every lock.
    if (lockFd >= 0)
        return SimResult::success();
    // The memory folder is created together with the state folder.
    for (const auto& path : { folder, memoryFolder() })
        if (auto made = makeFolders (path); ! made)
            return made;
    const auto path = folder + "/state.lock";
    lockFd = ::open (path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    if (lockFd < 0)
        return SimResult::failure (systemError ("cannot open the lock file", path));
    return SimResult::success();
}

SimResult SimStore::lock (bool ignoreBadState)
{
    if (auto opened = openLockFile(); ! opened)
        return opened;
    // flock blocks until the lock is free; an interrupted wait is retried.
    while (::flock (lockFd, LOCK_EX) != 0)
    {
        if (errno != EINTR)
            return SimResult::failure (systemError ("cannot lock", folder + "/state.lock"));
    }
    locked = true;
    // The generation is read before reload so reload can compare it with the one it loaded last.
    generation = readGeneration();
    auto reloaded = reload();
    // A failed reload returns with the lock still held. With ignoreBadState the failure is
    // replaced by an empty state, and loaded stays false so the next lock reads the file again.
    if (reloaded || ! ignoreBadState)
        return reloaded;
    state = SimState();
    loaded = false;
    return SimResult::success();
}

void SimStore::unlock()
{
    if (! locked)
        return;
    ::flock (lockFd, LOCK_UN);
    locked = false;
}

uint64_t SimStore::readGeneration() const
{
    uint64_t value = 0;
    // A fresh, empty lock file reads as generation 0; the value is stored in native byte order.
    if (::pread (lockFd, &value, sizeof (value), 0) != static_cast<ssize_t> (sizeof (value)))
        return 0;
    return value;
}

SimResult SimStore::reload()
{
    const auto path = statePath();
    struct stat info
    {};
    if (::stat (path.c_str(), &info) != 0)
    {
        if (errno != ENOENT)
            return SimResult::failure (systemError ("cannot read", path));
        // loadedSize -1 marks "loaded while no file existed", so repeated locks without a file
        // count one load.
        if (! loaded || loadedSize >= 0)
            ++loadCount;
        state = SimState();
        loaded = true;
        loadedInode = 0;
        loadedMtimeNs = loadedSize = -1;
        loadedGeneration = generation;
        return SimResult::success();
    }
    // All of generation, inode, mtime and size must match to skip parsing; a save by any process
    // changes the generation and the inode.
    if (loaded && loadedGeneration == generation && loadedInode == info.st_ino
        && loadedMtimeNs == mtimeNsOf (info) && loadedSize == static_cast<int64_t> (info.st_size))
        return SimResult::success();

    // Cleared before parsing so a failure leaves no claim that the state matches the file.
    loaded = false;
    const std::string afresh = " (\"qelsim reset\" starts afresh)";
    std::string text;
    if (auto read = SimJsonFile::readText (path, text); ! read)
        return SimResult::failure (read.error + afresh);
    nlohmann::json json;
    if (auto parsed = SimJsonFile::parse (text, json); ! parsed)
        return SimResult::failure ("the state file " + path + " " + parsed.error + afresh);
    // fromJson resets `state` first, so a failure leaves a partly filled state in memory.
    if (auto usable = SimState::fromJson (json, state); ! usable)
        return SimResult::failure ("the state file " + path + " cannot be used: " + usable.error + afresh);
    ++loadCount;
    rememberLoaded (info);
    return SimResult::success();
}

SimResult SimStore::save()
{
    if (! locked)
        return SimResult::failure ("the state is not locked");
    const auto text = state.toJson().dump (1) + "\n";
    const auto path = statePath();
    // The process id and a per-store counter make the temporary name unique among processes
    // sharing the folder.
    const auto temp = folder + "/.state.json." + std::to_string (::getpid()) + "."
                      + std::to_string (++tempCounter);
    const int fd = ::open (temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0600);
    if (fd < 0)
        return SimResult::failure (systemError ("cannot create", temp));
    const bool written = writeAll (fd, text.data(), text.size());
    const bool closed = ::close (fd) == 0;
    // Short-circuit order: the file is swapped in only when it was fully written and closed.
    if (! written || ! closed || ! replaceFile (temp, path))
    {
        auto failure = SimResult::failure (systemError ("cannot write", path));
        ::unlink (temp.c_str());
        loaded = false; // the state in memory differs from the file now
        return failure;
    }
    // The generation rises only once the new file is in place; other processes holding the older
    // value then reload at their next lock.
    ++generation;
    ++loadCount;
    // The generation lives at offset 0 of the lock file, where readGeneration reads it.
    if (::pwrite (lockFd, &generation, sizeof (generation), 0) != static_cast<ssize_t> (sizeof (generation)))
    {
        loaded = false;
        return SimResult::failure (systemError ("cannot update", folder + "/state.lock"));
    }
    // Remember what was written, so the next lock does not parse it again.
    struct stat info
    {};
    // If stat fails, the recorded details stay stale and the next lock re-reads the file.
    if (::stat (path.c_str(), &info) == 0)
        rememberLoaded (info);
    return SimResult::success();
}

void SimStore::rememberLoaded (const struct stat& info)
{
    loaded = true;
    loadedInode = info.st_ino;
    loadedMtimeNs = mtimeNsOf (info);
    loadedSize = static_cast<int64_t> (info.st_size);
    loadedGeneration = generation;
}

bool SimStore::appendJournal (const SimJournalEntry& entry)
{
    // The journal stays open from one call to the next: opening and closing it for each call
    // costs two path look-ups, and each close after a write wakes every process that watches
    // the folder for a new state file. It is opened afresh once the path names another file
    // (rotated by any process, or removed).
    const auto path = journalPath();
    struct stat info
    {};
    const bool exists = ::stat (path.c_str(), &info) == 0;
    // The open descriptor is kept only while `path` still names the same device and inode.
    if (journalFd >= 0 && ! (exists && info.st_dev == journalDevice && info.st_ino == journalInode))
        closeJournal();
    // Renaming replaces any earlier journal.old.jsonl; the entry then goes to a new file. A failed
    // rename is ignored and the append goes to the large file.
    if (exists && info.st_size > maxJournalBytes)
    {
        // Keep one older generation of a journal that nobody clears.
        closeJournal();
        ::rename (path.c_str(), (folder + "/journal.old.jsonl").c_str());
    }
    if (journalFd < 0)
    {
        // O_APPEND keeps every write at the file's end even when several processes append.
        journalFd = ::open (path.c_str(), O_WRONLY | O_CREAT | O_APPEND | O_CLOEXEC, 0600);
        if (journalFd < 0)
            return false;
        // Device and inode come from the opened descriptor, so they describe the file actually
        // written.
        if (::fstat (journalFd, &info) != 0)
        {
            closeJournal();
            return false;
        }
        journalDevice = info.st_dev;
        journalInode = info.st_ino;
    }
    // The line buffer is reused between calls; a write failure returns false without an error
    // text.
    journalLine.clear();
    entry.appendLine (journalLine);
    return writeAll (journalFd, journalLine.data(), journalLine.size());
}

void SimStore::closeJournal()
{
    if (journalFd >= 0)
        ::close (journalFd);
    journalFd = -1;
}

SimResult SimStore::readJournal (std::vector<SimJournalEntry>& entries) const
{
    entries.clear();
    std::ifstream in (journalPath());
    // No journal file reads as an empty list.
    if (! in.is_open())
        return SimResult::success();
    std::string line;
    while (std::getline (in, line))
    {
        if (line.empty())
            continue;
        nlohmann::json json;
        // Lines that do not parse are skipped, but a parsed line with missing or mistyped fields
        // fails the whole read.
        if (! SimJsonFile::parse (line, json))
            continue; // a line cut short by a crashed writer, or not ours
        try
        {
            entries.push_back (SimJournalEntry::fromJson (json));
        }
        catch (const nlohmann::json::exception& e)
        {
            return SimResult::failure (std::string ("malformed journal line: ") + e.what());
        }
    }
    return SimResult::success();
}

SimResult SimStore::clearJournal()
{
    const auto path = journalPath();
    // Truncating keeps the same inode, so descriptors other processes hold stay valid and, with
    // O_APPEND, write from the new end; a missing journal counts as cleared.
    if (::truncate (path.c_str(), 0) != 0 && errno != ENOENT)
        return SimResult::failure (systemError ("cannot clear", path));
    return SimResult::success();
}
} // namespace qelsim
