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
    static constexpr const char* saveDialogTitle = "Save settings";

    Document (Session& session, const juce::String& productName);

    juce::String getDocumentTitle() override;
    juce::Result loadDocument (const juce::File& file) override;
    juce::Result saveDocument (const juce::File& file) override;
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

    JUCE_DECLARE_NON_COPYABLE (Document)
};
