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
    setMenuBar (&commander.getMainMenu());
    applyRenderingEngine();

    updateTitle();
    controller.getSession().addChangeListener (this);

    // The minimum holds for the restored state too. The window is shown once it has its place:
    // a window manager places a new window by where it asks to be when it is first shown.
    constrainer.setMinimumSize (minimumWidth, minimumHeight);
    constrainer.unseenFrame = [this] {
        const auto* peer = getPeer();
        const bool framed = peer != nullptr && static_cast<bool> (peer->getFrameSizeIfPresent());
        return framed ? juce::BorderSize<int>() : expectedFrame;
    };
    setConstrainer (&constrainer);
    if (! restoreWindowState (settings[ids.MainWindowState].toString()))
        centreWithSize (defaultWidth, defaultHeight);
    setVisible (true);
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

std::optional<MainWindow::SavedState> MainWindow::parseWindowState (const juce::String& text)
{
    juce::StringArray tokens;
    tokens.addTokens (text, false);
    tokens.removeEmptyStrings();
    SavedState state;
    state.fullScreen = tokens[0].startsWithIgnoreCase ("fs");
    const int first = state.fullScreen ? 1 : 0;
    if (tokens.size() < first + 4)
        return std::nullopt;
    for (int i = first; i < first + 4; ++i)
        if (! tokens[i].trimCharactersAtStart ("-").containsOnly ("0123456789") || tokens[i].trimCharactersAtStart ("-").isEmpty())
            return std::nullopt;
    state.bounds = { tokens[first].getIntValue(), tokens[first + 1].getIntValue(), tokens[first + 2].getIntValue(),
                     tokens[first + 3].getIntValue() };
    if (state.bounds.isEmpty())
        return std::nullopt;
    if (tokens[first + 4] == "frame" && tokens.size() == first + 9)
        state.frame = { juce::jmax (0, tokens[first + 5].getIntValue()), juce::jmax (0, tokens[first + 6].getIntValue()),
                        juce::jmax (0, tokens[first + 7].getIntValue()), juce::jmax (0, tokens[first + 8].getIntValue()) };
    return state;
}

bool MainWindow::restoreWindowState (const juce::String& text)
{
    const auto state = parseWindowState (text);
    if (! state.has_value())
        return false;
    expectedFrame = state->frame;

    // The place is that of the window's inside, where a window manager keeps a window that it
    // frames when it is first shown. (The framework's own reading of the saved frame takes it off
    // the size as well when the window manager frames the window meanwhile: the window shrank by
    // its frame at each start.)
    // Window managers differ in where they put a new window, and the framework may place it
    // again by its own idea of the frame when it first paints: for a few seconds after that, a
    // framed window that lies off by its frame is put back where it was left.
    if (! restoreWindowStateFromString ((state->fullScreen ? "fs " : "") + state->bounds.toString()))
        return false;
    if (! state->fullScreen)
    {
        placeOnceFramed = state->bounds.withSize (getWidth(), getHeight());
        placeCheckCreated = juce::Time::getMillisecondCounter();
        placeCheck.callback = [this] { checkPlace(); };
        placeCheck.startTimer (50);
    }
    return true;
}

void MainWindow::checkPlace()
{
    const auto* peer = getPeer();
    const bool framed = peer != nullptr && static_cast<bool> (peer->getFrameSizeIfPresent());
    const auto now = juce::Time::getMillisecondCounter();
    // The framework places the window again when it first paints it; the checks run for a few
    // seconds from then. Without a window manager (never framed) the window is where it asked to
    // be; a place that has held for a while is kept, as is whatever the user does.
    if (placeCheckStarted == 0 && painted)
        placeCheckStarted = now;
    const bool expired = placeCheckStarted != 0 ? now - placeCheckStarted > 5000 : now - placeCheckCreated > 20000;
    if (! placeOnceFramed.has_value() || expired || isFullScreen() || isMinimised())
    {
        placeOnceFramed.reset();
        placeCheck.stopTimer();
        return;
    }
    if (! painted || ! framed)
        return;
    if (getBounds() != *placeOnceFramed)
    {
        // Only a place off by the frame is mended; any other change is the user's.
        const auto frame = *peer->getFrameSizeIfPresent();
        const auto offset = juce::Point<int> (frame.getLeft(), frame.getTop());
        const auto bounds = getBounds();
        const bool offByFrame = bounds.getWidth() == placeOnceFramed->getWidth() && bounds.getHeight() == placeOnceFramed->getHeight()
                                && (bounds.getPosition() == placeOnceFramed->getPosition() + offset
                                    || bounds.getPosition() == placeOnceFramed->getPosition() - offset);
        placeHeldSince = 0;
        if (offByFrame && ++placeAttempts <= 3)
            setBounds (*placeOnceFramed);
        else if (! offByFrame)
        {
            placeOnceFramed.reset();
            placeCheck.stopTimer();
        }
        return;
    }
    if (placeHeldSince == 0)
        placeHeldSince = now;
    else if (now - placeHeldSince >= 1500)
    {
        placeOnceFramed.reset();
        placeCheck.stopTimer();
    }
}

juce::BorderSize<int> MainWindow::frameSize() const
{
    if (const auto* peer = getPeer())
        if (const auto frame = peer->getFrameSizeIfPresent())
            return *frame;
    return expectedFrame;
}

void MainWindow::MinimumSizeConstrainer::checkBounds (juce::Rectangle<int>& bounds,
                                                      const juce::Rectangle<int>&,
                                                      const juce::Rectangle<int>&,
                                                      bool,
                                                      bool,
                                                      bool,
                                                      bool)
{
    const auto border = unseenFrame != nullptr ? unseenFrame() : juce::BorderSize<int>();
    bounds.setSize (juce::jlimit (juce::jmax (1, getMinimumWidth() - border.getLeftAndRight()), getMaximumWidth(), bounds.getWidth()),
                    juce::jlimit (juce::jmax (1, getMinimumHeight() - border.getTopAndBottom()), getMaximumHeight(), bounds.getHeight()));
}

void MainWindow::paint (juce::Graphics& g)
{
    juce::DocumentWindow::paint (g);
    painted = true;
}

void MainWindow::resized()
{
    juce::DocumentWindow::resized();
    // Without a window manager nothing holds the size hints: a size below the minimum, set
    // from outside, is put back to the minimum.
    if (! isOnDesktop() || isFullScreen() || isMinimised())
        return;
    const auto frame = frameSize();
    if (getWidth() + frame.getLeftAndRight() < minimumWidth || getHeight() + frame.getTopAndBottom() < minimumHeight)
        juce::MessageManager::callAsync ([window = juce::Component::SafePointer<MainWindow> (this)] {
            if (window != nullptr && ! window->isFullScreen())
                window->setBoundsConstrained (window->getBounds());
        });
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
