#include "SessionDocument.h"

#include "Identifiers.h"
#include "QELXUInterfaces.h"
#include "SafeXmlReader.h"
#include "SessionHost.h"
#include "SettingsStore.h"
#include "ShortenablePause.h"
#include "TaskQueue.h"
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
    if (file != juce::File())
        session.lastSessionFolder = file.getParentDirectory();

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

juce::File Session::Document::getRecentSessionFile()
{
    // A file whose folder has gone counts as none.
    for (const auto& file : { getFile(), getLastDocumentOpened() })
        if (file != juce::File() && file.getParentDirectory().isDirectory())
            return file;
    return {};
}

juce::File Session::Document::getOpenStartFile()
{
    if (const auto file = getRecentSessionFile(); file != juce::File())
        return file;
    if (session.lastSessionFolder.isDirectory())
        return session.lastSessionFolder;
    const auto documents = juce::File::getSpecialLocation (juce::File::userDocumentsDirectory);
    return documents.isDirectory() ? documents : juce::File::getSpecialLocation (juce::File::userHomeDirectory);
}

juce::File Session::Document::getSaveAsStartFile()
{
    // A session with a file offers that file's own name (report.txt.qelsession stays that; the
    // framework would make it report.qelsession, a second file), as the save writes it.
    if (getFile() != juce::File() && getFile().getParentDirectory().isDirectory())
        return withSessionFileEnding (getFile());

    auto name = juce::File::createLegalFileName (getDocumentTitle());
    if (name.isEmpty())
        name = "unnamed";

    // Beside the last file saved or opened (for this product, else in this run), else in Documents.
    const auto recent = getRecentSessionFile();
    const auto start = recent != juce::File()                    ? recent.getSiblingFile (name)
                       : session.lastSessionFolder.isDirectory() ? session.lastSessionFolder.getChildFile (name)
                                                                 : juce::File::getSpecialLocation (juce::File::userDocumentsDirectory).getChildFile (name);
    return getSuggestedSaveAsFile (start);
}

juce::File Session::Document::withSessionFileEnding (const juce::File& chosen)
{
    // Dots and blanks at the end of a name are dropped alike, before the ending is looked for.
    auto name = chosen.getFileName().trimCharactersAtEnd (". \t");
    if (name.isEmpty())
        name = chosen.getFileName();
    const auto trimmed = chosen.getSiblingFile (name);
    return trimmed.hasFileExtension (fileExtension) ? trimmed : chosen.getSiblingFile (name + "." + fileExtension);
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

Session::Document::SavedUnit Session::Document::describeSelectedUnit() const
{
    SavedUnit described;
    if (auto unit = session.getHost().getInterfaces().getSelected())
    {
        described.any = true;
        described.instanceId = unit->getDeviceInstanceId();
        described.moduleTypes = unit->getOpenedModuleTypes();
        described.name = Session::nameOf (*unit);
        described.departures = session.getHost().getInterfaces().getDepartures (described.instanceId);
    }
    return described;
}

juce::String Session::Document::whyWentSince (const SavedUnit& askedOn) const
{
    if (isSelectedUnit (askedOn))
        return session.getHost().getInterfaces().getDepartures (askedOn.instanceId) != askedOn.departures
                   ? askedOn.name + " was unplugged or restarted since"
                   : juce::String();
    const auto now = describeSelectedUnit();
    if (now.any && now.instanceId == askedOn.instanceId)
        return askedOn.name + " came back with other modules";
    return whyNotSelected (askedOn);
}

juce::String Session::Document::whyNotSelected (const SavedUnit& askedOn) const
{
    if (isSelectedUnit (askedOn))
        return {};
    if (! askedOn.any)
        return "QEL not found";
    // The same unit back with other modules is not the one asked on either.
    const auto now = describeSelectedUnit();
    if (now.any && now.instanceId == askedOn.instanceId)
        return unitGoneReason;
    if (session.getHost().getInterfaces().getListedInstanceIds().contains (askedOn.instanceId))
        return askedOn.name + " is no longer the QEL selected";
    return askedOn.name + " is no longer connected";
}

bool Session::Document::isSelectedUnit (const SavedUnit& askedOn) const
{
    const auto now = describeSelectedUnit();
    return askedOn.any && now.any && now.instanceId == askedOn.instanceId && now.moduleTypes == askedOn.moduleTypes;
}

juce::Result Session::Document::saveDocument (const juce::File& file)
{
    return writeFile (file, {}, {});
}

juce::Result Session::Document::writeFile (const juce::File& file, const std::vector<ModuleSessionConfiguration::Ptr>& held,
                                           const SavedUnit& askedOn)
{
    const auto path = file.getFullPathName();

    // The tree is the unit's now connected: written only when that is the unit the save was
    // asked on, with the same modules.
    if (askedOn.any && ! isSelectedUnit (askedOn))
        return failed (path, whyNotSelected (askedOn));

    // Only reached once the save's wait has passed its limit: the file would hold no values of
    // the unit's own.
    if (session.isReadingUnit())
        return failed (path, "the settings of the QEL itself were still being read");

    juce::StringArray kept, leftOut;
    const auto written = replaceFile (file, createFileText (session.createTreeToSave (held, readReplacedSession (file), kept, leftOut),
                                                            session.getHost().getSettingsStore().getTree()));
    if (written.failed())
        return failed (path, written.getErrorMessage());

    lastSaveFailure.clear();
    leftModulesOut = ! leftOut.isEmpty();
    juce::Logger::writeToLog (crLf + "Saved " + path + crLf);
    if (const auto notice = describeSaved ("Saved '" + path + "'", kept, leftOut); notice.isNotEmpty())
    {
        juce::Logger::writeToLog (notice);
        // About the file: it stays until read, also when the unit goes meanwhile.
        const SessionStatus::AboutNoUnit aboutTheFile (session.status);
        session.status.report (notice);
    }
    return juce::Result::ok();
}

juce::Result Session::Document::saveCaptured (Session& session, const juce::File& file, const SavedState& captured, const juce::String& why,
                                              juce::String& notice)
{
    const auto path = file.getFullPathName();
    auto refused = [&] (const juce::String& reason) {
        juce::Logger::writeToLog (crLf + "Failed to save " + path + crLf);
        return juce::Result::fail ("Unable to save '" + path + "': " + reason);
    };
    if (! captured.unitRead)
        return refused ("the settings of the QEL itself were still being read");

    juce::StringArray kept, leftOut;
    const auto written = replaceFile (file, createFileText (session.createTreeToSave (captured, readReplacedSession (file), kept, leftOut),
                                                            session.getHost().getSettingsStore().getTree()));
    if (written.failed())
        return refused (written.getErrorMessage());

    juce::Logger::writeToLog (crLf + "Saved " + path + crLf);
    const auto saved = "Saved '" + path + "' as the session was when the question was asked, reading nothing of the QEL (" + why + ")";
    notice = describeSaved (saved, kept, leftOut);
    if (notice.isEmpty())
        notice = saved;
    juce::Logger::writeToLog (notice);
    return juce::Result::ok();
}

juce::Result Session::Document::replaceFile (const juce::File& file, const juce::String& text)
{
    const auto written = text.isNotEmpty() ? TextFileReplacer::replaceWithText (file, text)
                                           : juce::Result::fail ("the session could not be converted to XML");
    if (written.wasOk())
        return written;

    // The replacer's text names the file, then the reason.
    const auto named = "Unable to write " + file.getFullPathName() + ": ";
    auto reason = written.getErrorMessage();
    if (reason.startsWith (named))
        reason = reason.substring (named.length());
    return juce::Result::fail (reason);
}

juce::String Session::Document::describeSaved (const juce::String& saved, const juce::StringArray& kept, const juce::StringArray& leftOut)
{
    if (kept.isEmpty() && leftOut.isEmpty())
        return {};
    juce::StringArray parts;
    if (! kept.isEmpty())
        parts.add ("with " + kept.joinIntoString ("; and with "));
    if (! leftOut.isEmpty())
        parts.add ("without " + leftOut.joinIntoString ("; and without "));
    return saved + " " + parts.joinIntoString ("; and ");
}

juce::ValueTree Session::Document::readReplacedSession (const juce::File& file)
{
    // Read through the one safe reader, as any file that is opened: a file that cannot be read
    // holds nothing to keep.
    if (! file.existsAsFile())
        return {};
    juce::String failure;
    const auto xml = SafeXmlReader::readFile (file, failure);
    return xml != nullptr ? juce::ValueTree::fromXml (*xml) : juce::ValueTree();
}

juce::Result Session::Document::failed (const juce::String& path, juce::String reason)
{
    juce::Logger::writeToLog (crLf + "Failed to save " + path + crLf);
    lastSaveFailure = "Unable to save '" + path + "': " + reason;

    // A rebuild may have replaced this document meanwhile: the one shown tells of the failure.
    if (auto* shown = session.getDocument(); shown != nullptr && shown != this)
        shown->lastSaveFailure = lastSaveFailure;
    return juce::Result::fail (lastSaveFailure);
}

void Session::Document::saveDocumentAsync (const juce::File& file, std::function<void (juce::Result)> callback)
{
    const auto askedOn = describeSelectedUnit();
    auto held = session.holdModuleReadsForSave();
    const auto statusReads = session.readStatusForSave();
    if (! held.empty() || session.isReadingUnit() || *statusReads > 0)
    {
        juce::Logger::writeToLog ("Save of " + file.getFullPathName() + " waits for the module reads");
        showSaveWaiting (file);
    }

    // Kept by the session until this save has ended, even when a rebuild replaces it meanwhile.
    ++savesWaiting;
    juce::WeakReference<Document> self (this);
    const auto limit = ShortenablePause::get (saveWaitLimitMilliseconds, saveWaitLimitOverrideVariable);
    session.whenModulesRead (
        held, limit, [self, file, held, askedOn, statusReads, callback = std::move (callback)] {
            auto* document = self.get();
            if (document == nullptr)
            {
                Session::releaseModuleReads (held);
                return;
            }

            --document->savesWaiting;
            // A status that has not come within the limit is not guessed at: the file stays as it
            // was, and the session changed.
            const auto result = *statusReads > 0 ? document->failed (file.getFullPathName(), statusUnreadReason)
                                                 : document->writeFile (file, held, askedOn);
            Session::releaseModuleReads (held);
            document->clearSaveWaiting();
            document->session.documentSaved (*document, file, result.wasOk());
            if (callback)
                callback (result);

            // The framework marks a written document saved; one that left a module out is not
            // whole, and closing it asks again.
            if (auto* written = self.get(); written != nullptr && result.wasOk() && written->leftModulesOut)
                written->changed();
        },
        statusReads);
}

void Session::Document::showSaveWaiting (const juce::File& file)
{
    session.getHost().getTaskQueue().getTree().setProperty (Identifiers::get().SaveWaiting,
                                                            "Saving " + file.getFileName() + " ...", nullptr);
}

void Session::Document::clearSaveWaiting()
{
    if (session.isSaving())
        return;
    session.getHost().getTaskQueue().getTree().removeProperty (Identifiers::get().SaveWaiting, nullptr);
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

    session.loadFromFileTree (loaded);

    juce::Logger::writeToLog ("   load OK");
    return juce::Result::ok();
}

juce::Result Session::Document::loadFrom (const juce::File& file, bool showMessageOnFailure, bool showWaitCursor)
{
    // The framework marks a loaded document unchanged; one whose settings a module did not take
    // differs from the unit.
    const auto result = juce::FileBasedDocument::loadFrom (file, showMessageOnFailure, showWaitCursor);
    if (result.wasOk() && session.leftStoredTreesUnapplied())
        changed();
    return result;
}
