#include "QELFirmware.h"

#include "InterfaceModuleFirmwareThread.h"

#include <BluetoothSessionConfiguration.h>
#include <ComboSessionConfiguration.h>
#include <Identifiers.h>
#include <QELXUInterfaces.h>
#include <Session.h>
#include <SessionHost.h>
#include <SettingsStore.h>
#include <TDMSessionConfiguration.h>
#include <TaskQueue.h>

#include <algorithm>
#include <optional>

namespace
{
constexpr int warningIcon = 2;
constexpr int informationIcon = 3;

juce::String outOfDateQuestion (const juce::String& target, const FirmwareImage& image)
{
    return "The firmware for " + target + " is out of date. Update to version " + image.getVersionText() + "?";
}

juce::String unreadVersionQuestion (const juce::String& target, const FirmwareImage& image)
{
    return "The firmware version of " + target + " could not be read. Update it to version " + image.getVersionText() + "?";
}

juce::String noFirmwareQuestion (const juce::String& target, const FirmwareImage& image)
{
    return target.substring (0, 1).toUpperCase() + target.substring (1) + " has no firmware. Update it to version "
           + image.getVersionText() + "?";
}

/** The settings key that holds the device instance id of a unit whose interface firmware is
    being downloaded or reverted, from the task's making until its end; left behind when the
    program was stopped meanwhile. */
const juce::Identifier interfaceUpdateUnitKey ("InterfaceUpdateUnit");

/** A module that answers its version register with all ones runs no firmware. */
constexpr int noFirmwareVersion = 0xFFFF;

/** What the check offers a module: its name in the question, its kind and the carried image. */
struct ModuleImage
{
    juce::String name;
    char kind = 0;
    FirmwareImage image;
};

std::optional<ModuleImage> moduleImageFor (const ModuleSessionConfiguration& configuration)
{
    if (dynamic_cast<const ComboSessionConfiguration*> (&configuration) != nullptr)
        return ModuleImage { "your QEL-C module", UpdateTarget::comboKind, FirmwareImage::comboModule() };
    if (dynamic_cast<const BluetoothSessionConfiguration*> (&configuration) != nullptr)
        return ModuleImage { "your QEL-B module", UpdateTarget::bluetoothKind, FirmwareImage::bluetoothModule() };
    if (dynamic_cast<const TDMSessionConfiguration*> (&configuration) != nullptr)
        return ModuleImage { "your QEL-T module", UpdateTarget::tdmKind, FirmwareImage::tdmModule() };
    return std::nullopt;
}
} // namespace

QELFirmware::QELFirmware (SessionHost& h, Session& s, std::function<void()> heartbeatStarter)
    : interfaceUpdater (h.getTaskQueue(), h.getInterfaces()),
      tModuleUpdater (h.getTaskQueue()),
      armModuleUpdater (h.getTaskQueue()),
      host (h),
      session (s),
      startHeartbeat (std::move (heartbeatStarter)),
      retryWhenBack (s, h.getInterfaces(), [this] { checkFirmwareUpdate(); })
{
    tModuleUpdater.keepModuleFileUpdatesTo (h.getInterfaces());
    armModuleUpdater.keepModuleFileUpdatesTo (h.getInterfaces());
    for (auto* updater : { (DFUBase*) &interfaceUpdater, (DFUBase*) &tModuleUpdater, (DFUBase*) &armModuleUpdater })
        updater->tellWhatRunsNow ([this] (const juce::String& text) { runsNow = text; });
    interfaceUpdater.recordUpdatesWith ([this] (const juce::String& unitId) { recordInterfaceUpdate (unitId); });
    tellOfAnInterruptedInterfaceUpdate();
}

void QELFirmware::recordInterfaceUpdate (const juce::String& unitId)
{
    interfaceUpdateRunning = unitId.isNotEmpty();
    auto settings = host.getSettingsStore().getTree();
    if (settings.getProperty (interfaceUpdateUnitKey).toString() == unitId)
        return;
    if (unitId.isEmpty())
        settings.removeProperty (interfaceUpdateUnitKey, nullptr);
    else
        settings.setProperty (interfaceUpdateUnitKey, unitId, nullptr);
    // Written at once: a program killed meanwhile leaves the record for its next start.
    host.getSettingsStore().save();
}

juce::String QELFirmware::interruptedUpdateNotice (const juce::String& unitId)
{
    const auto serial = unitId.fromLastOccurrenceOf ("\\", false, false);
    const auto unit = serial.isNotEmpty() ? "The QEL with serial number " + serial : juce::String ("A QEL");
    return unit + " was having its interface firmware updated when the QEL Control Panel last ended, and it is not connected: "
                  "it may still be waiting in its firmware update.\n\n"
                  "To bring it back, power cycle the QEL: unplug it (or switch off its power), wait a few seconds and plug it in "
                  "again. Its firmware update is then offered again.";
}

void QELFirmware::tellOfAnInterruptedInterfaceUpdate()
{
    const auto unitId = host.getSettingsStore().getTree().getProperty (interfaceUpdateUnitKey).toString();
    if (unitId.isEmpty())
        return;

    using Thread = InterfaceModuleFirmwareThread;
    const auto stored = Thread::splitInstanceId (unitId);
    auto& interfaces = host.getInterfaces();
    for (int i = 0, n = interfaces.getNumInterfaces(); i < n; ++i)
    {
        if (auto unit = interfaces.getInterface (i); unit != nullptr && Thread::isSameUnit (stored, Thread::splitInstanceId (unit->getDeviceInstanceId())))
        {
            juce::Logger::writeToLog ("QELFirmware: the QEL whose interface update was cut off is back: " + unitId);
            recordInterfaceUpdate ({});
            return;
        }
    }

    // Kept until the unit is seen again: each start without it says so.
    juce::Logger::writeToLog ("QELFirmware: the QEL whose interface update was cut off is not connected: " + unitId);
    host.getTaskQueue().showMessage (interruptedUpdateNotice (unitId), warningIcon, nullptr);
}

QELFirmware::~QELFirmware()
{
    for (auto& configuration : watchedConfigurations)
        if (auto* c = configuration.get())
            c->removeListener (this);
    for (auto& configuration : watchedCombos)
        if (auto* c = configuration.get())
            c->removeListener (this);
    for (auto& configuration : watchedBluetooths)
        if (auto* c = configuration.get())
            c->removeListener (this);
    for (auto& asked : noFirmwareQuestions)
        asked.configuration->removeListener (this);
}

bool QELFirmware::isTModuleOutOfDate (int version)
{
    return TModuleDFU::isOutOfDate (version, FirmwareImage::tdmModule().version);
}

void QELFirmware::checkFirmwareUpdate()
{
    if (! (bool) host.getSettingsStore().getTree().getProperty (Identifiers::get().AutoFirmwareUpdate, false))
        return;

    auto unit = host.getInterfaces().getSelected();
    if (unit == nullptr)
        return;

    // The unit of an interface update cut off by the program's end is back.
    if (const auto recorded = host.getSettingsStore().getTree().getProperty (interfaceUpdateUnitKey).toString();
        recorded.isNotEmpty() && ! interfaceUpdateRunning
        && InterfaceModuleFirmwareThread::isSameUnit (InterfaceModuleFirmwareThread::splitInstanceId (recorded),
                                                      InterfaceModuleFirmwareThread::splitInstanceId (unit->getDeviceInstanceId())))
        recordInterfaceUpdate ({});

    juce::WeakReference<QELFirmware> self (this);
    const auto interfaceImage = FirmwareImage::interfaceModule();
    if (unit->getFirmwareRevision() < (juce::uint32) interfaceImage.version)
    {
        const auto name = offerOf (unit.get(), -1, interfaceImage);
        const UpdateTarget target (host.getInterfaces(), unit, -1, 0);
        offer (name, outOfDateQuestion ("this QEL", interfaceImage), target, [self, unit, name, target] {
            if (self != nullptr)
                self->updateInterfaceModuleFirmware (unit, name, target);
        });
        return;
    }

    for (int slot = 0; slot < 2; ++slot)
    {
        if (auto combo = session.getComboSessionConfiguration (slot))
        {
            // A version being read, or read again after an answer of no firmware that has not
            // held yet, is waited for before anything is asked.
            if (! combo->hasFirmwareVersion() && (combo->isVersionUnsettled() || readVersionAgainOnce (*combo)))
            {
                combo->addListener (this);
                watchedCombos.addIfNotAlreadyThere (combo.get());
                return;
            }
            if (askAboutVersion (*combo))
                return;
        }

        if (auto bluetooth = session.getBluetoothSessionConfiguration (slot))
        {
            // Its version is read off the message thread: a read on its way is waited for.
            if (! bluetooth->hasFirmwareVersion() && (bluetooth->isVersionUnsettled() || readVersionAgainOnce (*bluetooth)))
            {
                bluetooth->addListener (this);
                watchedBluetooths.addIfNotAlreadyThere (bluetooth.get());
                return;
            }
            if (askAboutVersion (*bluetooth))
                return;
        }

        if (auto tdm = session.getTDMSessionConfiguration (slot))
        {
            // Its version is known once it has read the module's registers.
            tdm->addListener (this);
            watchedConfigurations.addIfNotAlreadyThere (tdm.get());
            return;
        }
    }
}

bool QELFirmware::askAboutVersion (ModuleSessionConfiguration& configuration)
{
    const auto module = moduleImageFor (configuration);
    if (! module)
        return false;

    const int slot = configuration.getSlot();
    const auto unit = host.getInterfaces().getSelected();
    const auto name = offerOf (unit.get(), slot, module->image);
    const bool known = configuration.hasFirmwareVersion();
    if (known)
    {
        updatedTargets.removeString (name);
        const bool outOfDate = module->kind == UpdateTarget::tdmKind ? isTModuleOutOfDate (configuration.getFirmwareVersion())
                                                                     : configuration.isFirmwareOutOfDate (module->image.version);
        if (! outOfDate)
            return false;
    }
    else if (updatedTargets.contains (name))
    {
        // The rebuild after its own update could not read the version either.
        juce::Logger::writeToLog ("QELFirmware: not asked again, the version still could not be read after the update: " + name);
        return false;
    }

    // With a module of the same kind in the other slot, the question says which one it is about.
    auto moduleName = module->name;
    if (unit != nullptr)
        if (const auto where = UpdateTarget::nameWhenTwoOfAKind (*unit, slot); where.isNotEmpty())
            moduleName = "your " + where;

    // The question says that the version could not be read: the read's own failure, not shown
    // yet, is not shown as well (closing it would start the update the question leads to).
    if (! known)
        session.status.withdraw (configuration.describeReadFailure (UpdateTarget::kindName (module->kind), configuration.getTreeReadFailure()));

    const UpdateTarget target (host.getInterfaces(), unit, slot, module->kind);
    juce::WeakReference<QELFirmware> self (this);
    const auto question = ! known                                                   ? unreadVersionQuestion (moduleName, module->image)
                          : configuration.getFirmwareVersion() == noFirmwareVersion ? noFirmwareQuestion (moduleName, module->image)
                                                                                    : outOfDateQuestion (moduleName, module->image);
    auto asked = offer (name, question, target, [self, slot, image = module->image, kind = module->kind, name, target] {
        if (self == nullptr)
            return;
        if (kind == UpdateTarget::tdmKind)
            self->updateTModuleFirmware (slot, name, target);
        else
            self->updateARMModuleFirmware (slot, image, name, target);
    });

    // A module still starting may answer with firmware after all: its question then goes.
    if (asked != nullptr && known && configuration.hasNoFirmware())
    {
        configuration.addListener (this);
        noFirmwareQuestions.push_back ({ &configuration, asked, name });
    }
    return true;
}

bool QELFirmware::readVersionAgainOnce (ModuleSessionConfiguration& configuration)
{
    if (modulesReadAgain.contains (&configuration))
        return false;
    modulesReadAgain.add (&configuration);
    // The failure is not shown meanwhile: the question after the read says it, if it comes.
    session.status.withdraw (configuration.getTreeReadFailure());
    configuration.retryFailedTreeRead();
    return configuration.isVersionUnsettled();
}

bool QELFirmware::isWatched (const ModuleSessionConfiguration* configuration) const
{
    const auto watched = [configuration] (const auto& list) {
        for (const auto& c : list)
            if (c.get() == configuration)
                return true;
        return false;
    };
    return watched (watchedCombos) || watched (watchedBluetooths) || watched (watchedConfigurations);
}

void QELFirmware::moduleTreeStateChanged (ModuleSessionConfiguration* configuration)
{
    // A configuration whose read the check waited for, replaced by a rebuild: the check turns to
    // the configurations that replaced it, once they are in place.
    if (configuration->isRetired() && isWatched (configuration))
    {
        configuration->removeListener (this);
        watchedCombos.removeAllInstancesOf (dynamic_cast<ComboSessionConfiguration*> (configuration));
        watchedBluetooths.removeAllInstancesOf (dynamic_cast<BluetoothSessionConfiguration*> (configuration));
        watchedConfigurations.removeAllInstancesOf (dynamic_cast<TDMSessionConfiguration*> (configuration));
        juce::MessageManager::callAsync ([self = juce::WeakReference<QELFirmware> (this)] {
            if (self != nullptr)
                self->checkFirmwareUpdate();
        });
        return;
    }

    if (configuration->answersNoFirmware() || ! configuration->holdsModuleValues() || configuration->isReadingTree())
        return;

    // Taken off the list first: a withdrawn question's answer drops its entry itself.
    juce::Array<Task::Ptr> questions;
    for (auto asked = noFirmwareQuestions.begin(); asked != noFirmwareQuestions.end();)
    {
        if (asked->configuration.get() != configuration)
        {
            ++asked;
            continue;
        }
        questions.add (asked->question);
        asked = noFirmwareQuestions.erase (asked);
    }

    bool withdrawn = false;
    for (auto& question : questions)
    {
        if (auto* queue = question->getOwner(); queue != nullptr && queue->withdrawDialog (*question))
        {
            juce::Logger::writeToLog ("QELFirmware: the question about the module in slot " + juce::String (configuration->getSlot())
                                      + " without firmware was withdrawn: it answers with firmware " + configuration->getFirmwareVersionText());
            withdrawn = true;
        }
    }
    if (! isWatched (configuration))
        configuration->removeListener (this);

    // Asked again as it is now: an older version is still offered its update.
    if (withdrawn)
        checkFirmwareUpdate();
}

void QELFirmware::moduleRegistersChanged (ModuleSessionConfiguration* configuration)
{
    juce::Logger::writeToLog ("QELFirmware::moduleRegistersChanged()");

    // A module that answered "no firmware" is read again before that counts as its version (it
    // may still be starting, e.g. right after its plug or its own update): nothing is asked
    // meanwhile.
    // Listened to only for its question about no firmware: nothing is waited for.
    if (! isWatched (configuration))
        return;
    if (! configuration->hasFirmwareVersion() && configuration->isVersionUnsettled())
        return;
    configuration->removeListener (this);

    auto* combo = dynamic_cast<ComboSessionConfiguration*> (configuration);
    auto* bluetooth = dynamic_cast<BluetoothSessionConfiguration*> (configuration);
    if (combo != nullptr || bluetooth != nullptr)
    {
        // A version read that failed is read once more, at once, before anything is asked.
        if (! configuration->hasFirmwareVersion() && readVersionAgainOnce (*configuration))
        {
            configuration->addListener (this);
            return;
        }
        modulesReadAgain.removeAllInstancesOf (configuration);

        // Its version was read: with no question for it, the check goes on to the next slot.
        watchedCombos.removeAllInstancesOf (combo);
        watchedBluetooths.removeAllInstancesOf (bluetooth);
        if (! askAboutVersion (*configuration))
            checkFirmwareUpdate();
        return;
    }

    auto* tdm = dynamic_cast<TDMSessionConfiguration*> (configuration);
    if (tdm == nullptr)
        return;
    watchedConfigurations.removeAllInstancesOf (tdm);

    // A version read that failed is read once more before anything is asked.
    if (! tdm->hasFirmwareVersion() && ! versionReadAgain.contains (tdm))
    {
        versionReadAgain.add (tdm);
        tdm->addListener (this);
        watchedConfigurations.addIfNotAlreadyThere (tdm);
        tdm->readRegisters (true, nullptr);
        return;
    }
    versionReadAgain.removeAllInstancesOf (tdm);

    askAboutVersion (*tdm);
}

void QELFirmware::firmwareDone (const juce::String& message, juce::Result result)
{
    juce::Logger::writeToLog ("QELFirmware::firmwareDone " + message + " result:'" + result.getErrorMessage() + "'");

    if (result.failed())
    {
        host.getTaskQueue().showMessage (result.getErrorMessage(), warningIcon, nullptr);
    }
    else
    {
        // The notice says what the target runs now, as read from it after the update.
        if (runsNow.isNotEmpty())
            juce::Logger::writeToLog ("QELFirmware: " + runsNow);
        host.getTaskQueue().showMessage (runsNow.isNotEmpty() ? message + "\n\n" + runsNow : message, informationIcon, nullptr);
    }

    if (result.failed())
        retryWhenBack.armIfUnitAway();
    refreshAndCheck();
}

void QELFirmware::firmwareRefused (juce::Result refusal)
{
    juce::Logger::writeToLog ("QELFirmware: firmware file refused, nothing written: '" + refusal.getErrorMessage() + "'");
    host.getTaskQueue().showMessage (refusal.getErrorMessage(), warningIcon, nullptr);
    if (startHeartbeat)
        startHeartbeat();
}

void QELFirmware::refreshAndCheck()
{
    session.refresh();
    if (startHeartbeat)
        startHeartbeat();
    checkFirmwareUpdate();
}

void QELFirmware::updateInterfaceModuleFirmware (QELXUInterface::Ptr unit, const juce::String& name, const UpdateTarget& target)
{
    interfaceUpdater.updateOutOfDateFromImage (std::move (unit), -1, FirmwareImage::interfaceModule(),
                                               reportAs ("Firmware update complete.", name), upToDateFor (name), target);
}

void QELFirmware::updateARMModuleFirmware (int slot, const FirmwareImage& image, const juce::String& name,
                                           const UpdateTarget& target)
{
    auto unit = host.getInterfaces().getSelected();
    if (unit == nullptr)
    {
        offeredUpdates.removeString (name);
        return;
    }
    armModuleUpdater.updateOutOfDateFromImage (std::move (unit), slot, image, reportAs ("Module firmware update complete.", name),
                                               upToDateFor (name), target);
}

void QELFirmware::updateTModuleFirmware (int slot, const juce::String& name, const UpdateTarget& target)
{
    tModuleUpdater.updateOutOfDateFromImage (host.getInterfaces().getSelected(), slot, FirmwareImage::tdmModule(),
                                             reportAs ("TDM firmware update complete.", name), upToDateFor (name), target);
}

Task::Ptr QELFirmware::offer (const juce::String& name, const juce::String& message, const UpdateTarget& target,
                              std::function<void()> onUpdate)
{
    if (offeredUpdates.contains (name))
    {
        juce::Logger::writeToLog ("QELFirmware: already offered or running: " + name);
        return nullptr;
    }

    offeredUpdates.add (name);
    juce::Logger::writeToLog ("QELFirmware: asking '" + message + "' for " + name);
    juce::WeakReference<QELFirmware> self (this);
    // Withdrawn when the unit goes: another unit's window never shows it.
    const TaskQueue::DialogsAbout about (host.getTaskQueue(), target.getUnitId());
    return host.getTaskQueue().askQuestion (message, "Update", "Don't update", [self, name, target, onUpdate] (int answer) {
        if (self == nullptr)
            return;
        // Answered: the question, its dialog and what it was about are let go.
        self->forgetNoFirmwareQuestion (name);
        if (answer == 1)
        {
            if (! self->dropIfTargetGone (name, target))
                onUpdate();
            return;
        }
        self->offeredUpdates.removeString (name);
        // A question withdrawn with its unit: the unit connected now, or the next one, is asked
        // its own questions.
        if (target.findMissing().isNotEmpty())
            self->retryWhenBack.checkTheNextUnit();
    });
}

void QELFirmware::forgetNoFirmwareQuestion (const juce::String& name)
{
    for (auto asked = noFirmwareQuestions.begin(); asked != noFirmwareQuestions.end();)
    {
        if (asked->offer != name)
        {
            ++asked;
            continue;
        }
        const auto configuration = asked->configuration;
        asked = noFirmwareQuestions.erase (asked);
        const bool stillAsked = std::any_of (noFirmwareQuestions.begin(), noFirmwareQuestions.end(),
                                             [&] (const NoFirmwareQuestion& q) { return q.configuration == configuration; });
        if (! stillAsked && ! isWatched (configuration.get()))
            configuration->removeListener (this);
    }
}

bool QELFirmware::dropIfTargetGone (const juce::String& name, const UpdateTarget& target)
{
    const auto missing = target.findMissing();
    if (missing.isEmpty())
        return false;

    // Nothing is written; the unit now connected has its own check and its own questions.
    juce::Logger::writeToLog ("QELFirmware: nothing written, " + missing + " " + name);
    offeredUpdates.removeString (name);
    host.getTaskQueue().showMessage (missing, warningIcon, nullptr);
    checkFirmwareUpdate();
    return true;
}

juce::String QELFirmware::offerOf (const QELXUInterface* unit, int target, const FirmwareImage& image)
{
    return (unit != nullptr ? unit->getDeviceInstanceId() : juce::String()) + " target " + juce::String (target)
           + " version " + image.getVersionText();
}

DFUBase::Completion QELFirmware::reportAs (const juce::String& message, const juce::String& name)
{
    juce::WeakReference<QELFirmware> self (this);
    return [self, message, name] (juce::Result result) {
        if (self == nullptr)
            return;
        self->offeredUpdates.removeString (name);
        if (result.wasOk())
            self->updatedTargets.addIfNotAlreadyThere (name);
        self->firmwareDone (message, result);
    };
}

std::function<void()> QELFirmware::upToDateFor (const juce::String& name)
{
    // Another update reached the target first and has reported its own outcome.
    juce::WeakReference<QELFirmware> self (this);
    return [self, name] {
        if (self == nullptr)
            return;
        juce::Logger::writeToLog ("QELFirmware: nothing written, already up to date: " + name);
        self->offeredUpdates.removeString (name);
        self->updatedTargets.addIfNotAlreadyThere (name);
        self->refreshAndCheck();
    };
}
