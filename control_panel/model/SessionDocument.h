#pragma once

#include "Session.h"

#include <juce_gui_extra/juce_gui_extra.h>

/** The session's file: reads and writes session files ("qelsession", the session tree as XML with
    CR LF line ends) for the framework's file-based document, which supplies the dialogs, the
    questions about unsaved changes and the changed flag. Remembers the last file per product name.
    Made by the session at every tree build with a unit; message thread only. */
class Session::Document : public juce::FileBasedDocument
{
public:
    static constexpr const char* fileExtension = "qelsession";
    static constexpr const char* openDialogTitle = "Load settings";
    static constexpr const char* saveDialogTitle = "Save settings";
    /** Why a save is refused when the unit it was asked on has gone, or another took its place. */
    static constexpr const char* unitGoneReason = "the QEL this session was for is no longer connected";
    /** Why a save is refused when the unit has not answered the read of its QEL-C status within
        the save's limit. */
    static constexpr const char* statusUnreadReason = "the QEL did not answer the read of the QEL-C module's status in time";

    Document (Session& session, const juce::String& productName);

    juce::String getDocumentTitle() override;
    juce::Result loadDocument (const juce::File& file) override;
    /** The framework's load of a file (with its failure alert), after which the document stays
        changed when a module did not take the settings the file held for it. */
    juce::Result loadFrom (const juce::File& file, bool showMessageOnFailure, bool showWaitCursor = true);
    /** Writes the session tree and the settings' "UserInterface" into the file. A module subtree
        that holds no values of its module (its read failed) keeps what the file being written
        over holds for that module; without such settings it is left out as an empty "Module":
        defaults in the file, loaded later, would be written to the unit. The session's status
        then says which slot was kept from the file or left out, and why. */
    juce::Result saveDocument (const juce::File& file) override;
    /** The save of every command. It waits, without holding up the message thread, for the
        module reads that its values need: those queued or running when it is asked, a new one of
        each module whose read failed, and a read of each QEL-C module's status; not for reads
        that later rebuilds bring, and at most `saveWaitLimitMilliseconds`. It is refused,
        writing nothing, when the unit it was asked on has gone or another has taken its place,
        or when a QEL-C status has not come by then. `callback` is called once. */
    void saveDocumentAsync (const juce::File& file, std::function<void (juce::Result)> callback) override;
    /** Whether a save of this document waits for the module reads. */
    bool isSaving() const noexcept { return savesWaiting > 0; }

    /** The longest a save waits for module reads: a QEL-T read's wait for its module and a QEL-C
        read one after the other, with room to spare. */
    static constexpr int saveWaitLimitMilliseconds = 8000;
    /** The variable that shortens that limit in tests. */
    static constexpr const char* saveWaitLimitOverrideVariable = "ZELKQEL_SAVE_WAIT_LIMIT_MS";
    juce::File getLastDocumentOpened() override;
    void setLastDocumentOpened (const juce::File& file) override;

    /** The framework's suggestion, in a folder that exists: with no earlier file it offers the
        user's Documents folder, which a fresh account may not have yet; that folder is made
        here, and the home folder offered when it cannot be. */
    juce::File getSuggestedSaveAsFile (const juce::File& defaultFile) override;

    /** Where a save dialog starts: a document's own file, named as a save writes it; for an
        untitled document a free name beside the last file, else in the Documents folder
        ("unnamed"). */
    juce::File getSaveAsStartFile();

    /** Where an open dialog starts: the document's own file, else the last file saved or opened
        for this product, else the folder of the last one saved or opened in this run (whatever
        unit it was for, also after a new session), else the Documents folder. Never the
        program's working folder. */
    juce::File getOpenStartFile();

    /** The file a name chosen for saving is written to: a session file always ends in
        ".qelsession", added to any name that lacks it ("bench.v2", "..sess", a name ending in the
        product name), after dropping the dots and blanks a name may end with ("sp  " and
        "dots..." give "sp.qelsession" and "dots.qelsession"). */
    static juce::File withSessionFileEnding (const juce::File& chosen);

    /** The files the dialogs offer: "*.qelsession" and "*." followed by the product name. */
    const juce::String& getFileWildcard() const noexcept { return wildcard; }

    /** The document's own file, else the last file saved or opened for this product; none when
        neither is in a folder that exists. */
    juce::File getRecentSessionFile();

    /** Why the last save failed ("Unable to save '<path>': <reason>"), empty after a success. */
    const juce::String& getLastSaveFailure() const noexcept { return lastSaveFailure; }

    /** The text of a session file for the session tree and the settings' "UserInterface". */
    static juce::String createFileText (const juce::ValueTree& sessionTree, const juce::ValueTree& settingsTree);

    /** The unit a save (or any request of the user) was asked on: its device instance id,
        module kinds, and the name notices give it. */
    struct SavedUnit
    {
        bool any = false;
        juce::String instanceId;
        juce::Array<juce::uint8> moduleTypes;
        juce::String name;
        int departures = 0; ///< how often the unit had left the list by then (the device list's count)
    };
    /** The unit selected now; `any` is false when none is. */
    SavedUnit describeSelectedUnit() const;
    /** Whether the unit selected now is the one described: the same device instance id and the
        same modules. A session asked about on one unit is never written for another. */
    bool isSelectedUnit (const SavedUnit& askedOn) const;
    /** Why a request asked on that unit cannot be carried out on the unit selected now ("<name>
        is no longer connected", or no longer the one selected); empty when it is that unit. */
    juce::String whyNotSelected (const SavedUnit& askedOn) const;

    /** Why a request asked on that unit meets another unit now, or the same one after it went
        ("<name> is no longer connected", "... came back with other modules", "... was
        unplugged or restarted since" when it has left the list, or may have, since it was asked
        on); empty when it is the same unit still. */
    juce::String whyWentSince (const SavedUnit& askedOn) const;

    /** Writes a session captured earlier, when a question about saving it was asked, whose unit
        has gone since (`why` says how): nothing is asked of any unit and nothing waited for.
        `notice` then gets the text that says the file holds the session as it was when the
        question was asked. Refused, writing nothing, when the unit's own settings had not been
        read then. Any document's file may be written so, also when none is shown. */
    static juce::Result saveCaptured (Session& session, const juce::File& file, const SavedState& captured, const juce::String& why,
                                      juce::String& notice);

    /** Whether the last save that was written left a module's settings out: the document then
        stays changed, so that closing it asks again. */
    bool lastSaveLeftModulesOut() const noexcept { return leftModulesOut; }

private:
    /** The session tree of the file a save is about to replace; invalid when there is none or it
        cannot be read. */
    static juce::ValueTree readReplacedSession (const juce::File& file);
    /** Replaces the file with the text after a complete, checked write; the failure's reason. */
    static juce::Result replaceFile (const juce::File& file, const juce::String& text);
    /** The notice of a save whose file holds module settings kept from the file it replaced, or
        none for a module; empty when neither. */
    static juce::String describeSaved (const juce::String& saved, const juce::StringArray& kept, const juce::StringArray& leftOut);
    juce::Result writeFile (const juce::File& file, const std::vector<ModuleSessionConfiguration::Ptr>& held,
                            const SavedUnit& askedOn);
    juce::Result failed (const juce::String& path, juce::String reason);
    /** Shows on the status bar that a save waits, or clears that once no save of the session waits. */
    void showSaveWaiting (const juce::File& file);
    void clearSaveWaiting();
    juce::String getSelectedProductName() const;

    Session& session;
    const juce::String wildcard;
    juce::String lastSaveFailure;
    int savesWaiting = 0;
    bool leftModulesOut = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Document)
    JUCE_DECLARE_NON_COPYABLE (Document)
};
