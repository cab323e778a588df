// The state folder of the simulated driver, shared by every process of the user:
// state.json (units, faults, notifications) guarded by an flock on state.lock, whose
// first 8 bytes count the writes so that a process re-reads the state only after a
// change; journal.jsonl, one JSON line per driver call; memory/ for the units' flash.
// One SimStore per process side (driver, control); callers serialise its use themselves.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include <sys/stat.h>
#include <sys/types.h>

#include "SimJournalEntry.h"
#include "SimResult.h"
#include "SimState.h"

namespace qelsim
{
class SimStore
{
public:
    explicit SimStore (std::string folder);
    ~SimStore();

    SimStore (const SimStore&) = delete;
    SimStore& operator= (const SimStore&) = delete;

    // ZELKQEL_SIM_HOME, else ~/.local/state/zelkqel-sim.
    static std::string defaultFolder();

    const std::string& getFolder() const { return folder; }
    std::string memoryFolder() const { return folder + "/memory"; }
    std::string statePath() const { return folder + "/state.json"; }
    std::string journalPath() const { return folder + "/journal.jsonl"; }

    // Takes the exclusive lock (creating the folder on first use) and brings `state` up to
    // date; fails when the folder or the state file cannot be used. A state file that does
    // not parse leaves `state` empty and is reported unless `ignoreBadState`.
    SimResult lock (bool ignoreBadState = false);
    void unlock();
    bool isLocked() const { return locked; }

    // Writes `state` (the lock must be held): a temporary file, then renamed over state.json.
    SimResult save();

    // Forgets the state in memory (changed but not to be saved); the next lock re-reads it.
    void discardChanges() { loaded = false; }

    // Number of saves so far, as read at the last lock.
    uint64_t getGeneration() const { return generation; }
    // Counts every time `state` was read from the file or saved: a changed value means
    // the state may differ from what the caller saw last (also after a hand edit).
    uint64_t getLoadCount() const { return loadCount; }

    // Journal; the lock must be held. The file stays open for appending until the store goes.
    bool appendJournal (const SimJournalEntry& entry);
    SimResult readJournal (std::vector<SimJournalEntry>& entries) const;
    SimResult clearJournal();

    SimState state;

private:
    SimResult openLockFile();
    SimResult reload();
    uint64_t readGeneration() const;
    // Notes that `state` matches the state file as `info` describes it now.
    void rememberLoaded (const struct stat& info);
    void closeJournal();

    std::string folder;
    int lockFd = -1;
    bool locked = false;
    bool loaded = false;
    uint64_t generation = 0;
    uint64_t loadCount = 0;
    // What state.json looked like when it was last read.
    ino_t loadedInode = 0;
    int64_t loadedMtimeNs = -1;
    int64_t loadedSize = -1;
    uint64_t loadedGeneration = 0;
    unsigned tempCounter = 0;
    // The journal as opened for appending, and which file that was.
    int journalFd = -1;
    dev_t journalDevice = 0;
    ino_t journalInode = 0;
    std::string journalLine; // kept for its capacity
};

// Holds a SimStore's lock for a scope.
class SimStoreLock
{
public:
    explicit SimStoreLock (SimStore& storeToLock, bool ignoreBadState = false)
        : store (storeToLock), outcome (store.lock (ignoreBadState))
    {
    }
    ~SimStoreLock()
    {
        if (store.isLocked())
            store.unlock();
    }
    SimStoreLock (const SimStoreLock&) = delete;
    SimStoreLock& operator= (const SimStoreLock&) = delete;

    explicit operator bool() const { return outcome.ok(); }
    const SimResult& result() const { return outcome; }

private:
    SimStore& store;
    SimResult outcome;
};
} // namespace qelsim
