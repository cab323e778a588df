#include "MainWindow.h"

#include "Commander.h"
#include "Controller.h"
#include "Identifiers.h"
#include "MainMenu.h"
#include "MainWindowContent.h"
#include "SessionDocument.h"
#include "WindowManager.h"

#include <utility>

namespace
{
/** Whether a window at `bounds` has the size of `place` and lies off it by the frame's top-left
    corner, either way (where window managers and the framework put a window for a moment). */
bool liesOffByFrame (juce::Rectangle<int> bounds, juce::Rectangle<int> place, juce::BorderSize<int> frame)
{
    const auto offset = juce::Point<int> (frame.getLeft(), frame.getTop());
    return bounds.getWidth() == place.getWidth() && bounds.getHeight() == place.getHeight()
           && (bounds.getPosition() == place.getPosition() + offset || bounds.getPosition() == place.getPosition() - offset);
}

juce::String describe (juce::BorderSize<int> frame)
{
    return juce::String (frame.getTop()) + " " + juce::String (frame.getLeft()) + " " + juce::String (frame.getBottom()) + " "
           + juce::String (frame.getRight());
}

/** One line of the window's placing in the log, so that a window left off its place says which
    step did not act. */
void tracePlace (const juce::String& text)
{
    juce::Logger::writeToLog ("Main window place: " + text);
}
} // namespace

MainWindow::MainWindow (Controller& c)
    : juce::DocumentWindow (untitledName, juce::Colours::black, juce::DocumentWindow::allButtons, true),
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
    setConstrainer (&constrainer);
    // A new or restored window opens whole on its screen (the frame, when a window manager
    // frames it, is known only later).
    const bool windowManager = WindowManager::isRunning();
    if (! restoreWindowState (settings[ids.MainWindowState].toString(), windowManager))
    {
        centreWithSize (defaultWidth, defaultHeight);
        setBounds (fitIntoWorkArea (getBounds(), {}));
    }
    fitWhenFramed = windowManager && ! isFullScreen();
    setVisible (true);
    // When the framework makes a window's first image it puts the window back to the place and
    // size it knows, which would undo a move or resize made from outside (a person, a tool)
    // that it has not read yet. Without a window manager the window shows at once, so it is
    // drawn at once, before anything else can reach it. (A window manager shows it only later,
    // and the framework's placing at that first paint also puts it back where it belongs when
    // the window manager framed it elsewhere.)
    if (auto* peer = getPeer(); peer != nullptr && ! windowManager)
        peer->performAnyPendingRepaintsNow();
    settings.addListener (this);
    juce::Desktop::getInstance().addFocusChangeListener (this);
    minimiseWatch.startTimer (1000);
}

void MainWindow::minimisationStateChanged (bool)
{
    watchMinimised();
}

void MainWindow::broughtToFront()
{
    juce::DocumentWindow::broughtToFront();
    watchMinimised();
}

void MainWindow::watchMinimised()
{
    controller.windowShownChanged();
    // Minimised, nothing is watched: the window that comes back is brought to the front.
    if (isMinimised())
        minimiseWatch.stopTimer();
    else if (! minimiseWatch.isTimerRunning())
        minimiseWatch.startTimer (1000);
}

void MainWindow::MinimiseWatch::timerCallback()
{
    window.watchMinimised();
}

MainWindow::~MainWindow()
{
    juce::Desktop::getInstance().removeFocusChangeListener (this);
    settings.removeListener (this);
    controller.getSession().removeChangeListener (this);
    if (auto* document = controller.getSession().getDocument())
        document->removeChangeListener (this);
    storeWindowState();
    setMenuBar (nullptr);
    setConstrainer (nullptr);
    clearContentComponent();
}

void MainWindow::storeWindowState()
{
    settings.setProperty (Identifiers::get().MainWindowState, getStateToKeep(), nullptr);
}

juce::String MainWindow::getStateToKeep()
{
    // Until it has settled, the window may still lie where the window manager or the framework
    // put it for a moment, off by its frame; it belongs where it was restored.
    if (restoredPlace.has_value() && ! isFullScreen() && ! isMinimised())
    {
        const auto* peer = getPeer();
        const auto known = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
        const auto frame = known ? *known : restoredFrame;
        if (liesOffByFrame (getBounds(), *restoredPlace, frame))
            return restoredPlace->toString() + " frame " + juce::String (frame.getTop()) + " " + juce::String (frame.getLeft()) + " "
                   + juce::String (frame.getBottom()) + " " + juce::String (frame.getRight());
    }
    return getWindowStateAsString();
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

juce::Rectangle<int> MainWindow::fitIntoArea (juce::Rectangle<int> inside,
                                              juce::BorderSize<int> frame,
                                              juce::Point<int> minimumSize,
                                              juce::Rectangle<int> area)
{
    const auto whole = frame.addedTo (inside);
    const int width = juce::jmax (minimumSize.x, juce::jmin (whole.getWidth(), area.getWidth()));
    const int height = juce::jmax (minimumSize.y, juce::jmin (whole.getHeight(), area.getHeight()));
    // Right and bottom edges first, so that the top-left corner wins where the window is larger.
    const int x = juce::jmax (area.getX(), juce::jmin (whole.getX(), area.getRight() - width));
    const int y = juce::jmax (area.getY(), juce::jmin (whole.getY(), area.getBottom() - height));
    return frame.subtractedFrom (juce::Rectangle<int> (x, y, width, height));
}

juce::Rectangle<int> MainWindow::workAreaFor (juce::Rectangle<int> bounds)
{
    const auto& displays = juce::Desktop::getInstance().getDisplays();
    const auto* display = displays.getDisplayForRect (bounds);
    if (display == nullptr)
        display = displays.getPrimaryDisplay();
    if (display == nullptr)
        return bounds;
    // The framework gives the whole screen; the window manager's work area, in physical pixels
    // and across all screens, leaves out its panels and docks.
    auto area = display->userArea;
    if (const auto work = WindowManager::workArea())
    {
        const auto logical = (juce::Rectangle<double> (work->x, work->y, work->width, work->height) / display->scale).toNearestIntEdges();
        if (const auto both = area.getIntersection (logical); ! both.isEmpty())
            area = both;
    }
    return area;
}

juce::Rectangle<int> MainWindow::fitIntoWorkArea (juce::Rectangle<int> inside, juce::BorderSize<int> frame) const
{
    return fitIntoArea (inside, frame, { minimumWidth, minimumHeight }, workAreaFor (inside));
}

bool MainWindow::restoreWindowState (const juce::String& text, bool windowManager)
{
    const auto state = parseWindowState (text);
    if (! state.has_value())
        return false;

    // The place is that of the window's inside, where a window manager keeps a window that it
    // frames when it is first shown, and where it is without one. (The framework's own reading
    // of the saved frame takes it off the size as well when the window manager frames the
    // window meanwhile, and off the place without a window manager.)
    const bool willBeFramed = ! state->fullScreen && windowManager;
    if (willBeFramed)
        constrainer.setMinimumSize (juce::jmax (1, minimumWidth - state->frame.getLeftAndRight()),
                                    juce::jmax (1, minimumHeight - state->frame.getTopAndBottom()));
    // A place kept on another screen, or one larger than this one, comes back whole on the screen.
    const auto bounds = state->fullScreen ? state->bounds
                                          : fitIntoWorkArea (state->bounds, willBeFramed ? state->frame : juce::BorderSize<int>());
    if (! restoreWindowStateFromString ((state->fullScreen ? "fs " : "") + bounds.toString()))
    {
        constrainer.setMinimumSize (minimumWidth, minimumHeight);
        return false;
    }
    if (willBeFramed)
    {
        restoredPlace = bounds.withSize (getWidth(), getHeight());
        restoredFrame = state->frame;
    }
    tracePlace ("restored to " + getBounds().toString() + " from '" + text + "'"
                + (willBeFramed ? ", watched once painted" : ", no window manager's frame to wait for"));
    return true;
}

void MainWindow::settle()
{
    // Window managers differ in where they put a new window, and the framework places the
    // window again by its own idea of the frame when it first paints it: until the window
    // settles, a few seconds from that paint, a framed window that lies off by its frame is put
    // back where it was left (again if a move the window manager reported before it saw the
    // request undoes it). Any other change is the user's.
    auto* peer = getPeer();
    const auto frame = peer != nullptr ? peer->getFrameSizeIfPresent() : juce::ComponentPeer::OptionalBorderSize();
    if (frame && (constrainer.getMinimumWidth() != minimumWidth || constrainer.getMinimumHeight() != minimumHeight))
    {
        // The frame is known: the whole window's minimum holds. The framework sends the size
        // hints again only when the window next moves or changes size; until then they would
        // keep the smaller minimum.
        constrainer.setMinimumSize (minimumWidth, minimumHeight);
        const auto scale = peer->getPlatformScaleFactor();
        WindowManager::setMinimumSizeHint ((unsigned long) (juce::pointer_sized_uint) peer->getNativeHandle(),
                                           juce::jmax (1, juce::roundToInt (scale * minimumWidth) - frame->getLeftAndRight()),
                                           juce::jmax (1, juce::roundToInt (scale * minimumHeight) - frame->getTopAndBottom()));
    }
    if (frame && ! frameSeen)
    {
        frameSeen = true;
        tracePlace ("framed (" + describe (*frame) + ") at " + getBounds().toString());
    }
    if (frame && fitWhenFramed && ! isFullScreen() && ! isMinimised())
    {
        // Fitted again with the frame the window manager gave the window.
        fitWhenFramed = false;
        const auto place = restoredPlace.value_or (getBounds());
        if (const auto fitted = fitIntoWorkArea (place, *frame); fitted != place)
        {
            if (restoredPlace.has_value())
                restoredPlace = fitted;
            tracePlace ("fitted into the work area: " + fitted.toString());
            setBounds (fitted);
        }
    }
    const auto bounds = getBounds();
    if (frame && restoredPlace.has_value() && bounds != *restoredPlace && ! isFullScreen() && ! isMinimised())
    {
        if (liesOffByFrame (bounds, *restoredPlace, *frame))
        {
            tracePlace ("put back to " + restoredPlace->toString() + " from " + bounds.toString() + ", off by the frame");
            setBounds (*restoredPlace);
        }
        else
        {
            tracePlace ("moved to " + bounds.toString() + " from outside; no longer put back to " + restoredPlace->toString());
            restoredPlace.reset();
        }
    }
    if ((! restoredPlace.has_value() && ! fitWhenFramed) || juce::Time::getMillisecondCounterHiRes() > settleUntil || isFullScreen()
        || isMinimised())
    {
        // Settled; the whole window's minimum holds from now on, framed or not.
        tracePlace ("settled at " + getBounds().toString() + (frame ? " framed (" + describe (*frame) + ")" : juce::String (" with no frame known"))
                    + (isMinimised() ? ", minimised" : isFullScreen()          ? ", full screen"
                                                   : restoredPlace.has_value() ? ", time up"
                                                                               : ""));
        restoredPlace.reset();
        fitWhenFramed = false;
        stopTimer();
        constrainer.setMinimumSize (minimumWidth, minimumHeight);
    }
}

void MainWindow::paint (juce::Graphics& g)
{
    juce::DocumentWindow::paint (g);
    if ((restoredPlace.has_value() || fitWhenFramed) && ! isTimerRunning())
    {
        tracePlace ("first painted at " + getBounds().toString() + "; watched for 5 s");
        settleUntil = juce::Time::getMillisecondCounterHiRes() + 5000;
        startTimer (50);
    }
}

void MainWindow::resized()
{
    juce::DocumentWindow::resized();
    // Without a window manager nothing holds the size hints: a size below the minimum, set
    // from outside, is put back to the minimum.
    if (! isOnDesktop() || isFullScreen() || isMinimised())
        return;
    // The framework checks the size with the frame it knows (none before the window manager
    // told it, which the constrainer's minimum allows for meanwhile).
    const auto known = getPeer()->getFrameSizeIfPresent();
    const auto frame = known ? *known : juce::BorderSize<int>();
    if (getWidth() + frame.getLeftAndRight() < constrainer.getMinimumWidth()
        || getHeight() + frame.getTopAndBottom() < constrainer.getMinimumHeight())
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
    // A window whose unit is away (unplugged, or in its firmware update) names no unit.
    auto unit = controller.getSelectedUnit();
    if (unit == nullptr)
    {
        setName (untitledName);
        return;
    }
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
    if (key == juce::KeyPress (juce::KeyPress::F10Key))
    {
        if (auto* bar = dynamic_cast<juce::MenuBarComponent*> (getMenuBarComponent()))
            bar->showMenu (0);
        return true;
    }
    // A key that comes while the window itself still holds the keyboard (typed at once after
    // the window opened) goes to where the window hands it on: Tab then reaches the first control.
    if (getCurrentlyFocusedComponent() == this)
    {
        giveKeysToContent();
        if (auto* peer = getPeer(); peer != nullptr && getCurrentlyFocusedComponent() != this)
            return peer->handleKeyPress (key);
    }
    return juce::DocumentWindow::keyPressed (key);
}

void MainWindow::focusGained (FocusChangeType)
{
    controller.getHeartbeat().start();
    // Later: a panel being rebuilt has no page yet.
    juce::MessageManager::callAsync ([window = juce::Component::SafePointer<MainWindow> (this)] {
        if (window != nullptr && getCurrentlyFocusedComponent() == window.getComponent())
            window->giveKeysToContent();
    });
}

void MainWindow::giveKeysToContent()
{
    auto* content = getContentComponent();
    if (content == nullptr || ! content->isShowing() || isCurrentlyBlockedByAnotherModalComponent())
        return;
    if (auto* holder = lastKeyHolder.getComponent();
        holder != nullptr && holder->isShowing() && holder->isEnabled() && holder->getWantsKeyboardFocus())
        holder->grabKeyboardFocus();
    else if (auto* first = juce::KeyboardFocusTraverser().getDefaultComponent (content))
        first->grabKeyboardFocus(); // the content's first stop: the page shown
}

void MainWindow::globalFocusChanged (juce::Component* focused)
{
    auto* content = getContentComponent();
    if (content == nullptr)
        return;
    // A text box being edited in place (a label's editor) is modal too, but no dialog.
    if (auto* modal = getCurrentlyModalComponent(); modal != nullptr && dynamic_cast<juce::Label*> (modal) == nullptr)
    {
        // A question or dialog holds the keyboard; the control behind it gets it back after.
        if (focused != nullptr && (focused == modal || modal->isParentOf (focused)))
            dialogHeldKeys = true;
        return;
    }
    const bool elsewhere = focused == nullptr && ! (getPeer() != nullptr && getPeer()->isFocused());
    if (std::exchange (dialogHeldKeys, false))
    {
        // A dialog has closed: the framework leaves the keyboard nowhere (a pop-up window's
        // control was deleted) or with the first stop of the window. Unless the user is in
        // another program meanwhile, the control that had it takes it back.
        if (! elsewhere && focused != lastKeyHolder.getComponent())
        {
            giveKeysToContent();
            return;
        }
    }
    if (focused == nullptr && ! elsewhere)
    {
        // The keyboard went nowhere while the window is the user's: the framework's text box
        // gives it away as it goes (Return or Escape in a box edited in place). The control
        // that had it takes it back.
        giveKeysToContent();
        return;
    }
    if (focused != nullptr && content->isParentOf (focused))
    {
        // A box edited in place is the label that shows the editor, which goes once edited.
        auto* label = dynamic_cast<juce::Label*> (focused->getParentComponent());
        lastKeyHolder = label != nullptr && label->getCurrentTextEditor() == focused ? label : focused;
    }
}

void MainWindow::activeWindowStatusChanged()
{
    juce::DocumentWindow::activeWindowStatusChanged();
    watchMinimised();
    // The framework does this itself only for a window without a control that held the
    // keyboard: one that did takes it back, and the question stays behind.
    if (isActiveWindow() && isCurrentlyBlockedByAnotherModalComponent())
        juce::ModalComponentManager::getInstance()->bringModalComponentsToFront();
}

void MainWindow::closeButtonPressed()
{
    if (isCurrentlyBlockedByAnotherModalComponent())
        juce::ModalComponentManager::getInstance()->bringModalComponentsToFront();
    // The program stays without its main window only while its icon shows in a tray host.
    const auto command = controller.getApplication().hasTrayIcon() ? Commander::closeMainWindow : Commander::exitCommand;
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
