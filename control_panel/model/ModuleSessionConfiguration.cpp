#include "ModuleSessionConfiguration.h"

#include "QELModule.h"
#include "QELXUInterfaces.h"
#include "SessionHost.h"
#include "SessionStatus.h"
#include "ShortenablePause.h"
#include "TaskQueue.h"

ModuleSessionConfiguration::ModuleSessionConfiguration (SessionHost& sessionHost, int moduleSlot,
                                                        SessionStatus& sessionStatus, const juce::ValueTree& moduleTree)
    : tree (moduleTree),
      host (sessionHost),
      slot (moduleSlot),
      status (sessionStatus)
{
}

ModuleSessionConfiguration::~ModuleSessionConfiguration() = default;

bool ModuleSessionConfiguration::canUpdateFirmware() const
{
    return false;
}

bool ModuleSessionConfiguration::isFirmwareOutOfDate (int) const
{
    return false;
}

int ModuleSessionConfiguration::getFirmwareVersion() const
{
    return 0;
}

bool ModuleSessionConfiguration::hasFirmwareVersion() const
{
    return true;
}

juce::String ModuleSessionConfiguration::getFirmwareVersionText() const
{
    return {};
}

void ModuleSessionConfiguration::buildTreeFromHardware (QELXUInterface::Ptr, juce::ValueTree& modulesTree, bool)
{
    if (tree.isValid() && ! tree.isAChildOf (modulesTree))
        modulesTree.appendChild (tree, nullptr);
}

void ModuleSessionConfiguration::loadFromTree (const juce::ValueTree&)
{
}

juce::ValueTree ModuleSessionConfiguration::getDefaultTree() const
{
    return {};
}

void ModuleSessionConfiguration::addListener (Listener* listener)
{
    listeners.add (listener);
}

void ModuleSessionConfiguration::removeListener (Listener* listener)
{
    listeners.remove (listener);
}

void ModuleSessionConfiguration::sendRegistersChanged()
{
    listeners.call ([this] (Listener& l) { l.moduleRegistersChanged (this); });
}

void ModuleSessionConfiguration::resetToDefaults()
{
    loadFromTree (getDefaultTree());
}

bool ModuleSessionConfiguration::isRegisterVersionOutOfDate (juce::uint16 version, int requiredVersion)
{
    return version == 0xFFFF || version == 0x80B0 || (int) version < requiredVersion;
}

void ModuleSessionConfiguration::retire()
{
    if (retired)
        return;
    retired = true;
    retryTimer.stopTimer();
    // A queued read leaves the queue at once; a running one stops at its next pause. A read that
    // a save waits for runs on: the save takes its values.
    if (auto* task = treeRead.get(); task != nullptr && savesHoldingRead == 0)
        task->cancel();
}

void ModuleSessionConfiguration::retryFailedTreeRead()
{
    if (retired || hasNoFirmware() || ! hasUnreadTree())
        return;
    retryTimer.stopTimer();
    readTreeAgain();
}

void ModuleSessionConfiguration::holdTreeReadForSave()
{
    ++savesHoldingRead;
    // The save waits for the read: an open question or notice does not hold it up.
    if (auto* task = treeRead.get())
        if (auto* queue = task->getOwner())
            queue->hurry (*task);
}

bool ModuleSessionConfiguration::isTreeReadQueued() const
{
    auto* task = treeRead.get();
    auto* queue = task != nullptr ? task->getOwner() : nullptr;
    return queue != nullptr && queue->isPending (*task);
}

void ModuleSessionConfiguration::releaseTreeReadForSave()
{
    if (savesHoldingRead > 0)
        --savesHoldingRead;
    // A replaced configuration's read that no save needs any more stops.
    if (savesHoldingRead == 0 && retired)
        if (auto* task = treeRead.get())
            task->cancel();
}

bool ModuleSessionConfiguration::reportsTreeReadFailure()
{
    if (savesHoldingRead > 0 || retired)
        return false;
    return status.tellModuleReadFailure (getModuleKey());
}

juce::String ModuleSessionConfiguration::getModuleKey() const
{
    const auto unit = getSelectedUnit();
    return juce::String (slot) + " " + tree.getType().toString() + " " + (unit != nullptr ? unit->getDeviceInstanceId() : juce::String());
}

void ModuleSessionConfiguration::storedTreeApplying()
{
    applyingStoredTree = true;
    treeHoldsModule = false;
    treeReadFailure.clear();
    noFirmware = storedTreeFailed = false;
    retryTimer.stopTimer();
    sendTreeStateChanged();
}

void ModuleSessionConfiguration::storedTreeApplied()
{
    applyingStoredTree = false;
    treeStateEnded ({}, false, false);
}

void ModuleSessionConfiguration::storedTreeNotApplied (const juce::String& failure, bool withoutFirmware)
{
    // Whatever the tree held before, the module may now have some of the stored values.
    applyingStoredTree = false;
    treeHoldsModule = false;
    treeStateEnded (failure, withoutFirmware, true);
}

juce::String ModuleSessionConfiguration::describeNotApplied (const juce::String& moduleName, const juce::String& failure) const
{
    return "The settings for the " + moduleName + " module in the " + QELModule::getSlotName (slot).toLowerCase()
           + " were not applied (" + failure + ")";
}

void ModuleSessionConfiguration::RetryTimer::timerCallback()
{
    stopTimer();
    // A hidden program reads nothing: a panel that comes on screen reads the module at once.
    if (! configuration.host.isSessionShown())
        return startNextPause();
    configuration.retryFailedTreeRead();
}

void ModuleSessionConfiguration::RetryTimer::startNextPause()
{
    nextDelayMilliseconds = nextRetryPause (nextDelayMilliseconds);
    startTimer (nextDelayMilliseconds);
}

int ModuleSessionConfiguration::nextRetryPause (int lastPauseMilliseconds)
{
    constexpr int firstPauseMilliseconds = 2000, longestPauseMilliseconds = 60000;
    return lastPauseMilliseconds <= 0 ? juce::jmax (1, ShortenablePause::get (firstPauseMilliseconds, retryOverrideVariable))
                                      : juce::jmin (lastPauseMilliseconds * 2, longestPauseMilliseconds);
}

bool ModuleSessionConfiguration::dropTreeRead()
{
    if (treeRead == nullptr)
        return false;
    treeReadDropped();
    return true;
}

void ModuleSessionConfiguration::treeReadStarted (ThreadedTask& task)
{
    treeRead = &task;
    treeReadFailure.clear();
}

void ModuleSessionConfiguration::treeReadEnded (const juce::String& failure, bool withoutFirmware)
{
    treeRead = nullptr;

    // A replaced configuration's read that no save waited for did not fill the tree.
    const bool filledTree = ! retired || savesHoldingRead > 0;
    treeStateEnded (failure.isEmpty() && ! filledTree ? juce::String ("the read was stopped") : failure, withoutFirmware, false);
}

void ModuleSessionConfiguration::treeStateEnded (const juce::String& failure, bool withoutFirmware, bool storedTree)
{
    treeReadFailure = failure;
    noFirmware = failure.isNotEmpty() && withoutFirmware;
    storedTreeFailed = failure.isNotEmpty() && storedTree;

    if (failure.isEmpty())
    {
        status.moduleRead (getModuleKey());
        treeHoldsModule = true;
        retryTimer.nextDelayMilliseconds = 0;
        retryTimer.stopTimer();
    }
    else if (! treeHoldsModule && ! retired && ! noFirmware)
    {
        retryTimer.startNextPause();
    }
    else if (noFirmware)
    {
        retryTimer.stopTimer();
    }

    if (treeReadCallback)
        treeReadCallback();
    sendTreeStateChanged();
}

void ModuleSessionConfiguration::sendTreeStateChanged()
{
    listeners.call ([this] (Listener& l) { l.moduleTreeStateChanged (this); });
}

QELXUInterface::Ptr ModuleSessionConfiguration::getSelectedUnit() const
{
    return host.getInterfaces().getSelected();
}
