#include "Session.h"

#include "BluetoothSessionConfiguration.h"
#include "ComboSessionConfiguration.h"
#include "Identifiers.h"
#include "ModuleSessionConfigurationFactory.h"
#include "PollWorker.h"
#include "QELXUInterfaces.h"
#include "SessionDocument.h"
#include "SessionHost.h"
#include "SettingsStore.h"
#include "TDMSessionConfiguration.h"

#include <algorithm>
#include <array>
#include <map>
#include <utility>

namespace
{
constexpr int fallbackSampleRate = 48000;
constexpr int resetSampleRate = 48000;
constexpr int fallbackASIOBufferSize = 512;
constexpr int smallestASIOBufferSize = 32;
constexpr juce::uint32 asioSetFlags = 0x10000;
constexpr juce::uint8 ampGainValue = 255;

bool isValidClockSource (int source)
{
    return source >= internalClockSource && source <= firstTDMClockSource + 1;
}

bool isValidMicGain (int gain)
{
    return gain == 1 || gain == 10 || gain == 100;
}

// The unit's sample rate as the tree holds it: void when the driver does not answer, and the
// fallback when it answers no rate.
juce::var readSampleRate (const QELXUInterface& unit)
{
    int rate = 0;
    if (unit.getCurrentSampleRate (rate).isNotEmpty())
        return {};
    return rate > 0 ? rate : fallbackSampleRate;
}

// The preferred size of the unit's own ASIO instance as the tree holds it: void when its record
// cannot be read, and the fallback when the size it holds is too small.
juce::var readASIOBufferSize (const QELXUInterface& unit, const QELXUInterfaces& interfaces)
{
    TUsbAudioAsioInstanceInfo info;
    if (interfaces.getASIOInstanceInfo (info, (juce::uint32) unit.getDeviceIndex()) != TUSBAUDIO_STATUS_SUCCESS)
        return {};
    return info.preferredBufferSize >= (juce::uint32) smallestASIOBufferSize ? (int) info.preferredBufferSize
                                                                             : fallbackASIOBufferSize;
}

// The root values that a read may leave void: a save leaves them out, and a file without one
// leaves the unit's as it is.
std::array<const juce::Identifier*, 4> unitValueIds()
{
    const auto& ids = Identifiers::get();
    return { &ids.SampleRate, &ids.ASIOBufferSize, &ids.WASAPIEnabled, &ids.ClockSource };
}

bool holdsValue (const juce::ValueTree& tree, const juce::Identifier& property)
{
    return tree.hasProperty (property) && ! tree[property].isVoid();
}

// What the session's writes and reads of an input's setting are ordered by.
juce::String inputKey (const juce::Identifier& property, int number)
{
    return property.toString() + " " + juce::String (number);
}

// " error '<text>'" after a setter's log line when its write failed.
juce::String failureSuffix (const juce::Result& result)
{
    return result.failed() ? " error '" + result.getErrorMessage() + "'" : juce::String();
}
}

Session::Session (SessionHost& sessionHost)
    : host (sessionHost),
      tree (Identifiers::get().ZelkQELSession)
{
    selfReference = this;
    // A failure reported on the message thread is about the unit the tree was built for.
    status.setCurrentUnit ([this] { return requests.getUnitId(); });
    host.getInterfaces().addChangeListener (this);
    tree.addListener (this);
    juce::MessageManager::getInstance()->registerBroadcastListener (this);
}

Session::~Session()
{
    juce::MessageManager::getInstance()->deregisterBroadcastListener (this);
    host.getInterfaces().removeChangeListener (this);
    stopListening();
    masterReference.clear();
    tree.removeListener (this);
    configurations.clear();
    document.reset();
}

//==============================================================================
void Session::changeListenerCallback (juce::ChangeBroadcaster*)
{
    // The unit shown listed anew (another unit came or went) is read again once the value the
    // user is changing on its page is entered; another unit at once.
    const auto unit = getSelectedUnit();
    if (unit != nullptr && requests.getUnitId().isNotEmpty() && unit->getDeviceInstanceId() == requests.getUnitId())
        refreshOnceValueIsEntered();
    else
        refresh();
}

void Session::actionListenerCallback (const juce::String& message)
{
    if (message == controlChangeMessage)
        refreshOnceValueIsEntered();
}

void Session::refreshOnceValueIsEntered()
{
    host.refreshWhenNoValueIsBeingChanged ([weak = selfReference] {
        if (auto* session = weak.get())
            session->refresh();
    });
}

QELXUInterface::Ptr Session::getSelectedUnit() const
{
    return host.getInterfaces().getSelected();
}

void Session::refresh()
{
    if (auto unit = getSelectedUnit())
    {
        if (unit->isLimitedDevice())
            return;

        // The configurations replaced here stop their reads: nothing would take their results.
        // A stored tree that one was still writing is written by its successor, after the
        // successor's read, so that neither its values are lost nor the old write lands last.
        // Only for the same unit (its device instance id): another unit that took the place of
        // one that went never gets settings meant for it.
        const bool sameUnit = unit->getDeviceInstanceId() == requests.getUnitId();
        std::map<int, juce::ValueTree> storedTreesBeingApplied;
        juce::StringArray storedTreesDropped;
        for (auto* configuration : configurations)
            if (configuration != nullptr)
            {
                if (auto stored = configuration->getStoredTreeBeingApplied(); stored.isValid())
                {
                    if (sameUnit)
                        storedTreesBeingApplied[configuration->getSlot()] = stored;
                    else
                        storedTreesDropped.add (QELModule::getSlotName (configuration->getSlot()));
                }
                configuration->retire();
            }
        configurations.clear();
        const auto unitLeft = requests.getUnitName(), unitLeftId = requests.getUnitId();

        int slot = 0;
        for (auto code : unit->getOpenedModuleTypes())
        {
            auto configuration = ModuleSessionConfigurationFactory::create (code, host, slot++, status);
            if (configuration != nullptr)
                configuration->setTreeReadCallback ([weak = selfReference, ended = configuration.get()] {
                    if (auto* session = weak.get())
                    {
                        session->markIfStoredTreeNotApplied (*ended);
                        session->moduleTreeReadEnded();
                    }
                });
            if (configuration != nullptr)
                configuration->setUserChangeCallback ([weak = selfReference] {
                    if (auto* session = weak.get())
                        session->markDocumentChanged();
                });
            configurations.add (configuration);
        }

        const bool autoFirmwareUpdate = host.getSettingsStore().getTree()[Identifiers::get().AutoFirmwareUpdate];
        buildTreeFromHardware (unit, autoFirmwareUpdate);
        listenTo (unit);

        for (const auto& [slot, stored] : storedTreesBeingApplied)
            if (auto configuration = configurations[slot]; configuration != nullptr && configuration->getTree().hasType (stored.getType()))
            {
                juce::Logger::writeToLog ("The session file's settings for the module in slot " + juce::String (slot)
                                          + " are written again after the unit was read again");
                configuration->applyStoredTree (stored);
            }

        // The replaced configurations' reads that no save holds have stopped: their waiters
        // are looked at again.
        if (! waitingForReads.empty())
            moduleTreeReadEnded();

        if (! storedTreesDropped.isEmpty())
        {
            // About the file the user opened, not about the unit shown now: it stays until read.
            const SessionStatus::AboutNoUnit aboutTheFile (status);
            const bool stillListed = host.getInterfaces().getListedInstanceIds().contains (unitLeftId);
            const auto notice = "The session file's settings for the module in the " + storedTreesDropped.joinIntoString (" and the ")
                                + " were not written: "
                                + (stillListed ? "another QEL was selected before they were written to " + unitLeft
                                               : unitLeft + " is no longer connected");
            juce::Logger::writeToLog (notice);
            status.report (notice);
        }
    }
    else
    {
        // The unit is gone: its object is released, the stale tree stays.
        stopListening();
    }

    changeBroadcaster.sendSynchronousChangeMessage();
}

void Session::listenTo (QELXUInterface::Ptr unit)
{
    if (unit == listenedUnit)
        return;

    stopListening();
    listenedUnit = unit;
    listenedUnit->addListener (this);
}

void Session::stopListening()
{
    // Leaves the unit's listeners (under the driver lock, which the notification thread holds
    // while it calls them) before the counted reference goes.
    if (listenedUnit != nullptr)
        listenedUnit->removeListener (this);

    listenedUnit = nullptr;
}

bool Session::isConnected() const
{
    auto unit = getSelectedUnit();
    return unit != nullptr && ! unit->isLimitedDevice();
}

QELXUInterface::Ptr Session::getUnit() const
{
    return requests.findUnit (host.getInterfaces());
}

int Session::getSampleRate() const
{
    auto unit = getUnit();
    if (unit == nullptr)
        return 0;
    const auto rate = readSampleRate (*unit);
    return rate.isVoid() ? fallbackSampleRate : (int) rate;
}

bool Session::readASIOInstance (TUsbAudioAsioInstanceInfo& info) const
{
    // The session's unit's own ASIO instance, never another unit's.
    auto unit = getUnit();
    return unit != nullptr && host.getInterfaces().getASIOInstanceInfo (info, (juce::uint32) unit->getDeviceIndex()) == TUSBAUDIO_STATUS_SUCCESS;
}

int Session::getASIOBufferSize() const
{
    // The session's unit's own ASIO instance, never another unit's.
    auto unit = getUnit();
    const auto size = unit != nullptr ? readASIOBufferSize (*unit, host.getInterfaces()) : juce::var();
    return size.isVoid() ? fallbackASIOBufferSize : (int) size;
}

juce::Array<int> Session::getASIOBufferSizes() const
{
    TUsbAudioAsioInstanceInfo info;
    juce::Array<int> sizes;

    if (readASIOInstance (info))
        for (juce::uint32 i = 0; i < juce::jmin (info.numBufferSizes, (juce::uint32) TUSBAUDIO_MAX_ASIO_SIZES); ++i)
            sizes.add ((int) info.bufferSizes[i]);

    return sizes;
}

juce::ValueTree Session::getInputTree (Channel channel) const
{
    return tree.getChildWithName (Identifiers::get().Inputs).getChild (channel.number);
}

Session::Channel Session::getInputChannel (int number) const
{
    Channel channel { 0, 0, number };
    if (auto unit = requests.getUnit())
    {
        const auto found = unit->getModuleForInputChannel (number);
        if (found.module != nullptr)
            channel = { found.module->getSlot(), found.index, number };
    }
    return channel;
}

Session::Channel Session::getOutputChannel (int number) const
{
    Channel channel { 0, 0, number };
    if (auto unit = requests.getUnit())
    {
        const auto found = unit->getModuleForOutputChannel (number);
        if (found.module != nullptr)
            channel = { found.module->getSlot(), found.index, number };
    }
    return channel;
}

bool Session::isReadingModules() const
{
    if (readingUnit)
        return true;
    for (auto* configuration : configurations)
        if (configuration != nullptr && configuration->isReadingTree())
            return true;
    return false;
}

bool Session::ReadWaiter::isReading (bool unitBeingRead) const
{
    const auto reading = [] (const auto& configuration) { return configuration->isReadingTree(); };
    return unitBeingRead || std::any_of (configurations.begin(), configurations.end(), reading) || (alsoPending != nullptr && *alsoPending > 0);
}

void Session::whenModulesRead (std::vector<ModuleSessionConfiguration::Ptr> awaited, int limitMilliseconds,
                               std::function<void()> callback, std::shared_ptr<const int> alsoPending)
{
    if (callback == nullptr)
        return;

    ReadWaiter waiter { std::move (awaited), std::move (callback), std::move (alsoPending) };
    if (! waiter.isReading (readingUnit))
    {
        waiter.callback();
        return;
    }

    waiter.deadline = limitMilliseconds >= 0 ? juce::jmax (1u, juce::Time::getMillisecondCounter() + (juce::uint32) limitMilliseconds)
                                             : 0u;
    const auto deadline = waiter.deadline;
    waitingForReads.push_back (std::move (waiter));

    constexpr int deadlineCheckMilliseconds = 50;
    if (deadline != 0 && ! readWaitTimer.isTimerRunning())
        readWaitTimer.startTimer (deadlineCheckMilliseconds);
}

void Session::endModuleReadWaitsNow()
{
    auto due = std::move (waitingForReads);
    waitingForReads.clear();
    readWaitTimer.stopTimer();
    for (auto& waiter : due)
        waiter.callback();
}

std::vector<ModuleSessionConfiguration::Ptr> Session::holdModuleReadsForSave()
{
    std::vector<ModuleSessionConfiguration::Ptr> held;
    for (auto* configuration : configurations)
    {
        if (configuration == nullptr || ! configuration->hasSettingsOfTheModule())
            continue;

        // A read that failed is tried again now: the save needs its values. A module that
        // answered that it has no firmware is left out at once, saying so.
        if (! configuration->answersNoFirmware())
            configuration->retryFailedTreeRead();
        if (! configuration->isReadingTree())
            continue;

        configuration->holdTreeReadForSave();
        held.push_back (configuration);
    }
    return held;
}

void Session::releaseModuleReads (const std::vector<ModuleSessionConfiguration::Ptr>& held)
{
    for (auto& configuration : held)
        configuration->releaseTreeReadForSave();
}

void Session::markIfStoredTreeNotApplied (const ModuleSessionConfiguration& ended)
{
    // The session then differs from what the unit has: closing asks about saving it, and a
    // save keeps what the file holds for the module.
    if (! storedTreesFromFile || ! ended.wasStoredTreeNotApplied())
        return;
    for (auto* configuration : configurations)
        if (configuration == &ended)
            markDocumentChanged();
}

bool Session::leftStoredTreesUnapplied() const
{
    for (auto* configuration : configurations)
        if (configuration != nullptr && configuration->wasStoredTreeNotApplied())
            return true;
    return false;
}

void Session::moduleTreeReadEnded()
{
    // Posted: the read's completion runs on, and its task leaves the queue, before a save
    // (which may end the program) goes ahead.
    juce::MessageManager::callAsync ([weak = selfReference] {
        if (auto* session = weak.get())
            session->callWaitersWhenRead();
    });
}

void Session::callWaitersWhenRead()
{
    std::vector<std::function<void()>> ready;
    for (auto waiter = waitingForReads.begin(); waiter != waitingForReads.end();)
    {
        if (! waiter->isReading (readingUnit))
        {
            ready.push_back (std::move (waiter->callback));
            waiter = waitingForReads.erase (waiter);
        }
        else
        {
            ++waiter;
        }
    }

    for (auto& callback : ready)
        callback();
}

void Session::endReadWaitsPastTheirLimit()
{
    const auto now = juce::Time::getMillisecondCounter();
    std::vector<std::function<void()>> due;
    bool limitsLeft = false;
    for (auto waiter = waitingForReads.begin(); waiter != waitingForReads.end();)
    {
        if (waiter->deadline != 0 && (juce::int32) (now - waiter->deadline) >= 0)
        {
            due.push_back (std::move (waiter->callback));
            waiter = waitingForReads.erase (waiter);
        }
        else
        {
            limitsLeft = limitsLeft || waiter->deadline != 0;
            ++waiter;
        }
    }

    if (! limitsLeft)
        readWaitTimer.stopTimer();
    for (auto& callback : due)
        callback();
}

std::shared_ptr<const int> Session::readStatusForSave()
{
    // A QEL-C module switches its variable supply off itself on an over-current: its status is
    // read for the save, so that the file stores the supplies as the module has them, also when
    // no window polled it.
    auto pending = std::make_shared<int> (0);
    for (auto* configuration : configurations)
    {
        if (auto* combo = dynamic_cast<ComboSessionConfiguration*> (configuration))
        {
            ++*pending;
            combo->readStatusForSave ([weak = selfReference, pending] (bool) {
                --*pending;
                if (auto* session = weak.get())
                    session->moduleTreeReadEnded();
            });
        }
    }
    return pending;
}

Session::SavedState Session::captureForSave (const std::vector<ModuleSessionConfiguration::Ptr>& held) const
{
    const auto& ids = Identifiers::get();
    SavedState captured;
    captured.tree = tree.createCopy();
    captured.unitRead = ! readingUnit;
    auto modules = captured.tree.getChildWithName (ids.Modules);

    // A value that could not be read from the unit is not stored: the file would claim a value,
    // and opening it leaves the unit's as it is.
    for (const auto* property : unitValueIds())
        if (captured.tree.hasProperty (*property) && captured.tree[*property].isVoid())
            captured.tree.removeProperty (*property, nullptr);

    // A channel setting that the unit did not report after a failed write is not stored: the
    // file would claim a value, and opening it leaves the channel as the unit has it.
    for (auto input : captured.tree.getChildWithName (ids.Inputs))
        for (const auto* property : { &ids.MicGain, &ids.ConstantCurrent })
            if (input.hasProperty (*property) && input[*property].isVoid())
                input.removeProperty (*property, nullptr);

    for (int slot = 0; slot < modules.getNumChildren(); ++slot)
    {
        // A configuration that holds its module's values while it reads again (after a stored
        // tree was written) has them already.
        const auto current = configurations[slot];
        if (current == nullptr || current->holdsModuleValues() || ! current->hasSettingsOfTheModule())
            continue;

        const auto readEnded = [] (const ModuleSessionConfiguration& c) { return c.holdsModuleValues() && ! c.isReadingTree(); };

        // The configuration that a rebuild replaced while the save waited read the module.
        const auto source = std::find_if (held.begin(), held.end(), [&] (const auto& c) {
            return c != current && c->getSlot() == slot && readEnded (*c) && c->getTree().getType() == current->getTree().getType();
        });
        if (source != held.end())
        {
            modules.getChild (slot).copyPropertiesAndChildrenFrom ((*source)->getTree(), nullptr);
            continue;
        }

        auto reason = current->getTreeReadFailure();
        for (auto& c : held)
            if (reason.isEmpty() && c->getSlot() == slot)
                reason = c->getTreeReadFailure();
        // The read that the save waited for did not end: it ran too long, or other work on the
        // unit (a firmware update, a read of the other module) kept it from starting.
        for (auto& c : held)
            if (reason.isEmpty() && c->getSlot() == slot && c->isTreeReadQueued())
                reason = "its read had not started, other work on the unit came first";
        if (reason.isEmpty())
            reason = "its read did not end in time";

        captured.unreadModules.push_back ({ slot, current->getTree().getType(), current->getModuleKey(), reason });
    }
    return captured;
}

juce::ValueTree Session::createTreeToSave (const SavedState& captured, const juce::ValueTree& replaced, juce::StringArray& kept,
                                           juce::StringArray& leftOut)
{
    const auto& ids = Identifiers::get();
    auto copy = captured.tree.createCopy();
    auto modules = copy.getChildWithName (ids.Modules);

    // The file being written over counts only when it is a session of this model.
    const auto replacedModules = replaced.hasType (ids.ZelkQELSession) && replaced[ids.QELModel] == copy[ids.QELModel]
                                     ? replaced.getChildWithName (ids.Modules)
                                     : juce::ValueTree();

    for (const auto& unread : captured.unreadModules)
    {
        // The save's notice names the failure: it counts as told, and the module's next failed
        // read tells nothing more.
        status.tellModuleReadFailure (unread.moduleKey);
        const auto where = QELModule::getSlotName (unread.slot);

        // Settings that the file holds for the module stay in it: the save has nothing to put
        // in their place.
        if (const auto stored = replacedModules.getChild (unread.slot); stored.isValid() && stored.getType() == unread.type)
        {
            modules.removeChild (unread.slot, nullptr);
            modules.addChild (stored.createCopy(), unread.slot, nullptr);
            kept.add ("the settings of the module in the " + where + " kept from the file, since they could not be read from the unit ("
                      + unread.reason + ")");
            continue;
        }

        modules.removeChild (unread.slot, nullptr);
        modules.addChild (juce::ValueTree (ids.Module), unread.slot, nullptr);
        leftOut.add ("the settings of the module in the " + where + ", which could not be read from the unit (" + unread.reason + ")");
    }

    return copy;
}

void Session::documentSaved (Document& saved, const juce::File& file, bool ok)
{
    // Only a file that was written is where the next file dialog starts.
    if (ok)
        saved.setLastDocumentOpened (file);
    else if (! waitingForSaves.empty() && saveFailureWhileWaited.isEmpty())
        saveFailureWhileWaited = saved.getLastSaveFailure().isNotEmpty() ? saved.getLastSaveFailure()
                                                                         : "Unable to save '" + file.getFullPathName() + "'";

    // The current tree is what the replaced document wrote: the current document takes its file.
    if (ok && document != nullptr && &saved != document.get() && document->getFile() == juce::File())
    {
        document->setFile (file);
        document->setChangedFlag (saved.lastSaveLeftModulesOut());
    }

    // Posted: the save's own completion (its message, the recent files) runs first.
    juce::MessageManager::callAsync ([weak = selfReference] {
        if (auto* session = weak.get())
        {
            auto& replaced = session->replacedDocuments;
            replaced.erase (std::remove_if (replaced.begin(), replaced.end(), [] (const auto& d) { return ! d->isSaving(); }),
                            replaced.end());
            session->callWaitersWhenSaved();
        }
    });
}

bool Session::isSaving() const
{
    if (document != nullptr && document->isSaving())
        return true;
    return std::any_of (replacedDocuments.begin(), replacedDocuments.end(), [] (const auto& d) { return d->isSaving(); });
}

void Session::whenSavesEnded (std::function<void (const juce::String& failure)> callback)
{
    if (callback == nullptr)
        return;

    if (! isSaving())
    {
        callback ({});
        return;
    }

    waitingForSaves.push_back (std::move (callback));
}

void Session::callWaitersWhenSaved()
{
    if (isSaving() || waitingForSaves.empty())
        return;

    auto waiting = std::move (waitingForSaves);
    waitingForSaves.clear();
    const auto failure = std::exchange (saveFailureWhileWaited, {});
    for (auto& callback : waiting)
        callback (failure);
}

void Session::sessionShownChanged (bool shown)
{
    for (auto* configuration : configurations)
        if (configuration != nullptr)
            configuration->sessionShownChanged (shown);
}

ModuleSessionConfiguration::Ptr Session::getModuleConfiguration (int slot) const
{
    return configurations[slot];
}

juce::ReferenceCountedObjectPtr<BluetoothSessionConfiguration> Session::getBluetoothSessionConfiguration (int slot) const
{
    return dynamic_cast<BluetoothSessionConfiguration*> (configurations[slot].get());
}

juce::ReferenceCountedObjectPtr<ComboSessionConfiguration> Session::getComboSessionConfiguration (int slot) const
{
    return dynamic_cast<ComboSessionConfiguration*> (configurations[slot].get());
}

juce::ReferenceCountedObjectPtr<TDMSessionConfiguration> Session::getTDMSessionConfiguration (int slot) const
{
    return dynamic_cast<TDMSessionConfiguration*> (configurations[slot].get());
}

//==============================================================================
void Session::buildTreeFromHardware (QELXUInterface::Ptr unit, bool autoFirmwareUpdate)
{
    const auto& ids = Identifiers::get();
    const SessionStatus::Operation operation (status);

    {
        // Emptying the tree is told to its listeners, but writes nothing to the unit.
        const juce::ScopedValueSetter<bool> quiet (ownReactionOff, true);
        tree.removeAllChildren (nullptr);
        tree.removeAllProperties (nullptr);
    }

    // A read of the unit's own settings still on its way belongs to the tree just emptied.
    requests.setUnit (unit);
    readingUnit = false;

    if (unit == nullptr || ! isConnected())
    {
        status.report ("QEL not found");
        return;
    }

    const auto model = unit->getProductName();
    // A document whose save waits for the module reads is kept until that save has ended.
    if (document != nullptr && document->isSaving())
        replacedDocuments.push_back (std::move (document));
    document = std::make_unique<Document> (*this, model);

    // The tree takes its shape from what the unit object knows since it was opened; the values
    // that need a request come from the read below, away from the message thread. Until then
    // they are void: the controls show them as unknown and nothing is written from them.
    tree.setPropertyExcludingListener (this, ids.QELModel, model, nullptr);
    for (const auto* property : { &ids.SampleRate, &ids.ASIOBufferSize, &ids.WASAPIEnabled, &ids.ClockSource })
        tree.setPropertyExcludingListener (this, *property, juce::var(), nullptr);

    juce::ValueTree inputs (ids.Inputs);
    for (auto* module : unit->getModules())
        for (int index = 0; index < module->getNumInputs(); ++index)
        {
            juce::ValueTree input (ids.Input);
            if (module->getInputChannelType (index) == micInputChannel)
            {
                input.setProperty (ids.ConstantCurrent, juce::var(), nullptr);
                input.setProperty (ids.MicGain, juce::var(), nullptr);
            }
            inputs.appendChild (input, nullptr);
        }
    tree.appendChild (inputs, nullptr);

    juce::ValueTree outputs (ids.Outputs);
    for (int i = 0; i < unit->getNumOutputChannels(); ++i)
        outputs.appendChild (juce::ValueTree (ids.Output), nullptr);
    tree.appendChild (outputs, nullptr);

    juce::ValueTree modules (ids.Modules);
    for (int slot = 0; slot < unit->getModules().size(); ++slot)
    {
        if (auto configuration = configurations[slot])
            configuration->buildTreeFromHardware (unit, modules, autoFirmwareUpdate);
        else
            modules.appendChild (juce::ValueTree (ids.Module), nullptr);
    }
    tree.appendChild (modules, nullptr);

    readUnitValues (unit);
}

/** What a read of the unit's own settings found, on the poll worker; taken into the tree on the
    message thread. */
struct Session::UnitValues
{
    juce::var sampleRate, asioBufferSize, wasapiEnabled, clockSource; // void when not read
    juce::StringArray failures;                                       // in the order of the reads
    juce::StringArray logLines;

    struct Input
    {
        int number = 0;
        juce::var constantCurrent, micGain; // void when the read failed
    };
    std::vector<Input> inputs;
    juce::String customNameBefore, customNameAfter;
    bool abandoned = false; // the unit left the screen before every value was read
};

Session::UnitValues Session::readUnitValuesOf (QELXUInterface& unit, QELXUInterfaces& interfaces)
{
    UnitValues values;
    // A unit that has left the screen is asked nothing more: a slow one would hold the reads of
    // the unit shown now. The session read for the unit shown follows its rebuild.
    const auto leftTheScreen = [&] {
        values.abandoned = interfaces.getSelected().get() != &unit;
        return values.abandoned;
    };

    // The name first: the title and the unit box show it.
    values.customNameBefore = unit.getCustomName();
    unit.readCustomName();
    values.customNameAfter = unit.getCustomName();
    if (leftTheScreen())
        return values;

    // A value that is not read stays void: it shows as unknown, and a save leaves it out.
    values.sampleRate = readSampleRate (unit);
    values.asioBufferSize = readASIOBufferSize (unit, interfaces);
    if (leftTheScreen())
        return values;

    bool wasapiEnabled = false;
    if (const auto failure = unit.getWASAPIEnabled (wasapiEnabled); failure.isEmpty())
        values.wasapiEnabled = wasapiEnabled;
    else
        values.logLines.add ("Get sound devices error: " + failure);

    juce::uint8 clockSource = 0;
    if (const auto read = unit.getClockSource (clockSource); read.failed())
        values.failures.add (read.getErrorMessage());
    else if (isValidClockSource (clockSource))
        values.clockSource = (int) clockSource;
    else
        values.logLines.add ("Get clock source: the unit answered " + juce::String (clockSource) + ", no clock source");

    for (auto* module : unit.getModules())
        for (int index = 0; index < module->getNumInputs(); ++index)
        {
            if (module->getInputChannelType (index) != micInputChannel)
                continue;

            if (leftTheScreen())
                return values;

            UnitValues::Input input;
            input.number = module->getFirstInput() + index;
            const juce::String prefix ("Get channel " + juce::String (input.number));

            juce::uint8 constantCurrent = 0;
            auto result = unit.getConstantCurrent ((juce::uint8) input.number, constantCurrent);
            values.logLines.add (prefix + (result.wasOk() ? " constant current: " + juce::String (constantCurrent) : " constant current error: " + result.getErrorMessage()));
            if (result.wasOk())
                input.constantCurrent = constantCurrent != 0;
            else
                values.failures.add (result.getErrorMessage());

            juce::uint8 gain = 1;
            result = unit.getMicGain ((juce::uint8) input.number, gain);
            values.logLines.add (prefix + (result.wasOk() ? " mic gain: " + juce::String (gain) : " mic gain error: " + result.getErrorMessage()));
            if (result.wasOk())
                input.micGain = (int) gain;
            else
                values.failures.add (result.getErrorMessage());

            values.inputs.push_back (input);
        }

    return values;
}

void Session::readUnitValues (QELXUInterface::Ptr unit)
{
    readingUnit = true;
    const auto asked = requests.stamp();
    auto& interfaces = host.getInterfaces();
    host.getPollWorker().post (unit, [weak = selfReference, unit, &interfaces, asked]() -> std::function<void()> {
        auto values = std::make_shared<UnitValues> (readUnitValuesOf (*unit, interfaces));
        return [weak, unit, values, asked] {
            // Nothing of it counts for a tree built anew meanwhile.
            if (auto* session = weak.get(); session != nullptr && session->requests.isSameUnit (asked) && ! values->abandoned)
                session->takeUnitValues (*unit, *values, asked);
        };
    });
}

void Session::takeUnitValues (const QELXUInterface& unit, const UnitValues& values, const RequestOrder::Stamp& asked)
{
    const auto& ids = Identifiers::get();
    readingUnit = false;

    for (const auto& line : values.logLines)
        juce::Logger::writeToLog (line);

    // A value that the session wrote after the read was asked keeps what the write left: the
    // read may have found it from before the write.
    const auto take = [&] (juce::ValueTree node, const juce::Identifier& property, const juce::String& key, const juce::var& value) {
        if (requests.isCurrent (asked, key))
            node.setPropertyExcludingListener (this, property, value, nullptr);
    };
    take (tree, ids.SampleRate, ids.SampleRate.toString(), values.sampleRate);
    take (tree, ids.ASIOBufferSize, ids.ASIOBufferSize.toString(), values.asioBufferSize);
    take (tree, ids.WASAPIEnabled, ids.WASAPIEnabled.toString(), values.wasapiEnabled);
    take (tree, ids.ClockSource, ids.ClockSource.toString(), values.clockSource);

    const auto inputs = tree.getChildWithName (ids.Inputs);
    for (const auto& read : values.inputs)
    {
        auto input = inputs.getChild (read.number);
        take (input, ids.ConstantCurrent, inputKey (ids.ConstantCurrent, read.number), read.constantCurrent);
        take (input, ids.MicGain, inputKey (ids.MicGain, read.number), read.micGain);
    }

    // The first failure is the one shown, about the unit that was read.
    if (! values.failures.isEmpty())
    {
        const SessionStatus::About about (status, unit.getDeviceInstanceId());
        status.report (values.failures[0]);
    }

    if (! waitingForReads.empty())
        moduleTreeReadEnded();

    // A name read only now, or changed by another program, shows wherever the unit is named
    // (the title, the unit box, the status bar, the Options page).
    if (values.customNameAfter != values.customNameBefore)
        changeBroadcaster.sendSynchronousChangeMessage();
}

//==============================================================================
void Session::markDocumentChanged()
{
    if (document != nullptr)
        document->changed();
}

bool Session::findUnitToWrite (QELXUInterface::Ptr& unit, juce::ValueTree node, const juce::Identifier& property)
{
    auto target = requests.findUnitToWrite (host.getInterfaces());
    unit = target.unit;
    if (target.refusal.isEmpty())
        return true;

    // About the user's change, which stays told when the unit on screen changes.
    juce::Logger::writeToLog (target.refusal);
    const SessionStatus::AboutNoUnit aboutTheChange (status);
    status.report (target.refusal);
    // The control that asked shows again what the tree holds.
    if (node.isValid())
        node.sendPropertyChangeMessage (property);
    return false;
}

void Session::setMicGain (Channel channel, int gain)
{
    const auto& id = Identifiers::get().MicGain;
    QELXUInterface::Ptr unit;
    if (! findUnitToWrite (unit, getInputTree (channel), id))
        return;

    requests.wrote (inputKey (id, channel.number));
    // With a unit the tree takes the gain once the unit has: a refused one never shows.
    if (unit != nullptr)
    {
        const auto result = unit->setMicGain ((juce::uint8) channel.number, (juce::uint8) gain);
        juce::Logger::writeToLog ("Set channel " + juce::String (channel.number) + " mic gain: " + juce::String (gain)
                                  + failureSuffix (result));
        if (result.wasOk())
            getInputTree (channel).setProperty (id, gain, nullptr);
        status.report (readBackInput (*unit, channel, id, result));
    }
    else
    {
        getInputTree (channel).setProperty (id, gain, nullptr);
    }

    markDocumentChanged();
}

void Session::setConstantCurrent (Channel channel, bool on)
{
    const auto& id = Identifiers::get().ConstantCurrent;
    QELXUInterface::Ptr unit;
    if (! findUnitToWrite (unit, getInputTree (channel), id))
        return;

    requests.wrote (inputKey (id, channel.number));
    if (unit != nullptr)
    {
        const auto result = unit->setConstantCurrent ((juce::uint8) channel.number, on ? 1 : 0);
        juce::Logger::writeToLog ("Set channel " + juce::String (channel.number) + " constant current: "
                                  + juce::String (on ? 1 : 0) + failureSuffix (result));
        if (result.wasOk())
            getInputTree (channel).setProperty (id, on, nullptr);
        status.report (readBackInput (*unit, channel, id, result));
    }
    else
    {
        getInputTree (channel).setProperty (id, on, nullptr);
    }

    markDocumentChanged();
}

juce::String Session::readBackInput (QELXUInterface& unit, Channel channel, const juce::Identifier& property,
                                     const juce::Result& written)
{
    if (written.wasOk())
        return {};

    // What the unit did not take is read back: the strip and a save hold what it has, or show
    // that it is not known.
    const bool gain = property == Identifiers::get().MicGain;
    const auto number = (juce::uint8) channel.number;
    juce::uint8 value = 0;
    const auto read = gain ? unit.getMicGain (number, value) : unit.getConstantCurrent (number, value);

    const auto what = juce::String (gain ? " mic gain" : " constant current");
    juce::Logger::writeToLog ("Get channel " + juce::String (channel.number) + what
                              + (read.wasOk() ? ": " + juce::String (value) : " error: " + read.getErrorMessage()));

    // The strip that asked for another value is told even when the tree keeps its own.
    auto input = getInputTree (channel);
    input.setProperty (property, read.wasOk() ? (gain ? juce::var ((int) value) : juce::var (value != 0)) : juce::var(), nullptr);
    input.sendPropertyChangeMessage (property);
    if (read.wasOk())
        return written.getErrorMessage();

    return written.getErrorMessage() + ". What the unit holds could not be read back either (" + read.getErrorMessage()
           + "): the channel's" + what + " shows as unknown until it is read";
}

void Session::setAmpGain (Channel channel)
{
    QELXUInterface::Ptr unit;
    if (findUnitToWrite (unit, {}, {}) && unit != nullptr)
    {
        const auto result = unit->setAmpGain ((juce::uint8) channel.number, ampGainValue);
        status.report (result);
        juce::Logger::writeToLog ("Set channel " + juce::String (channel.number) + " amp gain: "
                                  + juce::String (ampGainValue) + failureSuffix (result));
    }
}

bool Session::setClockSource (juce::uint8 source)
{
    const auto& id = Identifiers::get().ClockSource;
    QELXUInterface::Ptr unit;
    if (! findUnitToWrite (unit, tree, id))
        return false;

    requests.wrote (id.toString());
    if (unit == nullptr)
        return true;

    const auto result = unit->setClockSource (source);
    if (result.wasOk())
    {
        status.report (result);
        return true;
    }

    // A source the unit did not take is read back: the clock box and a save show the unit's.
    juce::uint8 current = 0;
    const auto read = unit->getClockSource (current);
    if (read.wasOk() && isValidClockSource (current))
    {
        juce::Logger::writeToLog ("Clock source read back: " + juce::String (current));
        tree.setPropertyExcludingListener (this, Identifiers::get().ClockSource, (int) current, nullptr);
        status.report (result);
    }
    else
    {
        const auto why = read.failed() ? read.getErrorMessage() : "the unit answered " + juce::String (current);
        juce::Logger::writeToLog ("Clock source not read back: " + why);
        status.report (result.getErrorMessage() + ". The unit's clock source could not be read back either (" + why + ")");
    }
    return false;
}

void Session::setWASAPIEnabled (bool enabled)
{
    const auto& id = Identifiers::get().WASAPIEnabled;
    QELXUInterface::Ptr unit;
    if (! findUnitToWrite (unit, tree, id))
        return;

    requests.wrote (id.toString());
    // Sound-device profile changes report no failure.
    if (unit != nullptr)
        unit->setWASAPIEnabled (enabled);
}

void Session::setASIOBufferSize (int size)
{
    if (size < 1)
        return;

    auto& interfaces = host.getInterfaces();
    const auto& api = interfaces.getDriverApi();
    if (api.TUSBAUDIO_GetASIOInstanceInfo == nullptr || api.TUSBAUDIO_SetASIOBufferPreferredSize == nullptr)
        return;

    const auto& id = Identifiers::get().ASIOBufferSize;
    QELXUInterface::Ptr unit;
    if (! findUnitToWrite (unit, tree, id))
        return;

    requests.wrote (id.toString());
    bool refused = false;
    {
        // The read and the write of the ASIO record belong together; listeners are told after.
        const juce::ScopedLock sl (interfaces.getDriverLock());
        TUsbAudioAsioInstanceInfo info;

        refused = readASIOInstance (info)
                  && interfaces.setASIOBufferPreferredSize (info.instanceId, (juce::uint32) size, asioSetFlags) != TUSBAUDIO_STATUS_SUCCESS;
    }

    if (refused)
        status.report ("Unable to set ASIO buffer size");

    // Written above: the session's own reaction to the tree would send it a second time. A size
    // the driver refused is read back, so the box and a save show the size the unit keeps.
    const auto held = refused && unit != nullptr ? readASIOBufferSize (*unit, interfaces) : juce::var (size);
    tree.setPropertyExcludingListener (this, id, held, nullptr);
}

void Session::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    if (ownReactionOff || changedTree != tree || ! tree.hasProperty (property))
        return;

    const auto& ids = Identifiers::get();
    const auto value = tree[property];

    if (property == ids.ASIOBufferSize)
    {
        if ((int) value < 1)
            return;

        setASIOBufferSize ((int) value);
    }
    else if (property == ids.WASAPIEnabled)
    {
        setWASAPIEnabled ((bool) value);
    }
    else if (property == ids.ClockSource)
    {
        setClockSource ((juce::uint8) ((int) value & 0xFF));
    }
    else
    {
        return;
    }

    markDocumentChanged();
}

//==============================================================================
void Session::sampleRateChanged()
{
    // The unit's notification thread, with the driver lock held: post only.
    juce::MessageManager::callAsync ([weak = selfReference] {
        if (auto* session = weak.get())
            session->applyNotifiedSampleRate();
    });
}

void Session::asioBufferSizeChanged()
{
    juce::MessageManager::callAsync ([weak = selfReference] {
        if (auto* session = weak.get())
            session->applyNotifiedASIOBufferSize();
    });
}

void Session::applyNotifiedSampleRate()
{
    readNotifiedValue (Identifiers::get().SampleRate, [] (const QELXUInterface& unit, const QELXUInterfaces&) { return readSampleRate (unit); });
}

void Session::applyNotifiedASIOBufferSize()
{
    readNotifiedValue (Identifiers::get().ASIOBufferSize, readASIOBufferSize);
}

void Session::readNotifiedValue (const juce::Identifier& property, std::function<juce::var (const QELXUInterface&, const QELXUInterfaces&)> read)
{
    auto unit = getUnit();
    if (unit == nullptr)
        return;

    // Read on the poll worker, after any read of the unit's own settings posted before it, so
    // that its value is the newer one; the tree takes it unless it was built anew meanwhile.
    // Taken without the session's own reaction: nothing is written back, nor is the document
    // marked changed.
    juce::Logger::writeToLog ("The driver told of a change of " + property.toString() + ": it is read again");
    // A write of the value made after the read was asked is newer than what the read found.
    const auto asked = requests.stamp();
    auto& interfaces = host.getInterfaces();
    host.getPollWorker().post (unit, [weak = selfReference, unit, &interfaces, asked, property, read = std::move (read)]() -> std::function<void()> {
        const auto value = read (*unit, interfaces);
        return [weak, asked, property, value] {
            if (auto* session = weak.get(); session != nullptr && session->requests.isCurrent (asked, property.toString()))
                session->tree.setPropertyExcludingListener (session, property, value, nullptr);
        };
    });
}

//==============================================================================
void Session::reset()
{
    const auto& ids = Identifiers::get();
    juce::Logger::writeToLog ("Session reset");
    const SessionStatus::Operation operation (status);

    tree.setProperty (ids.SampleRate, resetSampleRate, nullptr);
    tree.setProperty (ids.ASIOBufferSize, fallbackASIOBufferSize, nullptr);
    if (tree.hasProperty (ids.ClockSource))
        tree.setProperty (ids.ClockSource, internalClockSource, nullptr);

    if (requests.getUnit() == nullptr)
        return;

    for (auto input : tree.getChildWithName (ids.Inputs))
    {
        if (input.hasProperty (ids.MicGain))
            input.setProperty (ids.MicGain, 1, nullptr);
        if (input.hasProperty (ids.ConstantCurrent))
            input.setProperty (ids.ConstantCurrent, false, nullptr);
    }

    for (auto* configuration : configurations)
        if (configuration != nullptr)
            configuration->resetToDefaults();
}

void Session::newSession()
{
    if (document != nullptr)
    {
        document->setFile ({});
        document->setLastDocumentOpened ({});
    }

    // One operation: the reset's first failure is the one shown, and the load still writes
    // every setting it can after it. Defaults that a module did not take change nothing that a
    // file would hold.
    const SessionStatus::Operation operation (status);
    storedTreesFromFile = false;
    reset();
    loadFromTree (tree);
}

void Session::loadFromTree (const juce::ValueTree& loaded)
{
    const auto& ids = Identifiers::get();
    const SessionStatus::Operation operation (status);
    // Within New session the status already holds the reset's failure; the load goes on anyway.
    const auto failuresBefore = status.getFailureCount();

    // A tree meant for a unit that is no longer connected reaches no other unit.
    QELXUInterface::Ptr unit;
    if (! findUnitToWrite (unit, {}, {}))
        return;

    // Each value is written once, by its setter; the tree takes it without the session's own
    // reaction, which would write a changed value again. A value that the tree does not hold
    // (it could not be read when the file was saved) leaves the unit's as it is.
    if (holdsValue (loaded, ids.ASIOBufferSize))
    {
        const int size = loaded[ids.ASIOBufferSize];
        if (! getASIOBufferSizes().contains (size))
        {
            const SessionStatus::AboutNoUnit aboutTheFile (status);
            status.report ("ASIO buffer size out of range");
            return;
        }

        setASIOBufferSize (size);
        tree.setPropertyExcludingListener (this, ids.ASIOBufferSize, size, nullptr);
    }

    if (holdsValue (loaded, ids.WASAPIEnabled))
    {
        const bool wasapiEnabled = loaded[ids.WASAPIEnabled];
        setWASAPIEnabled (wasapiEnabled);
        tree.setPropertyExcludingListener (this, ids.WASAPIEnabled, wasapiEnabled, nullptr);
    }

    if (holdsValue (loaded, ids.ClockSource))
    {
        const int source = loaded[ids.ClockSource];
        if (! isValidClockSource (source))
        {
            const SessionStatus::AboutNoUnit aboutTheFile (status);
            status.report ("Invalid file format - unsupported clock source");
            return;
        }

        if (setClockSource ((juce::uint8) source))
            tree.setPropertyExcludingListener (this, ids.ClockSource, source, nullptr);
    }

    if (! applyInputs (loaded.getChildWithName (ids.Inputs), failuresBefore))
        return;

    applyOutputs (loaded.getChildWithName (ids.Outputs), failuresBefore);

    const auto loadedModules = loaded.getChildWithName (ids.Modules);
    juce::StringArray leftAsTheyAre;
    for (int slot = 0; slot < loadedModules.getNumChildren(); ++slot)
    {
        // An empty "Module" stores nothing for its slot (a module that could not be read when
        // the file was saved): the module is left as it is, and the status says so.
        if (loadedModules.getChild (slot).hasType (ids.Module))
        {
            if (auto configuration = configurations[slot]; configuration != nullptr && ! configuration->getTree().hasType (ids.Module))
                leftAsTheyAre.add (QELModule::getSlotName (slot));
            continue;
        }

        if (auto configuration = configurations[slot])
            configuration->applyStoredTree (loadedModules.getChild (slot));
    }

    // About the file: these stay until read, also when the unit goes meanwhile.
    const SessionStatus::AboutNoUnit aboutTheFile (status);
    if (leftAsTheyAre.size() == 1)
        status.report ("The file holds no settings for the module in the " + leftAsTheyAre[0] + ", which was left as it is");
    else if (leftAsTheyAre.size() > 1)
        status.report ("The file holds no settings for the modules in the " + leftAsTheyAre.joinIntoString (" and the ")
                       + ", which were left as they are");

    // A module that did not take the settings of a file leaves the session changed.
    if (document != nullptr)
        document->setChangedFlag (storedTreesFromFile && leftStoredTreesUnapplied());
}

bool Session::applyInputs (const juce::ValueTree& loadedInputs, int failuresBefore)
{
    const auto& ids = Identifiers::get();
    const auto liveInputs = tree.getChildWithName (ids.Inputs);
    const int count = juce::jmin (liveInputs.getNumChildren(), loadedInputs.getNumChildren());

    for (int i = 0; i < count && status.getFailureCount() == failuresBefore; ++i)
    {
        const auto live = liveInputs.getChild (i);
        const auto stored = loadedInputs.getChild (i);
        const auto channel = getInputChannel (i);

        if (live.hasProperty (ids.MicGain) && stored.hasProperty (ids.MicGain))
        {
            // A gain the unit does not have is a fault of the file: refused before any write.
            const int gain = stored[ids.MicGain];
            if (! isValidMicGain (gain))
            {
                const SessionStatus::AboutNoUnit aboutTheFile (status);
                status.report ("Invalid file format - unsupported mic gain");
                return false;
            }

            setMicGain (channel, gain);
        }

        if (live.hasProperty (ids.ConstantCurrent) && stored.hasProperty (ids.ConstantCurrent))
            setConstantCurrent (channel, (bool) stored[ids.ConstantCurrent]);
    }

    return true;
}

void Session::applyOutputs (const juce::ValueTree& loadedOutputs, int failuresBefore)
{
    const int count = juce::jmin (tree.getChildWithName (Identifiers::get().Outputs).getNumChildren(),
                                  loadedOutputs.getNumChildren());

    for (int i = 0; i < count && status.getFailureCount() == failuresBefore; ++i)
        setAmpGain (getOutputChannel (i));
}
