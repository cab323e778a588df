#include "ModuleSessionConfiguration.h"

#include "QELXUInterfaces.h"
#include "SessionHost.h"
#include "SessionStatus.h"
#include "ShortenablePause.h"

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
    if (retired || ! hasUnreadTree())
        return;
    retryTimer.stopTimer();
    readTreeAgain();
}

void ModuleSessionConfiguration::holdTreeReadForSave()
{
    ++savesHoldingRead;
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
    if (readFailureReported || savesHoldingRead > 0 || retired)
        return false;
    readFailureReported = true;
    return true;
}

void ModuleSessionConfiguration::storedTreeApplied()
{
    treeHoldsModule = true;
    treeReadFailure.clear();
    retryTimer.stopTimer();
}

void ModuleSessionConfiguration::RetryTimer::timerCallback()
{
    stopTimer();
    configuration.retryFailedTreeRead();
}

bool ModuleSessionConfiguration::dropTreeRead()
{
    if (isReadingTree())
        treeReadEnded ({});
    return false;
}

void ModuleSessionConfiguration::treeReadStarted (ThreadedTask& task)
{
    treeRead = &task;
    treeReadFailure.clear();
}

void ModuleSessionConfiguration::treeReadEnded (const juce::String& failure)
{
    treeRead = nullptr;
    treeReadFailure = failure;

    constexpr int firstRetryMilliseconds = 2000, longestRetryMilliseconds = 60000;
    if (failure.isEmpty())
    {
        treeHoldsModule = true;
        retryTimer.nextDelayMilliseconds = 0;
        retryTimer.stopTimer();
    }
    else if (! treeHoldsModule && ! retired)
    {
        auto& delay = retryTimer.nextDelayMilliseconds;
        delay = delay == 0 ? ShortenablePause::get (firstRetryMilliseconds, retryOverrideVariable)
                           : juce::jmin (delay * 2, longestRetryMilliseconds);
        retryTimer.startTimer (juce::jmax (1, delay));
    }

    if (treeReadCallback)
        treeReadCallback();
}

QELXUInterface::Ptr ModuleSessionConfiguration::getSelectedUnit() const
{
    return host.getInterfaces().getSelected();
}
