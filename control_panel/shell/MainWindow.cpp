#include "MainWindow.h"

#include "Commander.h"
#include "Controller.h"
#include "Identifiers.h"
#include "MainMenu.h"
#include "MainWindowContent.h"
#include "SessionDocument.h"

MainWindow::MainWindow (Controller& c)
    : juce::DocumentWindow ("Zelk QEL", juce::Colours::black, juce::DocumentWindow::allButtons, true),
      controller (c),
      settings (c.getSettingsTree())
{
    const auto& ids = Identifiers::get();
    auto& commander = controller.getCommander();
    addKeyListener (commander.getCommandManager().getKeyMappings());
    setUsingNativeTitleBar (true);
    setContentOwned (new MainWindowContent (controller), true);
    setResizable (true, false);
    setVisible (true);
    setMenuBar (&commander.getMainMenu());
    applyRenderingEngine();

    updateTitle();
    controller.getSession().addChangeListener (this);

    if (! restoreWindowStateFromString (settings[ids.MainWindowState].toString()))
        centreWithSize (defaultWidth, defaultHeight);

    constrainer.setMinimumSize (minimumWidth, minimumHeight);
    setConstrainer (&constrainer);
    settings.addListener (this);
}

MainWindow::~MainWindow()
{
    settings.removeListener (this);
    controller.getSession().removeChangeListener (this);
    if (auto* document = controller.getSession().getDocument())
        document->removeChangeListener (this);
    settings.setProperty (Identifiers::get().MainWindowState, getWindowStateAsString(), nullptr);
    setMenuBar (nullptr);
    setConstrainer (nullptr);
    clearContentComponent();
}

MainWindowContent* MainWindow::getContent() const
{
    return dynamic_cast<MainWindowContent*> (getContentComponent());
}

juce::String MainWindow::composeTitle (const juce::String& customName,
                                       const juce::String& productName,
                                       const juce::String& documentTitle,
                                       bool documentChanged)
{
    const auto name = customName.isNotEmpty() ? customName : "Zelk " + productName;
    if (documentTitle.isEmpty())
        return name;
    return documentTitle + (documentChanged ? "*" : "") + " - " + name;
}

void MainWindow::updateTitle()
{
    auto unit = controller.getSelectedUnit();
    if (unit == nullptr)
        return;
    auto* document = controller.getSession().getDocument();
    if (document == nullptr)
        return;
    document->addChangeListener (this);
    setName (composeTitle (unit->getCustomName(), unit->getProductName(), document->getDocumentTitle(), document->hasChangedSinceSaved()));
}

void MainWindow::changeListenerCallback (juce::ChangeBroadcaster*)
{
    updateTitle();
}

void MainWindow::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == settings && property == Identifiers::get().HardwareRenderer)
        applyRenderingEngine();
}

void MainWindow::applyRenderingEngine()
{
    auto* peer = getPeer();
    if (peer == nullptr)
        return;
    const bool hardware = (bool) settings.getProperty (Identifiers::get().HardwareRenderer, false);
    const int engine = hardware && peer->getAvailableRenderingEngines().size() > 1 ? 1 : 0;
    peer->setCurrentRenderingEngine (engine);
}

bool MainWindow::keyPressed (const juce::KeyPress& key)
{
    const auto code = key.getKeyCode();
    if ((code == 'W' || code == 'w') && key.getModifiers().isCtrlDown())
    {
        invokeLater (Commander::closeMainWindow);
        return true;
    }
    return juce::DocumentWindow::keyPressed (key);
}

void MainWindow::focusGained (FocusChangeType)
{
    controller.getHeartbeat().start();
}

void MainWindow::closeButtonPressed()
{
    const auto command = controller.readSetting (Identifiers::get().ShowTrayIcon) ? Commander::closeMainWindow
                                                                                  : Commander::exitCommand;
    invokeLater (command);
}

void MainWindow::invokeLater (int commandId)
{
    // The command may delete this window, so it runs after the window's own callback returned.
    juce::WeakReference<Commander> commander (&controller.getCommander());
    juce::MessageManager::callAsync ([commander, commandId] {
        if (auto* c = commander.get())
            c->getCommandManager().invokeDirectly (commandId, false);
    });
}
