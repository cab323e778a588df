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

void ModuleSessionConfiguration::buildTreeFromHardware (QELXUInterface::Ptr unit, juce::ValueTree& modulesTree, bool)
{
    requests.setUnit (unit);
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
    applyStoredTree (getDefaultTree());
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
    requests.retire();
    retryTimer.stopTimer();
    // A stored tree's write stops before its next step; the successor writes the tree instead.
    if (readState == ReadState::applying)
        treeStateEnded (Answer::failed, "the unit was read again before they were written", true);
    // A queued read leaves the queue at once; a running one stops at its next pause. A read that
    // a save waits for runs on: the save takes its values.
    if (auto* task = treeRead.get(); task != nullptr && savesHoldingRead == 0)
        task->cancel();
    // Whoever waits for this configuration's read turns to the one that replaces it.
    sendTreeStateChanged();
}

void ModuleSessionConfiguration::retryFailedTreeRead()
{
    if (retired || treeRead != nullptr || ! (readState == ReadState::failed || readState == ReadState::notLoaded || answersNoFirmware()))
        return;
    retryTimer.stopTimer();
    readTreeAgain();
}

void ModuleSessionConfiguration::applyStoredTree (const juce::ValueTree& stored)
{
    // A read still on its way would put back what was there before these writes: it is made
    // again once the write has ended (at once for the kinds that write at once).
    readAfterStoredTree = dropTreeRead();
    storedTreeBeingApplied = stored;
    loadFromTree (stored);
    if (readState != ReadState::applying && std::exchange (readAfterStoredTree, false))
        readTreeAgain();
}

void ModuleSessionConfiguration::sessionShownChanged (bool shown)
{
    retryTimer.stopTimer();
    if (! shown)
        return;
    retryTimer.nextDelayMilliseconds = 0;
    retryFailedTreeRead();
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
    return juce::String (slot) + " " + tree.getType().toString() + " " + requests.getUnitId();
}

void ModuleSessionConfiguration::storedTreeApplying()
{
    retryTimer.stopTimer();
    setReadState (ReadState::applying);
}

void ModuleSessionConfiguration::storedTreeApplied()
{
    treeStateEnded (Answer::values, {}, true);
    if (std::exchange (readAfterStoredTree, false))
        readTreeAgain();
}

void ModuleSessionConfiguration::storedTreeNotApplied (Answer answer, const juce::String& failure)
{
    // Whatever the tree held before, the module may now have some of the stored values.
    if (holdsModuleValues())
        setReadState (ReadState::unread);
    treeStateEnded (answer, failure, true);
    if (std::exchange (readAfterStoredTree, false))
        readTreeAgain();
}

juce::String ModuleSessionConfiguration::describeNotApplied (const juce::String& moduleName, const juce::String& failure) const
{
    return "The settings for the " + QELModule::describeInSlot (moduleName, slot) + " were not applied (" + failure + ")";
}

juce::String ModuleSessionConfiguration::describeReadFailure (const juce::String& moduleName, const juce::String& failure) const
{
    if (failure.isEmpty())
        return {};
    return "The settings of the " + QELModule::describeInSlot (moduleName, slot) + " could not be read (" + failure + ")";
}

void ModuleSessionConfiguration::RetryTimer::timerCallback()
{
    stopTimer();
    // A hidden program reads nothing, nor wakes for it: the window that comes back reads the
    // module at once (sessionShownChanged).
    if (configuration.host.isSessionShown())
        configuration.retryFailedTreeRead();
}

void ModuleSessionConfiguration::startRetryPause()
{
    // Hidden, nothing is tried again, nor is a timer kept for it: the window that comes back
    // reads at once (sessionShownChanged).
    if (! retired && host.isSessionShown())
        retryTimer.startNextPause();
    else
        retryTimer.stopTimer();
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

void ModuleSessionConfiguration::treeReadDropped()
{
    treeRead = nullptr;
    if (readState == ReadState::readingAgain)
        setReadState (ReadState::read);
    else if (readState == ReadState::reading)
        setReadState (ReadState::unread);
}

void ModuleSessionConfiguration::treeReadStarted (ThreadedTask& task)
{
    treeRead = &task;
    // An answer of no firmware stands until the module answers otherwise: the page keeps saying
    // so, and a save does not wait for a read that would most likely say the same.
    if (! answersNoFirmware())
        setReadState (holdsModuleValues() ? ReadState::readingAgain : ReadState::reading);
}

void ModuleSessionConfiguration::treeReadEnded (Answer answer, const juce::String& failure)
{
    treeRead = nullptr;

    // A replaced configuration's read that no save waited for did not fill the tree.
    const bool filledTree = ! retired || savesHoldingRead > 0;
    if (answer == Answer::values && ! filledTree)
        treeStateEnded (Answer::failed, "the read was stopped", false);
    else
        treeStateEnded (answer, failure, false);
}

void ModuleSessionConfiguration::treeStateEnded (Answer answer, const juce::String& failure, bool storedTree)
{
    if (answer == Answer::values)
    {
        status.moduleRead (getModuleKey());
        noFirmwareAnswers = 0;
        retryTimer.nextDelayMilliseconds = 0;
        retryTimer.stopTimer();
        setReadState (ReadState::read);
    }
    else if (answer == Answer::noFirmware)
    {
        // Also when read again: the settings read before are no longer the module's.
        noFirmwareAnswered (failure, storedTree);
    }
    else if (readState == ReadState::readingAgain)
    {
        // The tree keeps the settings read before: only the values a read again would have
        // added (the status registers) are missing.
        setReadState (ReadState::read);
    }
    else
    {
        // Only answers of no firmware in a row count towards a module without firmware.
        noFirmwareAnswers = 0;
        setReadState (answer == Answer::notReady ? ReadState::notLoaded : ReadState::failed, failure, storedTree);
        startRetryPause();
    }

    if (treeReadCallback)
        treeReadCallback();
}

juce::String ModuleSessionConfiguration::takeReadBack (const juce::String& moduleName, const juce::String& writeFailure,
                                                       const juce::Result& read)
{
    if (read.wasOk())
        return writeFailure;

    const auto readFailure = read.getErrorMessage();
    juce::Logger::writeToLog (moduleName + " " + juce::String (slot) + " not read back after a failed write: " + readFailure);
    treeValuesLost (readFailure);
    // The notice says it: a retry that fails the same way is not told again.
    status.tellModuleReadFailure (getModuleKey());
    return writeFailure + ". What the " + moduleName + " module holds could not be read back either (" + readFailure
           + "): its settings show as unknown until they are read";
}

void ModuleSessionConfiguration::treeValuesLost (const juce::String& failure)
{
    // A read on its way fills the tree again; otherwise one is tried after the usual pause.
    if (readState == ReadState::readingAgain)
    {
        setReadState (ReadState::reading);
    }
    else if (readState == ReadState::read)
    {
        setReadState (ReadState::failed, failure);
        startRetryPause();
    }
}

void ModuleSessionConfiguration::noFirmwareAnswered (const juce::String& failure, bool storedTree)
{
    // A module still starting after its plug or a reset answers so too: it counts as without
    // firmware only once the answers have held for a while. Either way, it is read again after
    // the usual pauses while a window shows it, and read once it answers with firmware.
    const auto now = juce::Time::getMillisecondCounter();
    if (noFirmwareAnswers++ == 0)
        firstNoFirmwareAnswer = now;
    const bool held = readState == ReadState::noFirmware
                      || (noFirmwareAnswers >= noFirmwareAnswersNeeded && (int) (now - firstNoFirmwareAnswer) >= getNoFirmwareHoldMilliseconds());
    if (held)
        setReadState (ReadState::noFirmware, failure.isNotEmpty() ? failure : juce::String (noFirmwareText), storedTree);
    else
        setReadState (ReadState::startingOrNoFirmware, startingOrNoFirmwareText, storedTree);
    startRetryPause();
}

int ModuleSessionConfiguration::getNoFirmwareHoldMilliseconds()
{
    constexpr int holdMilliseconds = 30000;
    return ShortenablePause::get (holdMilliseconds, noFirmwareHoldOverrideVariable);
}

namespace
{
const char* nameOf (ModuleSessionConfiguration::ReadState state)
{
    using State = ModuleSessionConfiguration::ReadState;
    switch (state)
    {
        case State::unread: return "unread";
        case State::reading: return "reading";
        case State::readingAgain: return "reading again";
        case State::read: return "read";
        case State::applying: return "applying a stored tree";
        case State::failed: return "failed";
        case State::startingOrNoFirmware: return "starting or without firmware";
        case State::noFirmware: return "without firmware";
        case State::notLoaded: return "not loaded";
    }
    return "";
}
} // namespace

void ModuleSessionConfiguration::setReadState (ReadState state, const juce::String& failure, bool ofStoredTree)
{
    if (state != ReadState::applying)
        storedTreeBeingApplied = {};
    const bool failedState = state == ReadState::failed || state == ReadState::startingOrNoFirmware || state == ReadState::noFirmware
                             || state == ReadState::notLoaded;
    jassert (failedState == failure.isNotEmpty());
    if (state != readState)
        juce::Logger::writeToLog (tree.getType().toString() + " " + juce::String (slot) + " read state: " + nameOf (readState) + " -> "
                                  + nameOf (state) + (failedState ? " (" + failure + ")" : juce::String()));
    readState = state;
    treeReadFailure = failedState ? failure : juce::String();
    failureOfStoredTree = failedState && ofStoredTree;
    sendTreeStateChanged();
}

void ModuleSessionConfiguration::sendTreeStateChanged()
{
    listeners.call ([this] (Listener& l) { l.moduleTreeStateChanged (this); });
}

QELXUInterface::Ptr ModuleSessionConfiguration::getUnit() const
{
    return requests.findUnit (host.getInterfaces());
}

juce::String ModuleSessionConfiguration::findUnitToWrite (QELXUInterface::Ptr& unit)
{
    auto target = requests.findUnitToWrite (host.getInterfaces());
    unit = target.unit;
    if (target.refusal.isEmpty())
        return {};

    // About the user's change, which stays told when the unit on screen changes.
    juce::Logger::writeToLog (tree.getType().toString() + " " + juce::String (slot) + ": " + target.refusal);
    const SessionStatus::AboutNoUnit aboutTheChange (status);
    status.report (target.refusal);
    return target.refusal;
}
