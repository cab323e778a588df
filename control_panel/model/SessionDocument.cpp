#include "SessionDocument.h"

#include "Identifiers.h"
#include "QELXUInterfaces.h"
#include "SafeXmlReader.h"
#include "SessionHost.h"
#include "SettingsStore.h"
#include "TextFileReplacer.h"

namespace
{
const juce::String crLf ("\r\n");

juce::String withCrLf (juce::String text)
{
    return text.replace (crLf, "\n").replace ("\n", crLf);
}
}

Session::Document::Document (Session& owner, const juce::String& productName)
    : juce::FileBasedDocument (fileExtension,
                               juce::String ("*.") + fileExtension + ";*." + productName,
                               openDialogTitle,
                               saveDialogTitle),
      session (owner),
      wildcard (juce::String ("*.") + fileExtension + ";*." + productName)
{
}

juce::String Session::Document::getDocumentTitle()
{
    return getFile().getFileNameWithoutExtension();
}

juce::String Session::Document::getSelectedProductName() const
{
    auto unit = session.getHost().getInterfaces().getSelected();
    return unit != nullptr ? unit->getProductName() : juce::String();
}

juce::File Session::Document::getLastDocumentOpened()
{
    const auto model = getSelectedProductName();
    if (model.isEmpty())
        return {};

    // The settings file is read from disk: only an absolute path names a file.
    const auto path = session.getHost().getSettingsStore().getTree()[SettingsStore::lastSessionFileKey (model)].toString();
    return juce::File::isAbsolutePath (path) ? juce::File (path) : juce::File();
}

void Session::Document::setLastDocumentOpened (const juce::File& file)
{
    const auto model = getSelectedProductName();
    if (model.isEmpty())
        return;

    session.getHost().getSettingsStore().getTree().setProperty (SettingsStore::lastSessionFileKey (model), file.getFullPathName(), nullptr);
}

juce::File Session::Document::getSuggestedSaveAsFile (const juce::File& defaultFile)
{
    auto folder = defaultFile.getParentDirectory();

    if (! folder.isDirectory() && folder == juce::File::getSpecialLocation (juce::File::userDocumentsDirectory))
        folder.createDirectory();

    if (! folder.isDirectory())
        folder = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    return juce::FileBasedDocument::getSuggestedSaveAsFile (folder.getChildFile (defaultFile.getFileName()));
}

juce::File Session::Document::getSaveAsStartFile()
{
    const auto current = getFile().existsAsFile() ? getFile() : getLastDocumentOpened();

    auto name = juce::File::createLegalFileName (getDocumentTitle());
    if (name.isEmpty())
        name = "unnamed";

    const auto start = current.existsAsFile() || current.getParentDirectory().isDirectory()
                           ? current.getSiblingFile (name)
                           : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (name);
    return getSuggestedSaveAsFile (start);
}

//==============================================================================
juce::String Session::Document::createFileText (const juce::ValueTree& sessionTree, const juce::ValueTree& settingsTree)
{
    auto copy = sessionTree.createCopy();
    const auto userInterface = settingsTree.getChildWithName (Identifiers::get().UserInterface);
    if (userInterface.isValid())
        copy.appendChild (userInterface.createCopy(), nullptr);

    // The framework's default layout: declaration, empty line, indented elements, long
    // attribute lists wrapped at 60 characters.
    const auto xml = copy.createXml();
    return xml != nullptr ? withCrLf (xml->toString()) : juce::String();
}

juce::Result Session::Document::saveDocument (const juce::File& file)
{
    const auto path = file.getFullPathName();
    const auto unread = session.getModuleReadFailure();
    const auto text = unread.isEmpty() ? createFileText (session.getTree(), session.getHost().getSettingsStore().getTree())
                                       : juce::String();

    const auto written = unread.isNotEmpty() ? juce::Result::fail (unread)
                         : text.isNotEmpty() ? TextFileReplacer::replaceWithText (file, text)
                                             : juce::Result::fail ("the session could not be converted to XML");

    if (written.wasOk())
    {
        lastSaveFailure.clear();
        juce::Logger::writeToLog (crLf + "Saved " + path + crLf);
        return juce::Result::ok();
    }

    // The replacer's text names the file, then the reason.
    const auto named = "Unable to write " + path + ": ";
    auto reason = written.getErrorMessage();
    if (reason.startsWith (named))
        reason = reason.substring (named.length());
    juce::Logger::writeToLog (crLf + "Failed to save " + path + crLf);
    lastSaveFailure = "Unable to save '" + path + "': " + reason;
    return juce::Result::fail (lastSaveFailure);
}

void Session::Document::saveDocumentAsync (const juce::File& file, std::function<void (juce::Result)> callback)
{
    if (session.isReadingModules())
        juce::Logger::writeToLog ("Save of " + file.getFullPathName() + " waits for the module reads");

    // Kept by the session until this save has ended, even when a rebuild replaces it meanwhile.
    ++savesWaiting;
    juce::WeakReference<Document> self (this);
    session.whenModulesRead ([self, file, callback = std::move (callback)] {
        auto* document = self.get();
        if (document == nullptr)
            return;

        --document->savesWaiting;
        const auto result = document->saveDocument (file);
        document->session.documentSaved (*document, file, result.wasOk());
        if (callback)
            callback (result);
    });
}

//==============================================================================
juce::Result Session::Document::loadDocument (const juce::File& file)
{
    const auto& ids = Identifiers::get();
    juce::Logger::writeToLog (crLf + "Load session file " + file.getFullPathName());

    // A session file is hostile until the one safe reader has accepted it.
    juce::String failure;
    const auto xml = SafeXmlReader::readFile (file, failure);
    auto loaded = xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();

    if (! loaded.hasType (ids.ZelkQELSession))
    {
        const juce::String invalid ("Invalid file format");
        juce::Logger::writeToLog (invalid);
        return juce::Result::fail (invalid);
    }

    if (loaded[ids.QELModel] != session.getTree()[ids.QELModel])
    {
        const juce::String otherModel ("This session is for a different QEL type.");
        juce::Logger::writeToLog (otherModel);
        return juce::Result::fail (otherModel);
    }

    const auto userInterface = loaded.getChildWithName (ids.UserInterface);
    if (userInterface.isValid())
    {
        loaded.removeChild (userInterface, nullptr);

        // Only the groups' "Expanded" flags of the file reach the settings.
        if (session.getHost().getInterfaces().getSelected() != nullptr)
            session.getHost().getSettingsStore().applyUserInterfaceState (userInterface);
    }

    session.loadFromTree (loaded);

    juce::Logger::writeToLog ("   load OK");
    return juce::Result::ok();
}
