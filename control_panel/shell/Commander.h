#pragma once

#include "FileChooserWindow.h"
#include "ModuleSessionConfiguration.h"
#include "SessionDocument.h"

#include <juce_gui_extra/juce_gui_extra.h>

#include <functional>
#include <map>
#include <memory>

class Controller;
class MainMenu;

/** The control panel's command target: the fifteen commands with their names, keys and the
    rules that make them active, their actions, the recent session files, the menu-bar model, and
    a warning for every failure text that the session reports. Message thread only. */
class Commander : public juce::ApplicationCommandTarget,
                  private juce::ChangeListener,
                  private ModuleSessionConfiguration::Listener,
                  private juce::Value::Listener
{
public:
    enum CommandIDs
    {
        newSession = 1,
        openSession,
        saveSession,
        saveSessionAs,
        clearRecentFiles,
        exitCommand,
        updateModuleSettings,                            // + slot (7, 8)
        updateModuleFirmware = updateModuleSettings + 2, // + slot (9, 10)
        downloadFirmware = updateModuleFirmware + 2,
        revertFirmware,
        showMainWindow,
        closeMainWindow,
        about
    };

    static constexpr int maximumRecentFiles = 10;

    /** What decides whether a command is active, read from the session and the device list. */
    struct Conditions
    {
        bool unitConnected = false;
        bool hasDocument = false;
        bool moduleSettingsReadable[2] {};  ///< slot holds a QEL-T configuration that has read its registers
        bool moduleFirmwareUpdatable[2] {}; ///< slot's configuration can update its firmware
        bool unitSelected = false;
        juce::uint32 firmwareRevision = 0;
    };

    /** Work of commands 7 to 12: the Commander sets the QEL-T ones to the session's
        configurations; the firmware layer supplies the others. Until a hook is set its command
        does what needs nothing of that layer (file choice, questions) and logs that the
        operation is not available. */
    struct ModuleHooks
    {
        /** The QEL-T configuration of a slot (null when the slot holds none). */
        std::function<ModuleSessionConfiguration::Ptr (int slot)> getTDMConfiguration;
        /** Writes a QEL-T slot's settings; the completion gets the result. */
        std::function<void (int slot, std::function<void (juce::Result)> completion)> writeModuleRegisters;
        std::function<void (QELXUInterface::Ptr unit, int slot, const juce::File& image)> updateModuleFirmware;
        std::function<void (QELXUInterface::Ptr unit, const juce::File& image)> downloadInterfaceFirmware;
        std::function<void (QELXUInterface::Ptr unit)> revertInterfaceFirmware;
    };

    explicit Commander (Controller& controller);
    ~Commander() override;

    ApplicationCommandTarget* getNextCommandTarget() override { return nullptr; }
    void getAllCommands (juce::Array<juce::CommandID>& commands) override;
    void getCommandInfo (juce::CommandID commandID, juce::ApplicationCommandInfo& result) override;
    bool perform (const InvocationInfo& info) override;

    /** The command "Exit": once no save of the session file waits (a failed one keeps the program
        running), offers to save a titled session's changes, then quits. While the save question
        of another command shows, that question stays and its answer also ends the program. Asked
        again while one is pending, or once the program quits, it does nothing. */
    void exit();

    /** Whether the question about saving the session's changes shows. */
    bool isSaveQuestionShowing() const { return saveQuestion != nullptr; }

    /** The table's row of a command (names, category, key), without its activity. */
    static bool describeCommand (juce::CommandID commandID, juce::ApplicationCommandInfo& result);
    /** The activity rule of a command. */
    static bool isCommandActive (juce::CommandID commandID, const Conditions& conditions);
    Conditions readConditions() const;

    juce::ApplicationCommandManager& getCommandManager() noexcept { return commandManager; }
    juce::RecentlyOpenedFilesList& getRecentFiles() noexcept { return recentFiles; }
    MainMenu& getMainMenu() noexcept { return *mainMenu; }
    ModuleHooks& getModuleHooks() noexcept { return moduleHooks; }

    /** Writes the list into the setting "RecentFiles". */
    void saveRecentFiles();
    /** Adds the session document's file when it exists, then saves the list. */
    void addDocumentToRecentFiles();

    /** The list from the text of "RecentFiles": one entry per non-empty line, the first ten. */
    static void restoreRecentFiles (juce::RecentlyOpenedFilesList& list, const juce::String& text);
    /** The entries joined with "\n", most recent first. */
    static juce::String recentFilesText (const juce::RecentlyOpenedFilesList& list);

    /** Whether the command's own question or file choice is open or queued, not yet answered:
        a repeat of the command meanwhile asks nothing more. */
    bool isAsking (juce::CommandID commandID) const { return askingCommands.contains (commandID); }

    /** Refreshes the command state: menus and bound buttons ask the activity rules again. */
    void refreshCommandState() { commandManager.commandStatusChanged(); }

private:
    void changeListenerCallback (juce::ChangeBroadcaster* source) override;
    void valueChanged (juce::Value& value) override;
    void moduleRegistersChanged (ModuleSessionConfiguration* configuration) override;

    void exitAfterSaves();
    /** After the answer to the save question: carries out an end of the program asked for while
        it showed (a save written or changes discarded), or keeps the program (Cancel, a failed
        save). */
    void endIfAskedWhileQuestionShowed (juce::FileBasedDocument::SaveResult answer);
    /** Calls `then` once no save of the session file waits (at once when none does), with
        whether every save that ended meanwhile was written; the settings are written before the
        wait, and the wait is logged. */
    void afterWaitingSaves (const juce::String& commandName, std::function<void (bool written)> then);
    /** The unit a request is asked on: the one selected when the user acts. */
    using AskedOn = Session::Document::SavedUnit;
    AskedOn selectedUnitNow() const;
    /** The unit to carry out a request on: the one it was asked on, when that is still the unit
        selected; otherwise null, after a notice that starts with `refusal` and names the unit
        ("... is no longer connected"). Nothing meant for one unit is done to another. */
    QELXUInterface::Ptr unitAskedOn (const AskedOn& askedOn, const juce::String& refusal);
    void startNewSession();
    void openSessionFile();
    void openSessionFileChosen (const juce::File& file, const AskedOn& askedOn);
    void saveSessionFile();
    void saveSessionFileAs();
    void saveSessionFileAsChosen (juce::File file, const AskedOn& askedOn);
    /** Saves the session document into the file; a failure shows the document's reason. `saved`
        then gets the outcome. With `askedOn`, the save is refused, writing nothing, when that
        unit is no longer the one selected. */
    void saveSessionFileTo (const juce::File& file, std::function<void (juce::FileBasedDocument::SaveResult)> saved = nullptr,
                            const AskedOn* askedOn = nullptr);
    /** The framework document's save-if-agreed for the session document: with changes, asks
        whether to save them; "Save" saves as saveSessionFileTo does. `answered` gets savedOk (no
        changes, saved or discarded), failedToWriteToFile or userCancelledSave. One question at
        a time: while it shows, another caller gets userCancelledSave and the question comes to
        the front. The answer applies to the session shown when it is given, unless the unit
        asked about has gone since: "Save" then writes the session as it was when asked. */
    void saveIfNeededAndUserAgrees (std::function<void (juce::FileBasedDocument::SaveResult)> answered);
    /** "Save" of that question once the unit it asked about has gone (`why` says how): writes
        the session captured when it was asked, asking nothing of any unit; a failure shows its
        reason. `saved` then gets the outcome. */
    void saveCaptured (const juce::File& file, const Session::SavedState& captured, const juce::String& why,
                       std::function<void (juce::FileBasedDocument::SaveResult)> saved);
    void writeModuleRegisters (int slot);
    void updateModuleFirmwareOfSlot (int slot);
    void downloadInterfaceModuleFirmware();
    void revertInterfaceModuleFirmware();
    void revertInterfaceModuleFirmwareDialogCallback (int answer, const AskedOn& askedOn);
    void closeTheMainWindow();
    void closeTheMainWindowAfterSaves();
    void showAboutDialog();
    void showWarning (const juce::String& text);
    /** Shows the session's failure text as a notice about the unit it is about, withdrawn when
        that unit goes; one whose unit has already gone is only logged. */
    void showStatusFailure (const juce::String& text);
    void rememberSavedDocument();
    juce::FileBasedDocument* getTitledDocument() const;
    /** Opens the command's file chooser (`flags` of the framework's file browser); the command
        is asking until `chosen` says it is done, or no longer once no file is chosen. */
    void launchFileChooser (juce::CommandID command,
                            const juce::String& title,
                            const juce::File& start,
                            const juce::String& patterns,
                            int flags,
                            std::function<void (const juce::File&)> chosen);
    void doneAsking (juce::CommandID command) { askingCommands.removeFirstMatchingValue (command); }

    juce::ApplicationCommandManager commandManager;
    juce::RecentlyOpenedFilesList recentFiles;
    std::unique_ptr<MainMenu> mainMenu;
    Controller& controller;
    std::map<juce::CommandID, std::unique_ptr<FileChooserWindow>> fileChoosers; // the choosers open, by command
    juce::Array<juce::CommandID> askingCommands;                                // commands whose question or file choice is open or queued
    ModuleHooks moduleHooks;
    juce::Component::SafePointer<juce::Component> saveQuestion; // the question about saving changes, while it shows
    /** Where an end of the program asked for by "Exit" stands; every change goes through
        setEndState. */
    enum class EndState
    {
        none,            ///< no end asked, or the last one was cancelled
        waitingForSaves, ///< asked while a save of the session file waits
        askingToSave,    ///< Exit's own question about saving the changes shows
        afterQuestion,   ///< asked while another command's save question shows: its answer decides
        quitting         ///< the orderly quit has begun
    };
    EndState endState = EndState::none;
    void setEndState (EndState state);
    /** Begins the orderly quit. */
    void quit();

    JUCE_DECLARE_WEAK_REFERENCEABLE (Commander)
    JUCE_DECLARE_NON_COPYABLE (Commander)
};
