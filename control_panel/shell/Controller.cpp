#include "Controller.h"

#include "DialogTaskPresenter.h"
#include "Identifiers.h"

Controller::Controller (MainWindowOwner& app, const Options& options)
    : application (app),
      settings (options.settingsFile),
      logger (settings.getTree(), options.applicationVersion),
      interfaces (options.devices),
      taskQueue (TaskQueue::createTree(), std::make_unique<DialogTaskPresenter> ([this] (Task& task) { unitOnScreen.dialogShowing (task); })),
      unitOnScreen (interfaces, taskQueue),
      session (*this),
      commander (*this),
      firmware (*this, session, [this] { heartbeat.start(); })
{
    // The reads of the unit on screen go before those of a unit that has left it.
    pollWorker.setUnitOnScreen ([this] { return interfaces.getSelected(); });
    installFirmwareCommands();
    // A log-folder failure found while the logger was built waits for the queue; now it exists.
    logger.setWarningHandler ([this] (const juce::String& text) { taskQueue.showMessage (text, 2, nullptr); });
    // A unit lost while a task ran is only acted on once the tasks are over (a failed read of
    // the lost unit leaves its message open until it is closed).
    taskQueue.setIdleCallback ([this] {
        if (! withdrawingDialogs && ! session.isConnected() && ! deviceLoss.isWaiting())
            reactToSession();
    });
    sessionShown = isSessionShown(); // no main window yet in the program
    heartbeat.setShown (sessionShown);
    heartbeat.start();
    juce::LookAndFeel::setDefaultLookAndFeel (&lookAndFeel);
}

void Controller::windowShownChanged()
{
    const bool shown = isSessionShown();
    if (shown == sessionShown)
        return;
    sessionShown = shown;
    heartbeat.setShown (shown);
    session.sessionShownChanged (shown);
}

Controller::~Controller()
{
    stopTimer();
    taskQueue.setIdleCallback (nullptr);
    session.removeChangeListener (this);
    juce::LookAndFeel::setDefaultLookAndFeel (nullptr);
    logger.setWarningHandler (nullptr);
}

void Controller::installFirmwareCommands()
{
    checkFirmwareUpdate = [this] { firmware.checkFirmwareUpdate(); };

    auto report = [this] (const juce::String& message) {
        return [this, message] (juce::Result result) { firmware.firmwareDone (message, result); };
    };

    // A file refused before any request leaves the session as it was.
    auto refused = [this] (juce::Result refusal) { firmware.firmwareRefused (refusal); };

    auto& hooks = commander.getModuleHooks();
    hooks.updateModuleFirmware = [report, refused, this] (QELXUInterface::Ptr unit, int slot, const juce::File& image) {
        firmware.getARMModuleUpdater().updateFromFile (std::move (unit), slot, image.getFullPathName(), report ("Firmware update complete"),
                                                       refused);
    };
    hooks.downloadInterfaceFirmware = [report, refused, this] (QELXUInterface::Ptr unit, const juce::File& image) {
        firmware.getInterfaceUpdater().updateFromFile (std::move (unit), -1, image.getFullPathName(), report ("Firmware update complete."),
                                                       refused);
    };
    hooks.revertInterfaceFirmware = [report, this] (QELXUInterface::Ptr unit) {
        firmware.getInterfaceUpdater().revertToFactoryImage (std::move (unit), report ("Firmware reversion complete."));
    };
}

void Controller::listenToSession()
{
    deviceLoss.startWatching (session.isConnected(), interfaces.getArrivalCount());
    session.addChangeListener (this);
}

bool Controller::readSetting (const juce::Identifier& name) const
{
    return (bool) settings.getTree().getProperty (name, false);
}

void Controller::changeListenerCallback (juce::ChangeBroadcaster*)
{
    reactToSession();
}

void Controller::reactToSession()
{
    // What was asked or told about a unit that has gone goes with it, before the running task
    // is looked at (a question about it no longer holds the unit's loss).
    withdrawingDialogs = true;
    taskQueue.withdrawDialogsAboutUnitsNotIn (interfaces.getListedInstanceIds());
    withdrawingDialogs = false;

    const auto& ids = Identifiers::get();
    switch (deviceLoss.sessionChanged (session.isConnected(),
                                       taskQueue.getCurrentTask() != nullptr,
                                       application.hasTrayIcon(),
                                       interfaces.getArrivalCount()))
    {
        case DeviceLossWatch::Reaction::showMainWindowIfWanted:
            if (readSetting (ids.ShowMainWindowOnDeviceArrival) && ! application.hasMainWindow())
                application.showMainWindow();
            break;
        case DeviceLossWatch::Reaction::nothing:
            break;
        case DeviceLossWatch::Reaction::closeMainWindow:
            application.closeMainWindow();
            break;
        case DeviceLossWatch::Reaction::startWaiting:
            juce::Logger::writeToLog ("QEL disconnected; waiting for it to return");
            startTimer (DeviceLossWatch::tickMilliseconds);
            break;
    }
}

void Controller::timerCallback()
{
    switch (deviceLoss.tick (interfaces.getSelected() != nullptr))
    {
        case DeviceLossWatch::Tick::keepWaiting:
            break;
        case DeviceLossWatch::Tick::deadlinePassed:
            stopTimer();
            application.closeMainWindow();
            break;
        case DeviceLossWatch::Tick::idle:
        case DeviceLossWatch::Tick::unitReturned:
            stopTimer();
            break;
    }
}

void Controller::dismissModalComponents()
{
    auto& modal = *juce::ModalComponentManager::getInstance();
    for (int i = modal.getNumModalComponents(); --i >= 0;)
        if (auto* component = modal.getModalComponent (i))
            component->exitModalState (0);
}

void Controller::quit()
{
    if (quitting)
        return;
    quitting = true;

    // Written before any wait, so a process ended meanwhile keeps them; a save that ends
    // later writes them again with its file.
    settings.save();
    if (session.isSaving())
        juce::Logger::writeToLog ("Quit waits for the save of the session file");
    session.whenSavesEnded ([this] (const juce::String& failure) {
        if (failure.isNotEmpty())
            juce::Logger::writeToLog ("Quit after a failed save: " + failure);
        settings.save();
        dismissModalComponents();
        // Nothing is asked of the unit once the end is decided; a read held up by the unit
        // makes no request after it comes back. The log stays open until the requests under
        // way have ended (endUnitRequests), so it tells of one the end gave up on.
        interfaces.getDriverApi().endRequests();
        juce::JUCEApplicationBase::quit();
    });
}

bool Controller::endUnitRequests()
{
    // Longer than the driver's own time-out of a request: only a call the driver does not end
    // itself outlasts it.
    constexpr int endWaitMilliseconds = 1500;
    const bool ended = interfaces.endRequests (endWaitMilliseconds);
    logger.stop();
    return ended;
}

void Controller::endOfSessionRequested()
{
    if (! session.isSaving())
    {
        commander.exit();
        return;
    }
    // The system ends the process soon after asking: the save is not waited for to its limit.
    juce::Logger::writeToLog ("The end of the session ends the waiting save of the session file at once");
    quitPromptly();
}

void Controller::quitPromptly()
{
    settings.save();
    if (session.isSaving())
        juce::Logger::writeToLog ("Quit writes the waiting save of the session file at once");
    session.endModuleReadWaitsNow();
    quit();
}
