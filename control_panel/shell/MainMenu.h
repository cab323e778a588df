#pragma once

#include <juce_gui_extra/juce_gui_extra.h>

class Controller;

/** The main window's menu bar: "File" (session commands, recent session files, "Exit") and
    "Help" ("About QEL Control Panel"). Refreshed whenever the command state changes. Owned by
    the Commander for the whole run; message thread only. */
class MainMenu : public juce::MenuBarModel
{
public:
    static constexpr int fileMenuId = 1000;
    static constexpr int helpMenuId = 1001;

    MainMenu (Controller& controller, juce::ApplicationCommandManager& commands, juce::RecentlyOpenedFilesList& recentFiles);
    ~MainMenu() override;

    juce::StringArray getMenuBarNames() override;
    juce::PopupMenu getMenuForIndex (int topLevelMenuIndex, const juce::String& menuName) override;
    void menuItemSelected (int, int) override {}

    /** The submenu of recent session files; entries whose files are gone are dropped first. */
    juce::PopupMenu createRecentFilesMenu();

    /** Loads a recent file into the session document at once, without the unsaved-changes
        question; a file that fails to load leaves the list. */
    void loadRecentFile (const juce::String& path);

    /** The text of a recent-file item: the path after its last folder separator. */
    static juce::String recentFileItemText (const juce::String& path);

private:
    Controller& controller;
    juce::ApplicationCommandManager& commandManager;
    juce::RecentlyOpenedFilesList& recentFiles;
    juce::Array<int> menuIds;

    JUCE_DECLARE_NON_COPYABLE (MainMenu)
};
