#include "QELControlPanelApplication.h"

#include "Controller.h"
#include "Identifiers.h"
#include "InterAppBroadcastRelay.h"
#include "MainWindow.h"
#include "MainWindowContent.h"
#include "SingleInstanceLock.h"
#include "TerminationSignalWatcher.h"
#include "TrayIcon.h"

#include <cstdio>
#include <unistd.h>

QELControlPanelApplication::QELControlPanelApplication() = default;

QELControlPanelApplication::~QELControlPanelApplication()
{
    trayIcon.reset();
    mainWindow.reset();
    controller.reset();
}

void QELControlPanelApplication::initialise (const juce::String&)
{
    if (juce::Desktop::getInstance().getDisplays().getPrimaryDisplay() == nullptr)
    {
        std::fprintf (stderr, "%s needs a display; without one, run it under Xvfb: xvfb-run -a \"%s\"\n",
                      applicationName, juce::File::getSpecialLocation (juce::File::currentExecutableFile).getFullPathName().toRawUTF8());
        setApplicationReturnValue (1);
        quit();
        return;
    }

    // From here on the end-of-session request is an orderly quit, also during the rest of the
    // start: it waits in the watcher's pipe until the message loop runs, after this start, and
    // the controller then saves the settings as on any quit.
    terminationWatcher = std::make_unique<TerminationSignalWatcher> ([this] { systemRequestedQuit(); });
    if (const auto watching = terminationWatcher->start(); watching.failed())
        juce::Logger::writeToLog ("The end-of-session request cannot be watched: " + watching.getErrorMessage());

    // One instance per user: a second start hands its command line to the first and ends. A
    // first that is ending takes no command line but a quit; this start then waits for its end
    // and runs itself.
    instanceLock = std::make_unique<SingleInstanceLock> (getApplicationName());
    switch (instanceLock->acquireOrForward (getCommandLineParameters(), SingleInstanceLock::defaultEndWaitMilliseconds))
    {
        case SingleInstanceLock::State::heldElsewhere:
            if (instanceLock->getErrorMessage().isNotEmpty())
                std::fprintf (stderr, "%s\n", instanceLock->getErrorMessage().toRawUTF8());
            instanceLock.reset();
            quit();
            return;
        case SingleInstanceLock::State::unavailable:
            juce::Logger::writeToLog ("Single-instance lock unavailable: " + instanceLock->getErrorMessage());
            break;
        case SingleInstanceLock::State::acquired:
            // The instance that this start asked to quit has ended while it waited.
            if (instanceLock->waitedForAnother()
                && meetsQuitRule (getApplicationName(), getApplicationName() + "/" + getCommandLineParameters()))
            {
                instanceLock.reset();
                quit();
                return;
            }
            break;
        case SingleInstanceLock::State::notTried:
            break;
    }

    juce::MessageManager::getInstance()->registerBroadcastListener (this);
    broadcasts = std::make_unique<InterAppBroadcastRelay> ([this] (const juce::String& text) { return takeCommandLine (text); },
                                                           getApplicationName() + "/");
    if (const auto started = broadcasts->start(); started.failed())
        juce::Logger::writeToLog ("Broadcasts from other programs cannot be received: " + started.getErrorMessage());

    Controller::Options options;
    options.applicationVersion = getApplicationVersion();
    controller = std::make_unique<Controller> (*this, options);
    controller->getSession().refresh();
    controller->listenToSession();
    updateTrayIcon();
    settings = controller->getSettingsTree();
    settings.addListener (this);
    if (mainWindow == nullptr)
        showMainWindow();
}

void QELControlPanelApplication::shutdown()
{
    if (broadcasts != nullptr)
    {
        broadcasts->stop();
        juce::MessageManager::getInstance()->deregisterBroadcastListener (this);
    }
    if (controller == nullptr)
    {
        terminationWatcher.reset();
        return; // a second start that only forwarded its command line
    }

    // The end-of-session request stays watched (and so ignored) while the objects go in order.
    settings.removeListener (this);
    trayIcon.reset();
    // Dialogs still open go before what they refer to.
    Controller::dismissModalComponents();
    deleteMainWindow();
    if (! controller->endUnitRequests())
        endLeavingTheDriverInUse();
    controller.reset();
    broadcasts.reset();
    instanceLock.reset();
    terminationWatcher.reset();
}

void QELControlPanelApplication::endLeavingTheDriverInUse()
{
    // The settings are written as the controller's end would write them (with the window's
    // place, stored as it went), and the log is closed. The controller, the device list and
    // the driver's library stay as they are for the thread that waits inside the driver:
    // destroying them, or letting the process's exit destroy the library's own objects, would
    // pull them from under it. Nothing is written after this; the system drops the locks.
    controller->getSettings().save();
    controller->getLogger().stop();
    instanceLock.reset();
    terminationWatcher.reset();
    std::fflush (nullptr);
    ::_exit (getApplicationReturnValue());
}

void QELControlPanelApplication::anotherInstanceStarted (const juce::String&)
{
    if (controller != nullptr)
        showMainWindow();
}

void QELControlPanelApplication::systemRequestedQuit()
{
    if (controller != nullptr)
        controller->endOfSessionRequested();
    else
        quit();
}

void QELControlPanelApplication::showMainWindow()
{
    if (controller == nullptr)
        return;
    // The new window comes back where the old one is now: its state is stored before the new
    // window reads it (the old one's destructor, later, would be too late for that).
    auto previous = std::move (mainWindow);
    if (previous != nullptr)
        previous->storeWindowState();
    mainWindow = std::make_unique<MainWindow> (*controller);
    auto* content = mainWindow->getContent();

    // A dialog open in the old window, or as a window of its own because it came before any
    // main window, moves in front of the new one and stays answerable there.
    auto& queue = controller->getTaskQueue();
    queue.setParentComponent (content);
    queue.moveCurrentDialogToParent();
    previous.reset();
    controller->windowShownChanged();

    if (controller->getSession().isConnected() && controller->checkFirmwareUpdate)
        controller->checkFirmwareUpdate();
}

bool QELControlPanelApplication::isMainWindowOnScreen() const
{
    return mainWindow != nullptr && mainWindow->isOnDesktop() && mainWindow->isVisible() && ! mainWindow->isMinimised();
}

void QELControlPanelApplication::closeMainWindow()
{
    deleteMainWindow();
    // Without an icon in a tray host nothing of the program would be left on screen.
    if (! hasTrayIcon())
        quitInOrder();
}

void QELControlPanelApplication::deleteMainWindow()
{
    // A dialog goes with the window, also one shown as a window of its own in front of it, and
    // comes back with the next.
    if (controller != nullptr)
        controller->getTaskQueue().withdrawDialogs();
    mainWindow.reset();
    if (controller != nullptr)
        controller->windowShownChanged();
}

void QELControlPanelApplication::quitInOrder()
{
    if (controller != nullptr)
        controller->quit();
    else
        quit();
}

bool QELControlPanelApplication::hasTrayIcon() const
{
    return trayIcon != nullptr && trayIcon->isDocked();
}

void QELControlPanelApplication::updateTrayIcon()
{
    if (controller == nullptr)
        return;
    trayIcon.reset();
    if (controller->readSetting (Identifiers::get().ShowTrayIcon))
        trayIcon = std::make_unique<TrayIcon> (*controller);
}

bool QELControlPanelApplication::meetsQuitRule (const juce::String& name, const juce::String& message)
{
    const bool named = name.isEmpty() || message.contains (name);
    const bool asksToQuit = message.containsIgnoreCase ("exit") || message.containsIgnoreCase ("quit")
                            || message.contains ("shutdown");
    return named && asksToQuit;
}

bool QELControlPanelApplication::takeCommandLine (const juce::String& text)
{
    const auto forwarded = SingleInstanceLock::forwardedCommandLine (getApplicationName(), text);
    if (! forwarded.has_value())
        return false;

    // A second start's command line is acted on in the message that answers it. Asked to quit,
    // the program ends as Exit does (a save waits for its module reads up to their limit); once
    // it is ending it opens no window any more, and leaves the start to wait for its end.
    if (meetsQuitRule (getApplicationName(), text))
    {
        Controller::dismissModalComponents();
        quitInOrder();
        return true;
    }
    if (controller == nullptr || controller->isQuitting())
        return false;
    anotherInstanceStarted (*forwarded);
    return true;
}

void QELControlPanelApplication::actionListenerCallback (const juce::String& message)
{
    // No question: open dialogs end unanswered. The installer clean-up ends the process soon
    // after its broadcast, so a save that waits is written at once from what has been read.
    if (meetsQuitRule (getApplicationName(), message))
    {
        Controller::dismissModalComponents();
        if (controller == nullptr)
            quit();
        else
            controller->quitPromptly();
    }
}

void QELControlPanelApplication::valueTreePropertyChanged (juce::ValueTree& tree, const juce::Identifier& property)
{
    if (tree == settings && property == Identifiers::get().ShowTrayIcon)
        updateTrayIcon();
}
