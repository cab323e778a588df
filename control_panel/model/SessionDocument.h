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

    /** The text of a session file for the session tree and the settings' "UserInterface". */
    static juce::String createFileText (const juce::ValueTree& sessionTree, const juce::ValueTree& settingsTree);

private:
    juce::String getSelectedProductName() const;

    Session& session;

    JUCE_DECLARE_NON_COPYABLE (Document)
};
