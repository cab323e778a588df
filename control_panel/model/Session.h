#pragma once

#include "ModuleSessionConfiguration.h"
#include "RequestOrder.h"
#include "SessionStatus.h"

#include <juce_data_structures/juce_data_structures.h>
#include <juce_events/juce_events.h>

#include <functional>
#include <memory>
#include <vector>

class BluetoothSessionConfiguration;
class ComboSessionConfiguration;
class TDMSessionConfiguration;
class SessionHost;
class QELXUInterfaces;

/** The control panel's model of the selected unit: keeps the session tree ("ZelkQELSession") in
    step with the unit, writes the changes asked of it to the unit, follows the driver's
    notifications, resets the unit for a new session and applies loaded session trees. Owns one
    module configuration per slot and the session document. Message thread only, except the two
    driver notifications, which only post work back to it. */
class Session : private juce::ChangeListener,
                private juce::ValueTree::Listener,
                private juce::ActionListener,
                private QELXUInterface::Listener
{
public:
    class Document;

    /** One channel: module slot, index within the module, number across the unit. */
    struct Channel
    {
        int slot = 0;
        int index = 0;
        int number = 0;
    };

    /** The text that another program broadcasts after it changed a control of the unit. */
    static constexpr const char* controlChangeMessage = "Zelk QEL control change";

    explicit Session (SessionHost& host);
    ~Session() override;

    /** How notices name a unit: its custom name, else its product and serial number
        ("Zelk QEL-AC QEL000011"). */
    static juce::String nameOf (const QELXUInterface& unit) { return RequestOrder::nameOf (unit); }

    /** Builds the tree anew for the selected unit, then tells the change listeners synchronously.
        The settings that need a request of the unit are read away from the message thread: the
        tree holds them as void until they come (isReadingUnit), and each module reads its own. */
    void refresh();
    void buildTreeFromHardware (QELXUInterface::Ptr unit, bool autoFirmwareUpdate);
    /** Whether the unit's own settings (sample rate, clock, ASIO and WASAPI, the inputs' gains
        and power) are still being read into the tree after a rebuild. */
    bool isReadingUnit() const noexcept { return readingUnit; }

    bool isConnected() const;
    /** The unit the tree was built for, as it is listed now (a rescan lists it as a new object);
        null when it is no longer listed. Never the unit selected since, before the tree is built
        for it. */
    QELXUInterface::Ptr getUnit() const;
    /** The unit object the tree was built for, listed or not; null before the first build. */
    QELXUInterface::Ptr getBuiltForUnit() const noexcept { return requests.getUnit(); }
    int getSampleRate() const;
    int getASIOBufferSize() const;
    juce::Array<int> getASIOBufferSizes() const;

    juce::ValueTree getTree() const { return tree; }
    juce::ValueTree getInputTree (Channel channel) const;
    Document* getDocument() const noexcept { return document.get(); }
    SessionHost& getHost() const noexcept { return host; }

    /** The channel of an input or output numbered across the unit (slot and index from the
        selected unit's modules; slot 0, index 0 when unknown). */
    Channel getInputChannel (int number) const;
    Channel getOutputChannel (int number) const;

    ModuleSessionConfiguration::Ptr getModuleConfiguration (int slot) const;

    /** A window has come to show the session, or none shows it any more (the host's
        isSessionShown): the module configurations' retries of failed reads follow. */
    void sessionShownChanged (bool shown);
    juce::ReferenceCountedObjectPtr<BluetoothSessionConfiguration> getBluetoothSessionConfiguration (int slot) const;
    juce::ReferenceCountedObjectPtr<ComboSessionConfiguration> getComboSessionConfiguration (int slot) const;
    juce::ReferenceCountedObjectPtr<TDMSessionConfiguration> getTDMSessionConfiguration (int slot) const;

    // Writers: each result goes into the status value and most log one line.
    void setMicGain (Channel channel, int gain);
    void setConstantCurrent (Channel channel, bool on);
    void setAmpGain (Channel channel);
    /** False when the unit did not take the source: the tree then holds the source read back. */
    bool setClockSource (juce::uint8 source);
    void setWASAPIEnabled (bool enabled);
    void setASIOBufferSize (int size);

    void reset();
    void newSession();
    void loadFromTree (const juce::ValueTree& loaded);
    /** Applies the session tree of a file: as loadFromTree, and a module that does not take its
        settings from it leaves the session changed. */
    void loadFromFileTree (const juce::ValueTree& loaded)
    {
        storedTreesFromFile = true;
        loadFromTree (loaded);
    }

    /** Whether a module did not take the settings that the last session file (or new session)
        held for it, and has not been read since: the session then differs from the unit. */
    bool leftStoredTreesUnapplied() const;
    /** Whether a module configuration still reads its module's settings into its subtree (its
        values there are the defaults until then), or the unit's own settings are still being
        read (isReadingUnit). */
    bool isReadingModules() const;
    /** Calls `callback` on the message thread once the reads of the module settings of
        `configurations`, and the read of the unit's own settings, have ended, or after at most
        `limitMilliseconds` (no limit when negative): at once when none reads. Module reads that
        a rebuild brings meanwhile are not waited for. Never waits on the thread. */
    void whenModulesRead (std::vector<ModuleSessionConfiguration::Ptr> configurations, int limitMilliseconds,
                          std::function<void()> callback, std::shared_ptr<const int> alsoPending = nullptr);
    /** Reads, on the poll worker, the status of every QEL-C module whose settings the tree
        holds, for a save (the module switches its variable supply off itself on an
        over-current). Returns the count of those reads still on their way, which
        whenModulesRead can also wait for; the message thread never waits for them. */
    std::shared_ptr<const int> readStatusForSave();
    /** Ends every wait of whenModulesRead at once, as if its limit had passed: each callback
        runs now, with the reads that have not ended still going. For a quit that cannot wait. */
    void endModuleReadWaitsNow();
    /** The configurations whose reads a save needs: those reading now, and those whose read
        failed, which read again. Each is held for the save until releaseModuleReads. */
    std::vector<ModuleSessionConfiguration::Ptr> holdModuleReadsForSave();
    static void releaseModuleReads (const std::vector<ModuleSessionConfiguration::Ptr>& held);
    /** A copy of the session tree to save. A module subtree that does not hold its module's
        values is taken from a configuration in `held` (a replaced one of the same slot whose
        read ended); failing that, from `replaced`, the session tree of the file being written
        over, when it holds settings for a module of that kind in the slot (they are kept, never
        erased by a save); failing that, it is left out as an empty "Module", which opening the
        file skips. `kept` and `leftOut` get one line per such slot saying why, and the module's
        later failed reads are not told again. */
    juce::ValueTree createTreeToSave (const std::vector<ModuleSessionConfiguration::Ptr>& held, const juce::ValueTree& replaced,
                                      juce::StringArray& kept, juce::StringArray& leftOut)
    {
        return createTreeToSave (captureForSave (held), replaced, kept, leftOut);
    }
    juce::ValueTree createTreeToSave (const std::vector<ModuleSessionConfiguration::Ptr>& held, juce::StringArray& leftOut)
    {
        juce::StringArray kept;
        return createTreeToSave (held, {}, kept, leftOut);
    }

    /** The session as it stands at one moment, for a save made later (a question's answer saves
        what it asked about): a copy of the tree, the module subtrees that did not hold their
        module's values then, and why. Taking it asks nothing of the unit. */
    struct SavedState
    {
        struct UnreadModule
        {
            int slot = 0;
            juce::Identifier type;
            juce::String moduleKey;
            juce::String reason;
        };
        juce::ValueTree tree;
        std::vector<UnreadModule> unreadModules;
        bool unitRead = true; ///< the unit's own settings had been read
    };
    /** The session now; a module subtree without its values is taken from a configuration in
        `held` (as createTreeToSave). */
    SavedState captureForSave (const std::vector<ModuleSessionConfiguration::Ptr>& held = {}) const;
    /** The tree to save from a captured session, as createTreeToSave makes it. */
    juce::ValueTree createTreeToSave (const SavedState& captured, const juce::ValueTree& replaced, juce::StringArray& kept,
                                      juce::StringArray& leftOut);

    /** Whether a save of the session file waits, a save of a document that a rebuild replaced
        included. */
    bool isSaving() const;
    /** Calls `callback` on the message thread once no save of the session file waits: at once
        when none does, else after the last one has ended and its own completion has run. It gets
        the reason of a save that failed meanwhile, empty when every one was written. */
    void whenSavesEnded (std::function<void (const juce::String& failure)> callback);

    void addChangeListener (juce::ChangeListener* listener) { changeBroadcaster.addChangeListener (listener); }
    void removeChangeListener (juce::ChangeListener* listener) { changeBroadcaster.removeChangeListener (listener); }

    /** The failure text of the last device operation, empty when none. */
    SessionStatus status;

private:
    void changeListenerCallback (juce::ChangeBroadcaster*) override;
    void valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property) override;
    void actionListenerCallback (const juce::String& message) override;
    /** Another program's change, or the unit shown listed anew: refreshes once no value of the
        page is being changed (the host decides). */
    void refreshOnceValueIsEntered();
    void sampleRateChanged() override;
    void asioBufferSizeChanged() override;

    QELXUInterface::Ptr getSelectedUnit() const;
    /** Where a write goes: the listed unit the tree was built for; null (and true) when it was
        built for none, whose writes change only the tree. False when that unit is no longer
        connected: nothing is to be written, the status says which unit the change was for, and
        `node`'s listeners are told `property` again, so the control that asked shows the tree. */
    bool findUnitToWrite (QELXUInterface::Ptr& unit, juce::ValueTree node, const juce::Identifier& property);
    /** Reads the ASIO instance record of the selected unit; false when none is read. */
    bool readASIOInstance (TUsbAudioAsioInstanceInfo& info) const;
    void listenTo (QELXUInterface::Ptr unit);
    void stopListening();
    void applyNotifiedSampleRate();
    void applyNotifiedASIOBufferSize();
    /** Reads one value the driver told of a change of, on the poll worker, into `property`. */
    void readNotifiedValue (const juce::Identifier& property, std::function<juce::var (const QELXUInterface&, const QELXUInterfaces&)> read);
    void markDocumentChanged();
    /** A module's read or stored tree's write has ended: a stored tree that it did not take
        marks the document changed. */
    void markIfStoredTreeNotApplied (const ModuleSessionConfiguration& ended);
    void moduleTreeReadEnded();
    void callWaitersWhenRead();
    void endReadWaitsPastTheirLimit();
    /** After a save: remembers a written file as the last session file, drops the replaced
        documents whose saves have ended, gives the file to the current document when a replaced
        one wrote the current tree into it, and calls those waiting for the saves to end. */
    void documentSaved (Document& saved, const juce::File& file, bool ok);
    void callWaitersWhenSaved();
    struct UnitValues;
    /** Reads the unit's own settings; on the poll worker. */
    static UnitValues readUnitValuesOf (QELXUInterface& unit, QELXUInterfaces& interfaces);
    /** Posts that read; its values go into the tree unless the tree was built anew meanwhile. */
    void readUnitValues (QELXUInterface::Ptr unit);
    void takeUnitValues (const QELXUInterface& unit, const UnitValues& values, const RequestOrder::Stamp& asked);
    /** After a write of an input's "MicGain" or "ConstantCurrent" that the unit refused, or that
        failed, reads the setting back into the tree (void when that read fails too). Returns the
        text for the status: empty when `written` succeeded. */
    juce::String readBackInput (QELXUInterface& unit, Channel channel, const juce::Identifier& property, const juce::Result& written);
    // False when the file is refused (a gain the unit does not have): the load then stops. Both
    // stop at a failure reported since failuresBefore, not at one from before the load.
    bool applyInputs (const juce::ValueTree& loadedInputs, int failuresBefore);
    void applyOutputs (const juce::ValueTree& loadedOutputs, int failuresBefore);

    std::unique_ptr<Document> document;
    // The folder of the session file last saved or opened in this run, whichever unit it was for.
    juce::File lastSessionFolder;
    // Documents that a rebuild replaced while a save of theirs waited for the module reads.
    std::vector<std::unique_ptr<Document>> replacedDocuments;
    struct ReadWaiter
    {
        std::vector<ModuleSessionConfiguration::Ptr> configurations;
        std::function<void()> callback;
        std::shared_ptr<const int> alsoPending; // further reads waited for, while above 0
        juce::uint32 deadline = 0;              // millisecond counter; 0: none
        /** Whether a read it waits for is still on its way. */
        bool isReading (bool unitBeingRead) const;
    };
    std::vector<ReadWaiter> waitingForReads;

    /** Ends the waits whose time is up, while any has a limit. */
    struct ReadWaitTimer : juce::Timer
    {
        explicit ReadWaitTimer (Session& s) : session (s) {}
        void timerCallback() override { session.endReadWaitsPastTheirLimit(); }
        Session& session;
    };
    ReadWaitTimer readWaitTimer { *this };
    std::vector<std::function<void (const juce::String&)>> waitingForSaves;
    juce::String saveFailureWhileWaited;
    juce::ChangeBroadcaster changeBroadcaster;
    SessionHost& host;
    juce::ValueTree tree;
    juce::ReferenceCountedArray<ModuleSessionConfiguration> configurations;
    // The unit whose notifications the session receives, held until it has left its listeners.
    QELXUInterface::Ptr listenedUnit;
    // The unit the tree was last built for, and the order of the reads of it against the
    // session's writes: a read is taken only for the values that no write changed since it was
    // asked, and not at all once the tree was built anew.
    RequestOrder requests;
    bool ownReactionOff = false;
    // Whether the read of the unit's own settings is on its way.
    bool readingUnit = false;
    // The stored trees last applied came from a session file (not a new session's defaults).
    bool storedTreesFromFile = false;
    juce::WeakReference<Session> selfReference;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Session)
    JUCE_DECLARE_NON_COPYABLE (Session)
};
