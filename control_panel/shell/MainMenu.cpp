/*
 * Builds the main window's menu bar from the command manager's commands and the recent-files list.
 * getMenuBarNames fills menuIds, and getMenuForIndex maps each top-level index through it, so the
 * names must be asked for before any menu is built. The recent-session submenu appears only while
 * the session is connected. Its items load a file straight into the session document, then update
 * the Commander's saved list and command state.
 */
#include "MainMenu.h"

#include "Commander.h"
#include "Controller.h"
#include "SessionDocument.h"

MainMenu::MainMenu (Controller& c, juce::ApplicationCommandManager& commands, juce::RecentlyOpenedFilesList& files)
    : controller (c), commandManager (commands), recentFiles (files)
{
    // Watching the command manager lets the bar refresh when command state changes; the destructor
    // clears it so the manager keeps no pointer to this model.
    setApplicationCommandManagerToWatch (&commandManager);
}

MainMenu::~MainMenu()
{
    setApplicationCommandManagerToWatch (nullptr);
}

juce::StringArray MainMenu::getMenuBarNames()
{
    // Same order as the names: index 0 maps to the File id, index 1 to the Help id.
    menuIds = { fileMenuId, helpMenuId };
    return { "File", "Help" };
}

juce::PopupMenu MainMenu::getMenuForIndex (int index, const juce::String&)
{
    juce::PopupMenu menu;
    switch (menuIds[index])
    {
        case fileMenuId:
            menu.addCommandItem (&commandManager, Commander::newSession);
            menu.addCommandItem (&commandManager, Commander::openSession);
            if (controller.getSession().isConnected())
                menu.addSubMenu ("Open recent session", createRecentFilesMenu());
            menu.addCommandItem (&commandManager, Commander::saveSession);
            menu.addCommandItem (&commandManager, Commander::saveSessionAs);
            menu.addSeparator();
            menu.addCommandItem (&commandManager, Commander::exitCommand);
            break;
        case helpMenuId:
            menu.addCommandItem (&commandManager, Commander::about);
            break;
        default:
            break;
    }
    return menu;
}

juce::String MainMenu::recentFileItemText (const juce::String& path)
{
    // For example, "/home/u/a.qel" gives "a.qel"; a path with no separator comes back whole.
    return path.fromLastOccurrenceOf (juce::File::getSeparatorString(), false, false);
}

juce::PopupMenu MainMenu::createRecentFilesMenu()
{
    // Walks from the end so removing an entry does not shift those still to be checked.
    for (int i = recentFiles.getNumFiles(); --i >= 0;)
    {
        const auto path = recentFiles.getFile (i).getFullPathName();
        if (path.isEmpty() || ! juce::File (path).exists())
            recentFiles.removeFile (recentFiles.getFile (i));
    }

    juce::PopupMenu menu;
    // With no unit selected, no files are listed, yet clearing them may still be offered.
    if (controller.getSelectedUnit() != nullptr)
    {
        for (int i = 0; i < recentFiles.getNumFiles(); ++i)
        {
            const auto path = recentFiles.getFile (i).getFullPathName();
            menu.addItem (recentFileItemText (path), [this, path] { loadRecentFile (path); });
        }
    }
    if (recentFiles.getNumFiles() > 0)
    {
        menu.addSeparator();
        menu.addCommandItem (&commandManager, Commander::clearRecentFiles);
    }
    return menu;
}

void MainMenu::loadRecentFile (const juce::String& path)
{
    auto* document = controller.getSession().getDocument();
    if (document == nullptr)
        return;

    const auto result = document->loadFrom (juce::File (path), true, true);
    auto& commander = controller.getCommander();
    if (result.failed())
    {
        // Every entry with this path is dropped before the list is saved.
        for (int i = recentFiles.getNumFiles(); --i >= 0;)
            if (recentFiles.getFile (i).getFullPathName() == path)
                recentFiles.removeFile (recentFiles.getFile (i));
        commander.saveRecentFiles();
    }
    else
    {
        commander.addDocumentToRecentFiles();
    }
    commander.refreshCommandState();
}
