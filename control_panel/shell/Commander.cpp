#include "Commander.h"

#include "AboutDialog.h"
#include "Controller.h"
#include "Identifiers.h"
#include "MainMenu.h"
#include "SessionDocument.h"
#include "TDMSessionConfiguration.h"
#include "UnitNamedDialogs.h"

namespace
{
constexpr int firstCommand = Commander::newSession;
constexpr int lastCommand = Commander::about;

struct CommandRow
{
    const char* shortName;
    const char* description;
    const char* category;
    int keyCode; // 0: no default key; else with the command modifier
};

// Rows in command-id order, 1 to 15.
const CommandRow commandRows[] = {
    { "New session", "Create a new session", "File", 'N' },
    { "Open a session file", "Open a session", "File", 'O' },
    { "Save session file", "Save the current session", "File", 'S' },
    { "Save session file as...", "Save the current session with a different file name...", "File", 0 },
    { "Clear menu", "Clear list of most recent files", "File", 0 },
    { "Exit", "Save the current session and exit", "File", 0 },
    { "Update module settings", "Update the settings for this module", "Module", 0 },
    { "Update module settings", "Update the settings for this module", "Module", 0 },
    { "Update module firmware", "Update the firmware for this module", "Module", 0 },
    { "Update module firmware", "Update the firmware for this module", "Module", 0 },
    { "Download firmware", "Download QEL firmware", "Firmware", 0 },
    { "Revert firmware", "Revert QEL firmware to factory image", "Firmware", 0 },
    { "Show main window", "Show the main window", "Window", 0 },
    { "Close main window", "Close the main window", "Window", 0 },
    { "About QEL Control Panel", "About QEL Control Panel", "Help", 0 },
};

constexpr juce::uint32 minimumFirmwareRevisionForDownload = 80;
// What the firmware commands' file choosers show and do.
const juce::String firmwareImages ("*.bin");
constexpr int openFile = juce::FileBrowserComponent::openMode | juce::FileBrowserComponent::canSelectFiles;
} // namespace

Commander::Commander (Controller& c) : controller (c)
{
    recentFiles.setMaxNumberOfItems (maximumRecentFiles);
    const auto& ids = Identifiers::get();
    restoreRecentFiles (recentFiles, controller.getSettingsTree()[ids.RecentFiles].toString());

    // "Update module settings" writes the session's QEL-T configuration of the slot.
    moduleHooks.getTDMConfiguration = [this] (int slot) -> ModuleSessionConfiguration::Ptr {
        return controller.getSession().getTDMSessionConfiguration (slot).get();
    };
    moduleHooks.writeModuleRegisters = [this] (int slot, std::function<void (juce::Result)> completion) {
        if (auto tdm = controller.getSession().getTDMSessionConfiguration (slot))
            tdm->writeControlFsync (std::move (completion));
    };

    commandManager.registerAllCommandsForTarget (this);
    commandManager.setFirstCommandTarget (this);
    mainMenu = std::make_unique<MainMenu> (controller, commandManager, recentFiles);

    auto& session = controller.getSession();
    if (session.status.hasFailure())
        showStatusFailure (session.status.getText());
    session.addChangeListener (this);
    session.status.getValue().addListener (this);
}

Commander::~Commander()
{
    auto& session = controller.getSession();
    session.status.getValue().removeListener (this);
    saveRecentFiles();
    session.removeChangeListener (this);
    if (auto* document = session.getDocument())
        document->removeChangeListener (this);
    for (int slot = 0; slot < 2; ++slot)
        if (auto configuration = session.getModuleConfiguration (slot))
            configuration->removeListener (this);
    fileChoosers.clear();
    commandManager.setFirstCommandTarget (nullptr);
    mainMenu.reset();
}

void Commander::getAllCommands (juce::Array<juce::CommandID>& commands)
{
    for (int id = firstCommand; id <= lastCommand; ++id)
        commands.add (id);
}

bool Commander::describeCommand (juce::CommandID id, juce::ApplicationCommandInfo& result)
{
    if (id < firstCommand || id > lastCommand)
        return false;
    const auto& row = commandRows[id - firstCommand];
    result.setInfo (row.shortName, row.description, row.category, 0);
    if (row.keyCode != 0)
        result.addDefaultKeypress (row.keyCode, juce::ModifierKeys::commandModifier);
    return true;
}

bool Commander::isCommandActive (juce::CommandID id, const Conditions& c)
{
    switch (id)
    {
        case newSession:
        case openSession:
        case saveSession:
        case saveSessionAs:
            return c.unitConnected && c.hasDocument;
        case updateModuleSettings:
        case updateModuleSettings + 1:
            return c.moduleSettingsReadable[id - updateModuleSettings];
        case updateModuleFirmware:
        case updateModuleFirmware + 1:
            return c.moduleFirmwareUpdatable[id - updateModuleFirmware];
        case downloadFirmware:
        case revertFirmware:
            return c.unitSelected && c.firmwareRevision >= minimumFirmwareRevisionForDownload;
        default:
            return true;
    }
}

Commander::Conditions Commander::readConditions() const
{
    Conditions c;
    auto& session = controller.getSession();
    c.unitConnected = session.isConnected();
    c.hasDocument = session.getDocument() != nullptr;
    for (int slot = 0; slot < 2; ++slot)
    {
        if (moduleHooks.getTDMConfiguration)
            if (auto tdm = moduleHooks.getTDMConfiguration (slot))
                c.moduleSettingsReadable[slot] = tdm->getFirmwareVersion() != 0xFFFF && tdm->holdsModuleValues();
        if (auto configuration = session.getModuleConfiguration (slot))
            c.moduleFirmwareUpdatable[slot] = configuration->canUpdateFirmware();
    }
    if (auto unit = controller.getSelectedUnit())
    {
        c.unitSelected = true;
        c.firmwareRevision = unit->getFirmwareRevision();
    }
    return c;
}

void Commander::getCommandInfo (juce::CommandID id, juce::ApplicationCommandInfo& result)
{
    if (describeCommand (id, result))
        result.setActive (isCommandActive (id, readConditions()));
}

bool Commander::perform (const InvocationInfo& info)
{
    const auto id = info.commandID;

    // A button's command is carried out from the message queue, after the click, so quick
    // clicks each arrive, also once the first one's question shows. A repeat of a command whose
    // own question or file choice is still open (or queued) asks nothing more; every other
    // command is carried out, its questions queued behind whatever dialog is open.
    if (isAsking (id))
    {
        if (saveQuestion != nullptr)
            saveQuestion->toFront (true);
        return true;
    }

    switch (id)
    {
        case newSession: startNewSession(); break;
        case openSession: openSessionFile(); break;
        case saveSession: saveSessionFile(); break;
        case saveSessionAs: saveSessionFileAs(); break;
        case clearRecentFiles: recentFiles.clear(); break;
        case exitCommand: exit(); break;
        case updateModuleSettings:
        case updateModuleSettings + 1: writeModuleRegisters (id - updateModuleSettings); break;
        case updateModuleFirmware:
        case updateModuleFirmware + 1: updateModuleFirmwareOfSlot (id - updateModuleFirmware); break;
        case downloadFirmware: downloadInterfaceModuleFirmware(); break;
        case revertFirmware: revertInterfaceModuleFirmware(); break;
        case showMainWindow:
            if (controller.getSelectedUnit() != nullptr)
                controller.getApplication().showMainWindow();
            return true;
        case closeMainWindow: closeTheMainWindow(); return true;
        case about: showAboutDialog(); break;
        default: return false;
    }
    refreshCommandState();
    return true;
}

juce::FileBasedDocument* Commander::getTitledDocument() const
{
    auto* document = controller.getSession().getDocument();
    return document != nullptr && document->getDocumentTitle().isNotEmpty() ? document : nullptr;
}

void Commander::rememberSavedDocument()
{
    if (auto* document = controller.getSession().getDocument())
        if (document->getFile() != juce::File())
            recentFiles.addFile (document->getFile());
    saveRecentFiles();
    mainMenu->menuItemsChanged();
}

void Commander::exit()
{
    if (endState != EndState::none || controller.isQuitting())
        return;
    setEndState (EndState::waitingForSaves);

    // A failed save keeps the program running with its message.
    afterWaitingSaves ("Exit", [this] (bool written) {
        if (written)
            exitAfterSaves();
        else
            setEndState (EndState::none);
    });
}

void Commander::setEndState (EndState state)
{
    endState = state;
}

void Commander::quit()
{
    setEndState (EndState::quitting);
    controller.quit();
}

void Commander::afterWaitingSaves (const juce::String& commandName, std::function<void (bool written)> then)
{
    auto& session = controller.getSession();
    if (session.isSaving())
    {
        // The settings are written before the wait, so a process ended meanwhile keeps them.
        controller.getSettings().save();
        juce::Logger::writeToLog (commandName + " waits for the save of the session file");
    }
    juce::WeakReference<Commander> self (this);
    session.whenSavesEnded ([self, then = std::move (then)] (const juce::String& failure) {
        if (self != nullptr)
            then (failure.isEmpty());
    });
}

void Commander::exitAfterSaves()
{
    // A quit that ended the saves at once goes on without a question.
    if (controller.isQuitting())
        return;
    // The question of Close main window or New session shows: it stays the one question, and
    // its answer also ends the program, or keeps it as Cancel here does.
    if (saveQuestion != nullptr)
    {
        setEndState (EndState::afterQuestion);
        saveQuestion->toFront (true);
        return;
    }
    auto* document = getTitledDocument();
    if (document == nullptr)
    {
        quit();
        return;
    }
    setEndState (EndState::askingToSave);
    juce::WeakReference<Commander> self (this);
    saveIfNeededAndUserAgrees ([self] (juce::FileBasedDocument::SaveResult result) {
        if (self == nullptr)
            return;
        if (result != juce::FileBasedDocument::savedOk)
        {
            self->setEndState (EndState::none);
            return;
        }
        self->rememberSavedDocument();
        self->quit();
    });
}

void Commander::endIfAskedWhileQuestionShowed (juce::FileBasedDocument::SaveResult answer)
{
    if (endState != EndState::afterQuestion)
        return;
    if (answer == juce::FileBasedDocument::savedOk)
        quit();
    else
        setEndState (EndState::none);
}

Commander::AskedOn Commander::selectedUnitNow() const
{
    auto* document = controller.getSession().getDocument();
    return document != nullptr ? document->describeSelectedUnit() : AskedOn();
}

QELXUInterface::Ptr Commander::unitAskedOn (const AskedOn& askedOn, const juce::String& refusal)
{
    auto* document = controller.getSession().getDocument();
    auto unit = controller.getSelectedUnit();
    const auto why = document != nullptr ? document->whyNotSelected (askedOn) : juce::String ("QEL not found");
    if (why.isEmpty() && unit != nullptr && unit->getDeviceInstanceId() == askedOn.instanceId)
        return unit;

    // The user's own request: the notice stays when units come and go.
    const auto notice = refusal + ": " + (why.isNotEmpty() ? why : askedOn.name + " is no longer connected");
    juce::Logger::writeToLog (notice);
    showWarning (notice);
    return nullptr;
}

void Commander::startNewSession()
{
    auto* document = getTitledDocument();
    if (document == nullptr)
    {
        controller.getSession().newSession();
        return;
    }
    // Changes that could not be saved are kept: the new session comes only after they were
    // saved or discarded, and only to the unit it was asked for.
    const auto askedOn = selectedUnitNow();
    juce::WeakReference<Commander> self (this);
    saveIfNeededAndUserAgrees ([self, askedOn] (juce::FileBasedDocument::SaveResult result) {
        if (self != nullptr && result == juce::FileBasedDocument::savedOk
            && self->unitAskedOn (askedOn, "No new session was started") != nullptr)
            self->controller.getSession().newSession();
    });
}

void Commander::openSessionFile()
{
    auto* document = controller.getSession().getDocument();
    if (document == nullptr)
        return;

    // The framework document's open dialog, owned here: a rebuild while it shows replaces the
    // document, and the file chosen goes to the one current then, when that is still the unit
    // it was chosen for.
    const auto askedOn = document->describeSelectedUnit();
    juce::WeakReference<Commander> self (this);
    launchFileChooser (openSession, Session::Document::openDialogTitle, document->getOpenStartFile(), document->getFileWildcard(),
                       openFile, [self, askedOn] (const juce::File& file) {
                           self->doneAsking (openSession);
                           self->openSessionFileChosen (file, askedOn);
                       });
}

void Commander::openSessionFileChosen (const juce::File& file, const AskedOn& askedOn)
{
    auto& session = controller.getSession();
    auto* document = session.getDocument();
    if (document == nullptr || ! session.isConnected())
    {
        showWarning ("Unable to load '" + file.getFullPathName() + "': QEL not found");
        return;
    }
    if (unitAskedOn (askedOn, "Unable to load '" + file.getFullPathName() + "'") == nullptr)
        return;
    // Failures show the framework document's alert, as the open dialog's own load did.
    if (document->loadFrom (file, true).wasOk())
        addDocumentToRecentFiles();
    refreshCommandState();
}

void Commander::saveSessionFile()
{
    if (auto* document = controller.getSession().getDocument())
    {
        if (document->getFile() == juce::File())
            saveSessionFileAs();
        else
            saveSessionFileTo (document->getFile());
    }
}

void Commander::saveSessionFileAs()
{
    auto* document = controller.getSession().getDocument();
    if (document == nullptr)
        return;

    // The save dialog as the framework's document makes it, without the document's failure
    // alert (which names the file twice, an untitled session as ""): a failed save shows the
    // document's own text. The dialog asks nothing about overwriting: it knows only the name as
    // typed, not the file written. The command asks until the file is chosen and the one
    // question about overwriting is answered. The file holds the session of the unit it was
    // chosen for, or nothing.
    const auto askedOn = document->describeSelectedUnit();
    juce::WeakReference<Commander> self (this);
    launchFileChooser (saveSessionAs, Session::Document::saveDialogTitle, document->getSaveAsStartFile(), document->getFileWildcard(),
                       juce::FileBrowserComponent::saveMode | juce::FileBrowserComponent::canSelectFiles,
                       [self, askedOn] (const juce::File& file) { self->saveSessionFileAsChosen (file, askedOn); });
}

void Commander::saveSessionFileAsChosen (juce::File file, const AskedOn& askedOn)
{
    // The name completed (the ending added, dots and blanks at its end dropped) is the file
    // written, and the one a question about overwriting names.
    file = Session::Document::withSessionFileEnding (file);
    if (file.exists())
    {
        juce::WeakReference<Commander> self (this);
        // Withdrawn when the unit goes: the save would write nothing.
        const TaskQueue::DialogsAbout about (controller.getTaskQueue(), askedOn.instanceId);
        controller.getTaskQueue().askQuestion ("There's already a file called: " + file.getFullPathName()
                                                   + "\n\nAre you sure you want to overwrite it?",
                                               "Overwrite",
                                               "Cancel",
                                               [self, file, askedOn] (int answer) {
                                                   if (self == nullptr)
                                                       return;
                                                   self->doneAsking (saveSessionAs);
                                                   if (answer == 1)
                                                       self->saveSessionFileTo (file, nullptr, &askedOn);
                                               });
        return;
    }

    doneAsking (saveSessionAs);
    saveSessionFileTo (file, nullptr, &askedOn);
}

void Commander::saveSessionFileTo (const juce::File& file, std::function<void (juce::FileBasedDocument::SaveResult)> saved,
                                   const AskedOn* askedOn)
{
    auto* document = controller.getSession().getDocument();
    if (document == nullptr)
        return;
    // Another unit's session is never written under a name chosen for this one's.
    if (askedOn != nullptr && unitAskedOn (*askedOn, "Unable to save '" + file.getFullPathName() + "'") == nullptr)
    {
        if (saved != nullptr)
            saved (juce::FileBasedDocument::failedToWriteToFile);
        return;
    }

    // The file becomes the last session file once it is written (the session does that).
    juce::WeakReference<Commander> self (this);
    juce::WeakReference<Session::Document> saving (document);
    document->saveAsAsync (file, false, false, false, [self, saving, saved] (juce::FileBasedDocument::SaveResult result) {
        if (self == nullptr)
            return;
        if (result == juce::FileBasedDocument::savedOk)
            self->rememberSavedDocument();
        else if (auto* failed = saving.get(); failed != nullptr && result == juce::FileBasedDocument::failedToWriteToFile)
            self->showWarning (failed->getLastSaveFailure());
        if (saved != nullptr)
            saved (result);
    });
}

void Commander::saveCaptured (const juce::File& file, const Session::SavedState& captured, const juce::String& why,
                              std::function<void (juce::FileBasedDocument::SaveResult)> saved)
{
    juce::String notice;
    const auto result = Session::Document::saveCaptured (controller.getSession(), file, captured, why, notice);
    // The user's own request: the notice stays when units come and go.
    showWarning (result.failed() ? result.getErrorMessage() : notice);
    if (result.failed())
    {
        saved (juce::FileBasedDocument::failedToWriteToFile);
        return;
    }
    recentFiles.addFile (file);
    saveRecentFiles();
    mainMenu->menuItemsChanged();
    saved (juce::FileBasedDocument::savedOk);
}

void Commander::writeModuleRegisters (int slot)
{
    if (! moduleHooks.getTDMConfiguration || moduleHooks.getTDMConfiguration (slot) == nullptr)
        return;
    if (! moduleHooks.writeModuleRegisters)
    {
        juce::Logger::writeToLog ("Update module settings is not available");
        return;
    }
    juce::WeakReference<Commander> self (this);
    moduleHooks.writeModuleRegisters (slot, [self] (juce::Result result) {
        if (self != nullptr && result.failed())
            self->showWarning ("TDM write error: " + result.getErrorMessage());
    });
}

void Commander::launchFileChooser (juce::CommandID command,
                                   const juce::String& title,
                                   const juce::File& start,
                                   const juce::String& patterns,
                                   int flags,
                                   std::function<void (const juce::File&)> chosen)
{
    // One chooser per command: another command's chooser that is open stays open.
    auto& chooser = fileChoosers[command];
    chooser = std::make_unique<FileChooserWindow> (title, start, patterns, flags);
    // Opened on the unit selected now: its return, while another stands in, does not wait for it.
    chooser->getDialog().getProperties().set (UnitNamedDialogs::aboutUnitProperty, selectedUnitNow().instanceId);
    askingCommands.addIfNotAlreadyThere (command);
    juce::WeakReference<Commander> self (this);
    const auto* answered = chooser.get();
    chooser->launchAsync (nullptr,
                          [self, command, chosen, answered] (const juce::File& file) {
                              if (self == nullptr)
                                  return;
                              // Without a file the command ends here; with one, `chosen` goes on
                              // and says when it has finished asking.
                              if (file != juce::File())
                                  chosen (file);
                              else
                                  self->doneAsking (command);
                              // Released after its answer was handled (outside its own callback).
                              juce::MessageManager::callAsync ([self, command, chooser = answered] {
                                  if (self == nullptr)
                                      return;
                                  const auto found = self->fileChoosers.find (command);
                                  if (found != self->fileChoosers.end() && found->second.get() == chooser)
                                      self->fileChoosers.erase (found);
                              });
                          });
}

void Commander::updateModuleFirmwareOfSlot (int slot)
{
    const auto& ids = Identifiers::get();
    auto settings = controller.getSettingsTree();
    const auto lastFolder = settings[ids.LastFolder].toString();
    juce::File start;
    if (lastFolder.isNotEmpty() && juce::File::isAbsolutePath (lastFolder) && juce::File (lastFolder).exists())
        start = juce::File (lastFolder);
    else
        start = juce::File::getSpecialLocation (juce::File::userHomeDirectory);

    const auto command = updateModuleFirmware + slot;
    const auto askedOn = selectedUnitNow();
    juce::WeakReference<Commander> self (this);
    launchFileChooser (command, "Select module firmware image", start, firmwareImages, openFile, [self, slot, command, askedOn] (const juce::File& file) {
        self->doneAsking (command);
        auto& ids2 = Identifiers::get();
        self->controller.getSettingsTree().setProperty (ids2.LastFolder, file.getFullPathName(), nullptr);
        auto unit = self->unitAskedOn (askedOn, "The module firmware was not updated");
        if (unit == nullptr)
            return;
        self->controller.getHeartbeat().stop();
        if (self->moduleHooks.updateModuleFirmware)
            self->moduleHooks.updateModuleFirmware (unit, slot, file);
        else
            juce::Logger::writeToLog ("Update module firmware is not available");
    });
}

void Commander::downloadInterfaceModuleFirmware()
{
    const auto& ids = Identifiers::get();
    auto settings = controller.getSettingsTree();
    auto start = juce::File::getSpecialLocation (juce::File::userHomeDirectory);
    const auto lastFolder = settings[ids.LastFolder].toString();
    if (settings.hasProperty (ids.LastFolder) && juce::File::isAbsolutePath (lastFolder))
        start = juce::File (lastFolder);

    const auto askedOn = selectedUnitNow();
    juce::WeakReference<Commander> self (this);
    launchFileChooser (downloadFirmware, "Please select the firmware image file", start, firmwareImages, openFile, [self, askedOn] (const juce::File& file) {
        self->controller.getSettingsTree().setProperty (Identifiers::get().LastFolder,
                                                        file.getParentDirectory().getFullPathName(), nullptr);
        if (self->unitAskedOn (askedOn, "The QEL firmware was not downloaded") == nullptr)
        {
            self->doneAsking (downloadFirmware);
            return;
        }
        // Asked about that unit: withdrawn when it goes.
        const TaskQueue::DialogsAbout about (self->controller.getTaskQueue(), askedOn.instanceId);
        self->controller.getTaskQueue().askQuestion (
            "Please disconnect all outputs from this QEL.", "Continue", "Stop", [self, file, askedOn] (int answer) {
                if (self == nullptr)
                    return;
                self->doneAsking (downloadFirmware);
                if (answer != 1)
                    return;
                auto unit = self->unitAskedOn (askedOn, "The QEL firmware was not downloaded");
                if (unit == nullptr)
                    return;
                if (self->moduleHooks.downloadInterfaceFirmware)
                    self->moduleHooks.downloadInterfaceFirmware (unit, file);
                else
                    juce::Logger::writeToLog ("Download firmware is not available");
            });
    });
}

void Commander::revertInterfaceModuleFirmware()
{
    // Asking until the second question is answered: a click meanwhile asks nothing more.
    // Both questions are about the unit selected now: withdrawn when it goes, and the revert
    // is done to it or to none.
    askingCommands.addIfNotAlreadyThere (revertFirmware);
    const auto askedOn = selectedUnitNow();
    const TaskQueue::DialogsAbout about (controller.getTaskQueue(), askedOn.instanceId);
    juce::WeakReference<Commander> self (this);
    controller.getTaskQueue().askQuestion ("Revert this QEL to the factory firmware?", "Revert", "Don't revert", [self, askedOn] (int answer) {
        if (self != nullptr)
            self->revertInterfaceModuleFirmwareDialogCallback (answer, askedOn);
    });
}

void Commander::revertInterfaceModuleFirmwareDialogCallback (int answer, const AskedOn& askedOn)
{
    if (answer != 1 || unitAskedOn (askedOn, "The QEL firmware was not reverted") == nullptr)
    {
        doneAsking (revertFirmware);
        return;
    }
    juce::WeakReference<Commander> self (this);
    const TaskQueue::DialogsAbout about (controller.getTaskQueue(), askedOn.instanceId);
    controller.getTaskQueue().askQuestion ("Please disconnect all outputs from this QEL.", "Continue", "Stop", [self, askedOn] (int second) {
        if (self == nullptr)
            return;
        self->doneAsking (revertFirmware);
        if (second != 1)
            return;
        auto unit = self->unitAskedOn (askedOn, "The QEL firmware was not reverted");
        if (unit == nullptr)
            return;
        if (self->moduleHooks.revertInterfaceFirmware)
            self->moduleHooks.revertInterfaceFirmware (unit);
        else
            juce::Logger::writeToLog ("Revert firmware is not available");
    });
}

void Commander::closeTheMainWindow()
{
    // Asking until the window has closed or stays: a repeat meanwhile asks nothing more. A save
    // that waits ends first; when it fails, the window stays with its message.
    askingCommands.addIfNotAlreadyThere (closeMainWindow);
    afterWaitingSaves ("Close main window", [this] (bool written) {
        if (written)
            closeTheMainWindowAfterSaves();
        else
            doneAsking (closeMainWindow);
    });
}

void Commander::closeTheMainWindowAfterSaves()
{
    auto* document = getTitledDocument();
    if (document == nullptr)
    {
        doneAsking (closeMainWindow);
        controller.getApplication().closeMainWindow();
        return;
    }
    juce::WeakReference<Commander> self (this);
    saveIfNeededAndUserAgrees ([self] (juce::FileBasedDocument::SaveResult result) {
        if (self == nullptr)
            return;
        self->doneAsking (closeMainWindow);
        if (result != juce::FileBasedDocument::savedOk)
            return;
        self->rememberSavedDocument();
        self->controller.getApplication().closeMainWindow();
    });
}

void Commander::saveIfNeededAndUserAgrees (std::function<void (juce::FileBasedDocument::SaveResult)> answered)
{
    auto* document = controller.getSession().getDocument();
    if (document == nullptr)
    {
        answered (juce::FileBasedDocument::userCancelledSave);
        return;
    }
    if (! document->hasChangedSinceSaved())
    {
        answered (juce::FileBasedDocument::savedOk);
        return;
    }

    // One question at a time: another command meanwhile ends here, and the question shown is
    // the one answered.
    if (saveQuestion != nullptr)
    {
        saveQuestion->toFront (true);
        answered (juce::FileBasedDocument::userCancelledSave);
        return;
    }

    // The framework document's question and texts; its "Save" saves as the command Save does, so
    // a failed save shows one message, the document's reason (the framework's alert named the
    // file twice).
    const auto file = document->getFile();
    const auto askedOn = document->describeSelectedUnit();
    const auto message = TRANS ("Do you want to save the changes to \"DCNM\"?").replace ("DCNM", document->getDocumentTitle());
    // What the question is about: "Save" writes this when its unit has gone since.
    const auto asked = std::make_shared<Session::SavedState> (controller.getSession().captureForSave());
    auto* question = juce::LookAndFeel::getDefaultLookAndFeel().createAlertWindow (
        TRANS ("Closing document..."),
        message,
        TRANS ("Save"),
        TRANS ("Discard changes"),
        TRANS ("Cancel"),
        juce::MessageBoxIconType::QuestionIcon,
        3,
        nullptr);
    saveQuestion = question;
    // The session asked about is the unit's: the question names it once another is listed or shown.
    UnitNamedDialogs::markAbout (*question, askedOn.instanceId, askedOn.name, message, controller.getInterfaces());

    juce::WeakReference<Commander> self (this);
    // An end of the program asked for while the question showed follows its answer.
    auto answeredThenEnd = [self, answered] (juce::FileBasedDocument::SaveResult result) {
        answered (result);
        if (self != nullptr)
            self->endIfAskedWhileQuestionShowed (result);
    };
    question->enterModalState (
        true,
        juce::ModalCallbackFunction::create ([self, file, askedOn, asked, answered = std::move (answeredThenEnd)] (int answer) {
            if (self == nullptr)
                return;
            self->saveQuestion = nullptr;
            // The answer applies to the session shown now when its unit is the one asked about:
            // an outside change may have rebuilt it (with a new, untitled document) while the
            // question showed. Its changes were the unit's, so "Save" writes the rebuilt session
            // into the file. When the unit has gone since (or come back after a restart, or with
            // other modules, or another is selected), "Save" writes the session as it was when
            // the question was asked, reading nothing.
            auto* shown = self->controller.getSession().getDocument();
            const auto went = shown != nullptr ? shown->whyWentSince (askedOn) : askedOn.name + " is no longer connected";
            if (answer == 0)
                answered (juce::FileBasedDocument::userCancelledSave);
            else if (answer == 2)
                answered (juce::FileBasedDocument::savedOk);
            else if (went.isNotEmpty())
                self->saveCaptured (file, *asked, went, answered);
            else
                self->saveSessionFileTo (file, answered, &askedOn);
        }),
        true);
}

void Commander::showAboutDialog()
{
    juce::DialogWindow::LaunchOptions options;
    auto* content = new AboutDialog();
    content->setSize (AboutDialog::defaultWidth, AboutDialog::defaultHeight);
    options.content.setOwned (content);
    options.dialogTitle = "Zelk QEL";
    options.dialogBackgroundColour = juce::Colours::white;
    options.escapeKeyTriggersCloseButton = true;
    options.useNativeTitleBar = true;
    options.resizable = false;
    options.launchAsync();
}

void Commander::showWarning (const juce::String& text)
{
    controller.getTaskQueue().showMessage (text, 2, nullptr);
}

void Commander::changeListenerCallback (juce::ChangeBroadcaster* source)
{
    auto& session = controller.getSession();
    if (source == nullptr || source != session.getDocument())
    {
        // The session changed (its document and configurations may be new).
        if (auto* document = session.getDocument())
            document->addChangeListener (this);
        if (moduleHooks.getTDMConfiguration)
            for (int slot = 0; slot < 2; ++slot)
                if (auto tdm = moduleHooks.getTDMConfiguration (slot))
                    tdm->addListener (this);
    }
    refreshCommandState();
}

void Commander::valueChanged (juce::Value& value)
{
    const auto text = value.toString();
    if (text.isNotEmpty())
        showStatusFailure (text);
}

void Commander::showStatusFailure (const juce::String& text)
{
    // A failure of a unit that has gone (a read it ended by going) is not shown over the unit
    // that is there now.
    const auto unit = controller.getSession().status.getFailureUnit();
    if (unit.isNotEmpty() && ! controller.getInterfaces().getListedInstanceIds().contains (unit))
    {
        juce::Logger::writeToLog ("Not shown, QEL " + unit + " has gone: " + text);
        return;
    }
    const TaskQueue::DialogsAbout about (controller.getTaskQueue(), unit);
    showWarning (text);
}

void Commander::moduleRegistersChanged (ModuleSessionConfiguration*)
{
    refreshCommandState();
}

void Commander::saveRecentFiles()
{
    controller.getSettingsTree().setProperty (Identifiers::get().RecentFiles, recentFilesText (recentFiles), nullptr);
}

void Commander::addDocumentToRecentFiles()
{
    auto* document = controller.getSession().getDocument();
    if (document == nullptr || document->getFile() == juce::File() || ! document->getFile().existsAsFile())
        return;
    recentFiles.addFile (document->getFile());
    saveRecentFiles();
}

void Commander::restoreRecentFiles (juce::RecentlyOpenedFilesList& list, const juce::String& text)
{
    list.clear();
    juce::StringArray lines;
    lines.addLines (text);
    lines.removeEmptyStrings();
    // Only full paths name a file; anything else in the setting is passed over.
    juce::StringArray paths;
    for (const auto& line : lines)
        if (juce::File::isAbsolutePath (line) && paths.size() < maximumRecentFiles)
            paths.add (line);
    for (int i = paths.size(); --i >= 0;)
        list.addFile (juce::File (paths[i]));
}

juce::String Commander::recentFilesText (const juce::RecentlyOpenedFilesList& list)
{
    juce::StringArray lines;
    for (int i = 0; i < list.getNumFiles(); ++i)
        lines.add (list.getFile (i).getFullPathName());
    return lines.joinIntoString ("\n");
}
