#pragma once

#include "QELXUInterface.h"
#include "RequestOrder.h"
#include "ThreadedTask.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>

class SessionHost;
class SessionStatus;

/** The settings of the module in one slot of the unit: owns the module's subtree of the session
    tree, fills it from the module when the session tree is built, applies a stored subtree when a
    session file is loaded, and tells listeners when it has read the module's registers. The base
    of the Bluetooth, combo, headphone and TDM configurations; the session makes a new set at every
    read of the unit. Reference counted; message thread only. */
class ModuleSessionConfiguration : public juce::ReferenceCountedObject
{
public:
    using Ptr = juce::ReferenceCountedObjectPtr<ModuleSessionConfiguration>;

    /** Told on the message thread when a configuration has read its module's registers. */
    class Listener
    {
    public:
        virtual ~Listener() = default;
        virtual void moduleRegistersChanged (ModuleSessionConfiguration* configuration) = 0;
        /** Told on the message thread when whether the tree holds the module's settings, or
            why it does not, has changed: a read or a stored tree's write has ended, or a stored
            tree is being applied; and when the session has replaced the configuration. */
        virtual void moduleTreeStateChanged (ModuleSessionConfiguration*) {}
    };

    /** The tree is shared, not copied: each kind passes its own default tree. Failures of the
        operations that talk to the module go into the session's status. */
    ModuleSessionConfiguration (SessionHost& host, int slot, SessionStatus& status, const juce::ValueTree& tree);
    ~ModuleSessionConfiguration() override;

    virtual bool canUpdateFirmware() const;
    virtual bool isFirmwareOutOfDate (int requiredVersion) const;
    /** The module's firmware version, a 16-bit value; 0 when the kind has none. */
    virtual int getFirmwareVersion() const;
    /** Whether getFirmwareVersion is what the module reported: false until a read of the version
        has succeeded (a failed read is no version, and never replaces one that was read). True
        for the kinds that have none. */
    virtual bool hasFirmwareVersion() const;
    virtual juce::String getFirmwareVersionText() const;

    /** Appends the module tree to the session tree's "Modules" node being built (once), then
        reads the module as the kind needs. */
    virtual void buildTreeFromHardware (QELXUInterface::Ptr unit, juce::ValueTree& modulesTree, bool autoFirmwareUpdate);
    /** Applies a module subtree, e.g. a session file's child of "Modules"; the base does nothing. */
    virtual void loadFromTree (const juce::ValueTree& tree);
    /** The kind's default subtree, built anew; the base's is invalid. */
    virtual juce::ValueTree getDefaultTree() const;

    juce::ValueTree getTree() const { return tree; }
    int getSlot() const noexcept { return slot; }

    void addListener (Listener* listener);
    void removeListener (Listener* listener);
    /** Calls moduleRegistersChanged on every listener, the one added last first. */
    void sendRegistersChanged();

    /** Brings the module to its defaults as if a session file held the default subtree. */
    void resetToDefaults();

    /** The firmware rule of the modules whose version is their register 0: out of date when the
        version is 0xFFFF (none, or a failed read), 0x80B0, or below the required version. */
    static bool isRegisterVersionOutOfDate (juce::uint16 version, int requiredVersion);

    /** Where the module tree stands with the module's settings. Every change of it goes through
        one place (setReadState); the accessors below are read from it. */
    enum class ReadState
    {
        unread,               ///< the tree holds defaults, and no read of the module is on its way
        reading,              ///< a read is queued or running
        readingAgain,         ///< the tree holds the module's settings while they are read again
        read,                 ///< the tree holds the module's settings: read from it, or a stored tree written to it
        applying,             ///< a stored tree is being written to the module
        failed,               ///< the last read, or a stored tree's write, failed (getTreeReadFailure says why)
        startingOrNoFirmware, ///< the module answered that it runs no firmware, not yet for long: it may still be starting
        noFirmware,           ///< the module has answered, read after read for a while, that it runs no firmware
        notLoaded             ///< the module did not get ready within its wait
    };
    ReadState getReadState() const noexcept { return readState; }

    /** Whether the module tree waits for a read of the module's settings, or for the write of a
        stored tree, that is queued or running: until it ends, the tree does not hold what the
        module has, unless it did before. A module whose last answer was "no firmware" keeps that
        answer while it is read again. */
    bool isReadingTree() const noexcept
    {
        return readState == ReadState::reading || readState == ReadState::readingAgain || readState == ReadState::applying;
    }
    /** Whether that read is still queued, behind other work of the task queue. */
    bool isTreeReadQueued() const;
    /** Why the last read of the module's settings, or the write of a stored tree, failed (the
        tree then holds no values of the module); empty in every other state. */
    const juce::String& getTreeReadFailure() const noexcept { return treeReadFailure; }
    /** Called on the message thread each time a read of the module's settings has ended. */
    void setTreeReadCallback (std::function<void()> callback) { treeReadCallback = std::move (callback); }

    /** Called on the message thread each time the user has changed the module's settings. */
    void setUserChangeCallback (std::function<void()> callback) { userChangeCallback = std::move (callback); }
    /** The user changed the module's settings from a panel: the session is marked changed, as
        for any other change of the user's. */
    void changedByUser()
    {
        if (userChangeCallback)
            userChangeCallback();
    }

    /** Whether the module tree holds the module's settings: read from it, or a stored tree
        written to it. Until then the tree holds defaults, and nothing composed from it is
        written to the module. Always true for the kinds that read nothing in the background. */
    bool holdsModuleValues() const noexcept { return readState == ReadState::read || readState == ReadState::readingAgain; }
    /** The last read, or a stored tree's write, failed and none is queued or running. */
    bool hasUnreadTree() const noexcept
    {
        return readState == ReadState::failed || answersNoFirmware() || readState == ReadState::notLoaded;
    }
    /** The module has answered, at its reads after the usual pauses for a while
        (getNoFirmwareHoldMilliseconds), that it runs no firmware (version 0xFFFF): it has no
        settings to read or write. While a window shows it, it is still read again after the
        usual pauses, and one that then answers with firmware is read. */
    bool hasNoFirmware() const noexcept { return readState == ReadState::noFirmware; }
    /** Its last answer was that it runs no firmware, held for long enough or not yet. */
    bool answersNoFirmware() const noexcept
    {
        return readState == ReadState::startingOrNoFirmware || readState == ReadState::noFirmware;
    }
    /** Whether the module's firmware version may still come from a read on its way or due: its
        settings are being read, or its answer of no firmware has not held long enough. */
    bool isVersionUnsettled() const noexcept { return isReadingTree() || readState == ReadState::startingOrNoFirmware; }
    /** Whether the module tree holds settings read from the module: false for a kind whose tree
        is fixed and whose read gives only its version, which a save stores as it is. */
    virtual bool hasSettingsOfTheModule() const { return true; }
    /** A stored tree was not written to the module (the failure says why), and no read of the
        module has ended since. */
    bool wasStoredTreeNotApplied() const noexcept { return hasUnreadTree() && failureOfStoredTree; }
    /** Reads the module again when its last read failed or answered "no firmware", and no read
        is on its way (the panel shown again, a save, the retry timer). */
    void retryFailedTreeRead();

    /** Hidden (the host's isSessionShown), a failed read is not tried again: the retry sleeps.
        Shown again, it is read at once, and tried again from the shortest pause. */
    void sessionShownChanged (bool shown);

    /** A save needs the read of this module's settings that is queued or running: it does not
        wait behind an open question or notice (TaskQueue::hurry), a rebuild meanwhile does not
        stop it, it fills this configuration's tree even once replaced, and its failure is left to
        the save to report. Each hold is released once. */
    void holdTreeReadForSave();
    void releaseTreeReadForSave();
    bool isTreeReadHeldForSave() const noexcept { return savesHoldingRead > 0; }

    /** Names the module in the session's record of failures already told: slot, kind and unit. */
    juce::String getModuleKey() const;

    /** The variable that shortens, in tests, the first wait before a failed read is tried again. */
    static constexpr const char* retryOverrideVariable = "ZELKQEL_MODULE_READ_RETRY_MS";

    /** The pause before the next try of something that keeps failing, in milliseconds: 2 s
        after the first failure (0 before it), then twice the last pause up to 60 s. */
    static int nextRetryPause (int lastPauseMilliseconds);

    /** How many reads in a row must answer "no firmware", for at least
        getNoFirmwareHoldMilliseconds from the first, before the module counts as without
        firmware: one still starting after a plug or a reset answers so for a while. A failed read
        between them starts the count again. */
    static constexpr int noFirmwareAnswersNeeded = 3;
    /** The variable that shortens, in tests, how long the answers of no firmware must hold. */
    static constexpr const char* noFirmwareHoldOverrideVariable = "ZELKQEL_NO_FIRMWARE_HOLD_MS";
    /** 30 s, unless shortened. */
    static int getNoFirmwareHoldMilliseconds();

    /** Applies a stored module subtree (a session file's child of "Modules") in place of what
        the module tree holds: a read of the module's settings on its way could take values from
        before the writes, so its values are not taken, and the module is read again once the
        stored tree's write has ended when the kind needs it (readTreeAgain). */
    void applyStoredTree (const juce::ValueTree& stored);

    /** A stored tree is about to be applied: a read of the module's settings that is queued or
        running could take values from before its writes, so its values are not taken (here it
        runs on, no longer filling the tree). The tree holds the module's settings no more than
        it did: only a write of the stored tree makes it so. Returns whether a read was dropped. */
    virtual bool dropTreeRead();
    /** Reads the module's settings again, as far as the kind needs after a stored tree's write
        or a failed read. */
    virtual void readTreeAgain() {}

    /** The session has replaced this configuration: its read of the module's settings, queued or
        running, ends at once, without reading further, and changes nothing. A stored tree being
        written writes nothing more (its successor applies it, getStoredTreeBeingApplied). */
    void retire();
    /** The stored tree whose write has not ended; invalid when none is being applied. */
    juce::ValueTree getStoredTreeBeingApplied() const { return readState == ReadState::applying ? storedTreeBeingApplied : juce::ValueTree(); }
    bool isRetired() const noexcept { return retired; }

    /** The status text of a read of the module (e.g. "QEL-C") that failed with `failure`, naming
        the module and its slot; empty for an empty failure. */
    juce::String describeReadFailure (const juce::String& moduleName, const juce::String& failure) const;

protected:
    /** `task`, about to be queued, reads the module's settings into the module tree. */
    void treeReadStarted (ThreadedTask& task);
    /** Whether `task` is that read still: neither ended nor dropped. */
    bool isTreeRead (const ThreadedTask& task) const noexcept { return treeRead.get() == &task; }
    /** The read queued or running, if any. */
    ThreadedTask* getTreeRead() const noexcept { return treeRead.get(); }
    /** Whether the read `task`, which has just ended, is to fill the tree: it is this
        configuration's read, and the configuration is the session's still, or a save waits for
        the values of the module that it read. */
    bool readFillsTree (const ThreadedTask& task) const noexcept
    {
        return isTreeRead (task) && (! retired || savesHoldingRead > 0);
    }
    /** What a read of the module (or the module during a stored tree's write) answered. */
    enum class Answer
    {
        values,     ///< it gave its settings, or took the stored tree's
        failed,     ///< a request failed, or the read was stopped
        noFirmware, ///< it runs no firmware (version 0xFFFF)
        notReady    ///< it did not get ready within the wait
    };

    /** That read has ended with `answer` (`failure` says why when it is not values). A failure
        is tried again later, waiting longer each time; so is an answer of no firmware, which
        counts as the module's once it has held (noFirmwareAnswered). A replaced
        configuration's read that no save waits for counts as stopped. */
    void treeReadEnded (Answer answer, const juce::String& failure = {});
    /** The read queued or running no longer fills the tree; the state goes back to what it was
        before the read. */
    void treeReadDropped();
    /** Whether a read of this configuration that fills the tree is queued or running. */
    bool hasTreeRead() const noexcept { return treeRead != nullptr; }
    /** The kinds that read their settings in the background start with a tree of defaults. */
    void startWithUnreadTree() noexcept { readState = ReadState::unread; }
    /** A stored tree is being written to the module: until that ends the tree does not hold
        what the module has, and a save waits for it. Called by every kind, also one that writes
        at once. */
    void storedTreeApplying();
    /** A stored tree has been written to the module, and it acknowledged every write: the tree
        holds what the module has. */
    void storedTreeApplied();
    /** A stored tree was not written, or not completely (`failure`): the module is unread and its
        settings are read again later, unless it runs no firmware. The caller reports it. */
    void storedTreeNotApplied (Answer answer, const juce::String& failure);
    /** The status text of a stored tree that the module (e.g. "QEL-T") did not take. */
    juce::String describeNotApplied (const juce::String& moduleName, const juce::String& failure) const;
    /** The failure text of a module that runs no firmware. */
    static constexpr const char* noFirmwareText = "the module has no firmware";
    /** The failure text of a module that answers so, not yet for long. */
    static constexpr const char* startingOrNoFirmwareText = "the module answers that it has no firmware; it may still be starting";
    /** Whether a failure of the read that just ended is for the status to show: only the first
        one since the module was last read (also across the configurations that replaced each
        other), and not while a save waits for the read (it reports it). */
    bool reportsTreeReadFailure();

    /** A write of the user's that the module refused, or that failed, may have left the tree
        with a value the module does not hold: `read` is the answer of the module, asked again for
        what it holds, which the caller has taken into the tree when it succeeded. When it failed
        too, the tree holds the module's settings no more: they show as unknown and are read again
        after the usual pause. Returns the text for the status: the write's failure, followed by
        the read's when that failed as well. */
    juce::String takeReadBack (const juce::String& moduleName, const juce::String& writeFailure, const juce::Result& read);

    /** The unit the configuration was made for, as it is listed now; null when it was made for
        none, once the configuration is replaced, or when that unit is no longer connected (then
        no request is made). Never the unit selected since. */
    QELXUInterface::Ptr getUnit() const;
    /** Where a write of the module goes: getUnit, and an empty text. Null and empty for a
        configuration made for no unit, whose writes change only the tree. When the configuration
        has been replaced or its unit is no longer connected, nothing is to be written: the status
        says which unit the change was for, and so does the text returned. */
    juce::String findUnitToWrite (QELXUInterface::Ptr& unit);
    /** The unit the configuration was made for and the order of its reads against its writes. */
    RequestOrder& getRequests() noexcept { return requests; }
    const RequestOrder& getRequests() const noexcept { return requests; }

    SessionHost& getHost() const noexcept { return host; }
    SessionStatus& getStatus() const noexcept { return status; }

    juce::ValueTree tree;

private:
    juce::ListenerList<Listener> listeners;
    SessionHost& host;
    const int slot;
    SessionStatus& status;
    juce::WeakReference<ThreadedTask> treeRead; // the read that fills the tree, queued or running
    ReadState readState = ReadState::read;      // the kinds that read nothing hold their settings
    juce::String treeReadFailure;               // why, in the failed states
    bool failureOfStoredTree = false;           // the failure was a stored tree's write
    int noFirmwareAnswers = 0;                  // answers of no firmware in a row
    juce::uint32 firstNoFirmwareAnswer = 0;     // millisecond counter at the first of them
    bool readAfterStoredTree = false;           // a read dropped for a stored tree is to be made again
    juce::ValueTree storedTreeBeingApplied;     // while applying
    std::function<void()> treeReadCallback;
    std::function<void()> userChangeCallback;
    bool retired = false; // replaced by the session's next configuration
    RequestOrder requests;
    int savesHoldingRead = 0;

    /** Tries a failed read again after a pause that doubles at each failure (2 s up to 60 s),
        only while a window shows the session. */
    struct RetryTimer : juce::Timer
    {
        explicit RetryTimer (ModuleSessionConfiguration& c) : configuration (c) {}
        void timerCallback() override;
        /** Starts the next pause: the first one, or twice the last up to the longest. */
        void startNextPause();
        ModuleSessionConfiguration& configuration;
        int nextDelayMilliseconds = 0;
    };
    RetryTimer retryTimer { *this };
    /** Starts the next pause before a failed read is tried again, while a window shows the
        session. */
    void startRetryPause();

    /** Takes the end of a read or of a stored tree's write into the state, tries a failure
        again later, and tells the session and the listeners. */
    void treeStateEnded (Answer answer, const juce::String& failure, bool storedTree);
    /** The tree no longer holds what the module has (`failure` says why): it shows as unknown
        until a read, on its way or tried again after the usual pause, has read it. */
    void treeValuesLost (const juce::String& failure);
    /** Takes an answer of no firmware into the state: it counts as the module's only once it
        has held (noFirmwareAnswersNeeded, getNoFirmwareHoldMilliseconds). */
    void noFirmwareAnswered (const juce::String& failure, bool storedTree);
    /** The one place where the state changes, logged: with it the failure and whose it is. */
    void setReadState (ReadState state, const juce::String& failure = {}, bool ofStoredTree = false);
    void sendTreeStateChanged();

    JUCE_DECLARE_NON_COPYABLE (ModuleSessionConfiguration)
};
