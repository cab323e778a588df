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

    Document (Session& session, const juce::String& productName);

    juce::String getDocumentTitle() override;
    juce::Result loadDocument (const juce::File& file) override;
    /** Writes the session tree and the settings' "UserInterface" into the file. Refused while a
        module subtree holds no values of its module (its read failed): the file would hold
        defaults that, loaded later, would be written to the unit. */
    juce::Result saveDocument (const juce::File& file) override;
    /** The save of every command: waits, without holding up the message thread, until no module
        read is queued or running (their results come back on that thread), then saves. */
    void saveDocumentAsync (const juce::File& file, std::function<void (juce::Result)> callback) override;
    /** Whether a save waits for the module reads. */
    bool isSaving() const noexcept { return savesWaiting > 0; }
    juce::File getLastDocumentOpened() override;
    void setLastDocumentOpened (const juce::File& file) override;

    /** The framework's suggestion, in a folder that exists: with no earlier file it offers the
        user's Documents folder, which a fresh account may not have yet; that folder is made
        here, and the home folder offered when it cannot be. */
    juce::File getSuggestedSaveAsFile (const juce::File& defaultFile) override;

    /** Where a save dialog starts, as the framework's own: the document's name beside its file
        or the last file, else in the Documents folder ("unnamed" for an untitled document). */
    juce::File getSaveAsStartFile();

    /** The files the dialogs offer: "*.qelsession" and "*." followed by the product name. */
    const juce::String& getFileWildcard() const noexcept { return wildcard; }

    /** Why the last save failed ("Unable to save '<path>': <reason>"), empty after a success. */
    const juce::String& getLastSaveFailure() const noexcept { return lastSaveFailure; }

    /** The text of a session file for the session tree and the settings' "UserInterface". */
    static juce::String createFileText (const juce::ValueTree& sessionTree, const juce::ValueTree& settingsTree);

private:
    juce::String getSelectedProductName() const;

    Session& session;
    const juce::String wildcard;
    juce::String lastSaveFailure;
    int savesWaiting = 0;

    JUCE_DECLARE_WEAK_REFERENCEABLE (Document)
    JUCE_DECLARE_NON_COPYABLE (Document)
};
