#include "ComboSessionConfiguration.h"

#include "Identifiers.h"
#include "PollWorker.h"
#include "SessionHost.h"
#include "SessionStatus.h"
#include "ShortenablePause.h"
#include "TaskQueue.h"
#include "UnitChangeLock.h"

#include <cmath>
#include <vector>

namespace
{
constexpr juce::uint16 unknownRegister = 0xFFFF;
constexpr juce::uint16 supplyBits = ComboRegisters::variableSupplyBit | ComboRegisters::fiveVoltBit;
constexpr int firstPauseMilliseconds = 500;
constexpr int pauseBetweenReadsMilliseconds = 100;

juce::String hex (juce::uint16 value)
{
    return juce::String::toHexString ((int) value);
}

// The over-current threshold field for a threshold in amperes on a range with this step: a
// negative (or unreadable) threshold is 0 steps, and the field holds at most 4080 steps.
int thresholdSteps (double amperes, double stepAmperes)
{
    const double steps = stepAmperes > 0.0 ? amperes / stepAmperes : (double) ComboRegisters::maximumThresholdSteps;
    const double limited = std::isnan (steps) ? 0.0 : juce::jlimit (0.0, (double) ComboRegisters::maximumThresholdSteps, steps);
    return juce::roundToInt (limited);
}

ComboSessionConfiguration::CurrentRange makeRange (const char* name, const char* unit, double maxAmperes, double displayScale)
{
    return { juce::String (juce::CharPointer_UTF8 (name)), juce::String (juce::CharPointer_UTF8 (unit)), maxAmperes,
             maxAmperes / ComboRegisters::stepsPerRange, displayScale };
}

// The read tasks that exist, so that one ending does not clear the "Updating" of a slot
// whose next read is still queued. Message thread only.
std::vector<const void*>& liveReadTasks()
{
    static std::vector<const void*> tasks;
    return tasks;
}

std::vector<juce::ValueTree>& liveReadTrees()
{
    static std::vector<juce::ValueTree> trees;
    return trees;
}
} // namespace

//==============================================================================
ComboSessionConfiguration::ReadRegistersTask::ReadRegistersTask (ComboSessionConfiguration* config,
                                                                 juce::ValueTree progressTree,
                                                                 QELXUInterface::Ptr moduleUnit, int moduleSlot,
                                                                 std::function<void (juce::Result)> onComplete)
    : ThreadedBackgroundTask ("QEL-C module", progressTree, std::move (onComplete)),
      configuration (config),
      pauseMilliseconds (ShortenablePause::get (pauseBetweenReadsMilliseconds, pauseOverrideVariable)),
      unit (std::move (moduleUnit)),
      slot (moduleSlot),
      updatingTree (progressTree)
{
    JUCE_ASSERT_MESSAGE_THREAD
    liveReadTasks().push_back (this);
    liveReadTrees().push_back (updatingTree);

    if (updatingTree.isValid())
        updatingTree.setProperty (Identifiers::get().Updating, true, nullptr);
}

ComboSessionConfiguration::ReadRegistersTask::~ReadRegistersTask()
{
    // The work uses the unit and the values: it must have ended before they go.
    stopThreadAndWait();
    clearUpdating();
}

void ComboSessionConfiguration::ReadRegistersTask::clearUpdating()
{
    if (updatingCleared)
        return;
    updatingCleared = true;

    auto& tasks = liveReadTasks();
    auto& trees = liveReadTrees();
    for (size_t i = 0; i < tasks.size(); ++i)
        if (tasks[i] == this)
        {
            tasks.erase (tasks.begin() + (std::ptrdiff_t) i);
            trees.erase (trees.begin() + (std::ptrdiff_t) i);
            break;
        }

    if (! updatingTree.isValid())
        return;

    for (auto& tree : trees)
        if (tree == updatingTree)
            return; // another read of this slot is still to come

    updatingTree.setProperty (Identifiers::get().Updating, false, nullptr);
}

void ComboSessionConfiguration::ReadRegistersTask::runThreadedTask()
{
    const QELXUInterface::QuietFailures quiet (failuresQuiet);
    wait (ShortenablePause::get (firstPauseMilliseconds, pauseOverrideVariable));
    if (threadShouldExit())
        return;

    for (int reg = 0; reg < ComboRegisters::numRegisters; ++reg)
    {
        juce::uint16 value = unknownRegister;
        outcome = unit->getModuleRegister (slot, reg, value);
        if (outcome.failed())
            return;

        valuesRead.add (value);

        wait (pauseMilliseconds);
        if (threadShouldExit())
            return;

        setProgress (reg / (double) ComboRegisters::numRegisters);
    }
}

void ComboSessionConfiguration::ReadRegistersTask::threadFinished()
{
    // A configuration that the session has replaced takes nothing: its tree is no longer shown
    // or saved, and a read stopped for it is no failure to report. Nor does one whose read was
    // dropped for a stored tree's writes.
    if (auto* config = configuration.get(); config != nullptr && config->isTreeRead (*this))
    {
        // A failure is the read unit's, which may have gone (or been replaced) meanwhile.
        const SessionStatus::About about (config->getStatus(), unit != nullptr ? unit->getDeviceInstanceId() : juce::String());
        if (config->readFillsTree (*this))
            config->decodeRegisters (outcome.getErrorMessage(), valuesRead);

        // A module without firmware answers every register with 0xFFFF: it has no settings.
        const bool complete = valuesRead.size() == ComboRegisters::numRegisters;
        const bool withoutFirmware = outcome.wasOk() && complete && valuesRead.getUnchecked (ComboRegisters::version) == unknownRegister;
        if (outcome.failed())
            config->treeReadEnded (Answer::failed, outcome.getErrorMessage());
        else if (! complete)
            config->treeReadEnded (Answer::failed, "the read was stopped");
        else
            config->treeReadEnded (withoutFirmware ? Answer::noFirmware : Answer::values);
    }

    // The version is register 0, the first one read: once read it stands, whatever the read of
    // the registers after it gave, and the firmware check hears of it.
    if (auto* config = configuration.get(); config != nullptr && ! config->isRetired())
    {
        if (! valuesRead.isEmpty())
        {
            config->registerCopies[ComboRegisters::version] = valuesRead.getFirst();
        }
        config->sendRegistersChanged();
    }

    clearUpdating();
    ThreadedTask::threadFinished();
}

//==============================================================================
ComboSessionConfiguration::ComboSessionConfiguration (SessionHost& host, int slot, SessionStatus& status)
    : ModuleSessionConfiguration (host, slot, status, createDefaultTree()),
      currentRanges { makeRange ("250 \xce\xbc"
                                 "A",
                                 "\xce\xbc"
                                 "A",
                                 2.5e-4, 1e6),
                      makeRange ("1250 \xce\xbc"
                                 "A",
                                 "\xce\xbc"
                                 "A",
                                 1.25e-3, 1e6),
                      makeRange ("250 mA", "mA", 0.25, 1e3), makeRange ("1250 mA", "mA", 1.25, 1e3) }
{
    startWithUnreadTree();
}

ComboSessionConfiguration::~ComboSessionConfiguration()
{
    // Completions of read tasks still queued or running find the configuration gone.
    masterReference.clear();
}

juce::ValueTree ComboSessionConfiguration::createDefaultTree()
{
    const auto& ids = Identifiers::get();
    return juce::ValueTree (ids.ComboModule,
                            { { ids.AUX_OUTPUT, 255 },
                              { ids.VARIABLE_DC_POWER_ENABLED, false },
                              { ids.TARGET_MILLIVOLTS, 600 },
                              { ids.DC5V_POWER_ENABLED, false },
                              { ids.DC_CURRENT_RANGE, 0 },
                              { ids.OVER_CURRENT_THRESHOLD_AMPERES,
                                ComboRegisters::maximumThresholdSteps * ComboRegisters::getAmperesPerStep (0) } });
}

juce::ValueTree ComboSessionConfiguration::getDefaultTree() const
{
    return createDefaultTree();
}

bool ComboSessionConfiguration::hasFirmwareVersion() const
{
    // An answer of no firmware is the version only once the module has kept giving it.
    const auto version = registerCopies[ComboRegisters::version];
    return version.has_value() && (*version != unknownRegister || hasNoFirmware());
}

bool ComboSessionConfiguration::isFirmwareOutOfDate (int requiredVersion) const
{
    return isRegisterVersionOutOfDate ((juce::uint16) getFirmwareVersion(), requiredVersion);
}

int ComboSessionConfiguration::getFirmwareVersion() const
{
    return registerCopies[ComboRegisters::version].value_or (unknownRegister);
}

juce::String ComboSessionConfiguration::getFirmwareVersionText() const
{
    // A version that was not read is no number.
    return hasFirmwareVersion() ? hex ((juce::uint16) getFirmwareVersion()) : juce::String();
}

std::optional<juce::uint16> ComboSessionConfiguration::getRegisterCopy (int reg) const
{
    return juce::isPositiveAndBelow (reg, ComboRegisters::numRegisters) ? registerCopies[(size_t) reg] : std::nullopt;
}

void ComboSessionConfiguration::setTreeProperty (const juce::Identifier& name, const juce::var& value)
{
    // The tree tells its listeners only when the value changes.
    tree.setProperty (name, value, nullptr);
}

//==============================================================================
void ComboSessionConfiguration::buildTreeFromHardware (QELXUInterface::Ptr unit, juce::ValueTree& modulesTree,
                                                       bool autoFirmwareUpdate)
{
    ModuleSessionConfiguration::buildTreeFromHardware (unit, modulesTree, autoFirmwareUpdate);

    // Every register, the version (register 0) too, is unknown until the read task has read it
    // off the message thread: a module that answers late holds up no window.
    registerCopies.fill (std::nullopt);
    readRegisters();
}

void ComboSessionConfiguration::readRegisters()
{
    auto unit = getUnit();
    if (unit == nullptr || unit->isLimitedDevice())
        return;

    // One read per module: a second one would only read the same registers again after it. A
    // stored tree being written is read after its write.
    if (hasTreeRead() || getReadState() == ReadState::applying)
        return;

    auto& queue = getHost().getTaskQueue();
    auto* task = new ReadRegistersTask (this, queue.getModuleTree (getSlot()), unit, getSlot(), nullptr);
    task->setFailuresQuiet (getStatus().isModuleReadFailureTold (getModuleKey()));
    treeReadStarted (*task);
    queue.addTask (task);
}

bool ComboSessionConfiguration::dropTreeRead()
{
    auto* task = getTreeRead();
    if (task == nullptr)
        return false;

    // It may have read the settings registers before the stored tree's writes: it stops, and
    // a new read follows those writes.
    treeReadDropped();
    task->cancel();
    return true;
}

void ComboSessionConfiguration::readTreeAgain()
{
    readRegisters();
}

void ComboSessionConfiguration::decodeRegisters (const juce::String& message, const juce::Array<juce::uint16>& values)
{
    if (message.isNotEmpty())
    {
        if (reportsTreeReadFailure())
            getStatus().report (describeReadFailure ("QEL-C", message));
        return;
    }

    // A read that was stopped before its end leaves the settings and the status alone.
    if (values.size() != ComboRegisters::numRegisters)
        return;

    // Without firmware every register reads 0xFFFF: only the version is the module's. No
    // measurement or input was read (the sensors read as none), nor is polled from now on.
    if (values.getUnchecked (ComboRegisters::version) == unknownRegister)
    {
        registerCopies.fill (std::nullopt);
        juce::Logger::writeToLog ("QEL-C " + juce::String (getSlot()) + " runs no firmware: its settings are not read");
        return;
    }

    for (int reg = 0; reg < values.size(); ++reg)
        registerCopies[(size_t) reg] = values.getUnchecked (reg);

    for (int reg : { ComboRegisters::aux, ComboRegisters::dcPower, ComboRegisters::overCurrent })
        takeSettingsRegister (reg, values.getUnchecked (reg));

    if (! isRetired())
        getStatus().report (juce::String());
}

void ComboSessionConfiguration::takeSettingsRegister (int reg, juce::uint16 value)
{
    const auto& ids = Identifiers::get();
    if (reg == ComboRegisters::aux)
    {
        setTreeProperty (ids.AUX_OUTPUT, (int) (value >> ComboRegisters::auxOutputShift));
    }
    else if (reg == ComboRegisters::dcPower)
    {
        setTreeProperty (ids.VARIABLE_DC_POWER_ENABLED, (value & ComboRegisters::variableSupplyBit) != 0);
        setTreeProperty (ids.TARGET_MILLIVOLTS, (int) (value & ComboRegisters::millivoltMask));
        setTreeProperty (ids.DC5V_POWER_ENABLED, (value & ComboRegisters::fiveVoltBit) != 0);
    }
    else if (reg == ComboRegisters::overCurrent)
    {
        setTreeProperty (ids.DC_CURRENT_RANGE, ComboRegisters::getRangeIndex (value));
        setTreeProperty (ids.OVER_CURRENT_THRESHOLD_AMPERES, (value & ComboRegisters::thresholdStepsMask) * getCurrentRange().stepAmperes);
    }
    else if (reg == ComboRegisters::status)
    {
        // The latch stays set while the module reports an over-current.
        const bool tripped = (value & ComboRegisters::overCurrentBit) != 0;
        if (tripped)
            setTreeProperty (ids.VARIABLE_DC_POWER_ENABLED, false);
        setTreeProperty (ids.OverCurrentDetected, tripped);
    }
}

juce::Result ComboSessionConfiguration::readBackRegister (QELXUInterface& unit, int reg)
{
    juce::uint16 value = unknownRegister;
    if (auto read = unit.getModuleRegister (getSlot(), reg, value); read.failed())
        return read;

    // All ones is the answer of a module that runs no firmware, never a setting.
    if (value == unknownRegister)
        return juce::Result::fail ("the module answered no value");

    juce::Logger::writeToLog ("QEL-C " + juce::String (getSlot()) + " register " + juce::String (reg) + " read back: " + hex (value));
    registerCopies[(size_t) reg] = value;
    takeSettingsRegister (reg, value);
    return juce::Result::ok();
}

bool ComboSessionConfiguration::writesRefused (std::initializer_list<const juce::Identifier*> properties)
{
    // A change meant for a unit no longer shown or connected changes nothing: the controls that
    // asked show again what the tree holds.
    QELXUInterface::Ptr unit;
    if (findUnitToWrite (unit).isNotEmpty())
    {
        for (const auto* property : properties)
            tree.sendPropertyChangeMessage (*property);
        return true;
    }

    // With no unit the writers only change the tree.
    if (holdsModuleValues() || unit == nullptr)
        return false;
    juce::Logger::writeToLog ("QEL-C " + juce::String (getSlot()) + " not written: its settings have not been read from it");
    return true;
}

//==============================================================================
juce::String ComboSessionConfiguration::writeRegister (QELXUInterface& unit, int reg, juce::uint16 value)
{
    ++registerWrites;
    const auto text = unit.setModuleRegister (getSlot(), reg, value).getErrorMessage();

    juce::String line ("Set QEL-C " + juce::String (getSlot()) + " register " + juce::String (reg) + ": " + hex (value));
    if (text.isNotEmpty())
        line << " error '" << text << "'";
    juce::Logger::writeToLog (line);

    // What the module did not take is read back, so that the tree, the panel and a save hold
    // what it has. A stored tree's writes that fail leave the whole module to be read again.
    if (text.isEmpty() || ! holdsModuleValues())
        return text;
    return takeReadBack ("QEL-C", text, readBackRegister (unit, reg));
}

juce::String ComboSessionConfiguration::changeRegister (QELXUInterface& unit, int reg,
                                                        const std::function<juce::uint16 (juce::uint16)>& change)
{
    ++registerWrites;
    std::optional<juce::uint16> written;
    const auto text = unit.updateModuleRegister (getSlot(), reg, [&] (juce::uint16 present) {
                              // All ones is no value of the module's: the tree gives the other fields then.
                              written = change (present == unknownRegister ? getTreeRegisterValue (reg) : present);
                              return *written;
                          })
                          .getErrorMessage();

    juce::String line ("Set QEL-C " + juce::String (getSlot()) + " register " + juce::String (reg));
    if (written.has_value())
        line << ": " << hex (*written);
    if (text.isNotEmpty())
        line << " error '" << text << "'";
    juce::Logger::writeToLog (line);

    if (text.isEmpty())
    {
        // The other fields may hold another program's change, which the tree and the panel now show.
        takeSettingsRegister (reg, *written);
        return text;
    }

    if (! holdsModuleValues())
        return text;
    return takeReadBack ("QEL-C", text, readBackRegister (unit, reg));
}

juce::uint16 ComboSessionConfiguration::getTreeRegisterValue (int reg) const
{
    if (reg == ComboRegisters::aux)
        return (juce::uint16) (((int) tree[Identifiers::get().AUX_OUTPUT] & 0xFF) << ComboRegisters::auxOutputShift);
    if (reg == ComboRegisters::dcPower)
        return getDCPowerRegisterValue();
    return getOverCurrentRegisterValue();
}

juce::uint16 ComboSessionConfiguration::getDCPowerRegisterValue() const
{
    const auto& ids = Identifiers::get();
    auto value = (juce::uint16) juce::jlimit (ComboRegisters::minimumMillivolts, ComboRegisters::maximumMillivolts,
                                              (int) tree[ids.TARGET_MILLIVOLTS]);
    if ((bool) tree[ids.VARIABLE_DC_POWER_ENABLED])
        value |= ComboRegisters::variableSupplyBit;
    if ((bool) tree[ids.DC5V_POWER_ENABLED])
        value |= ComboRegisters::fiveVoltBit;
    return value;
}

juce::String ComboSessionConfiguration::changeDCPowerField (juce::uint16 field)
{
    auto unit = getUnit();
    if (unit == nullptr)
        return {};

    // The tree's value of this field only; the rest of register 4 stays as the module has it.
    const auto value = (juce::uint16) (getDCPowerRegisterValue() & field);
    return changeRegister (*unit, ComboRegisters::dcPower, [field, value] (juce::uint16 present) {
        return (juce::uint16) ((present & ~field) | value);
    });
}

int ComboSessionConfiguration::getCurrentRangeIndex() const
{
    return juce::jlimit (0, ComboRegisters::numCurrentRanges - 1, (int) tree[Identifiers::get().DC_CURRENT_RANGE]);
}

const ComboSessionConfiguration::CurrentRange& ComboSessionConfiguration::getCurrentRange() const
{
    return currentRanges[(size_t) getCurrentRangeIndex()];
}

const ComboSessionConfiguration::CurrentRange& ComboSessionConfiguration::getCurrentRange (int index) const
{
    return currentRanges[(size_t) juce::jlimit (0, ComboRegisters::numCurrentRanges - 1, index)];
}

juce::uint16 ComboSessionConfiguration::getOverCurrentRegisterValue() const
{
    const int range = getCurrentRangeIndex();
    const int field = thresholdSteps ((double) tree[Identifiers::get().OVER_CURRENT_THRESHOLD_AMPERES],
                                      currentRanges[(size_t) range].stepAmperes);

    return (juce::uint16) ((range << ComboRegisters::rangeShift) | (field & ComboRegisters::thresholdStepsMask));
}

void ComboSessionConfiguration::writeOverCurrentRegister()
{
    const auto& id = Identifiers::get().OVER_CURRENT_THRESHOLD_AMPERES;
    const double highest = getCurrentRange().stepAmperes * ComboRegisters::maximumThresholdSteps;
    const double threshold = (double) tree[id];

    if (std::isnan (threshold) || threshold < 0.0)
        setTreeProperty (id, 0.0);
    else if (threshold > highest)
        setTreeProperty (id, highest);

    if (auto unit = getUnit())
        getStatus().report (writeRegister (*unit, ComboRegisters::overCurrent, getOverCurrentRegisterValue()));
}

juce::String ComboSessionConfiguration::writeSuppliesOffFirst (QELXUInterface& unit, juce::uint16 power)
{
    // What the module has is read and written under the unit's lock, so that no other program
    // switches a supply between the two.
    const UnitChangeLock lock (unit);
    if (lock.getStatus().failed())
        return "Error setting module register: " + lock.getStatus().getErrorMessage();

    juce::uint16 current = 0;
    if (auto read = unit.getModuleRegister (getSlot(), ComboRegisters::dcPower, current); read.failed())
        return read.getErrorMessage();

    // A module without a valid value may have either supply on: both go off until the end.
    if (current == unknownRegister)
        return writeRegister (unit, ComboRegisters::dcPower, (juce::uint16) (power & ~supplyBits));

    const auto switchedOff = (juce::uint16) (current & supplyBits & ~power);
    if (switchedOff == 0)
        return {};

    const auto kept = (juce::uint16) (current & (supplyBits | ComboRegisters::millivoltMask));
    return writeRegister (unit, ComboRegisters::dcPower, (juce::uint16) (kept & ~switchedOff));
}

void ComboSessionConfiguration::applyTree()
{
    getStatus().report (writeTree());
}

juce::String ComboSessionConfiguration::writeTree()
{
    auto unit = getUnit();
    if (unit == nullptr)
        return {};

    // A supply is switched on only once the AUX lines, the range and the threshold it is to run
    // under are in place: under the old threshold it could trip at once. For the same reason a
    // supply that is to be off goes off before them, while any other supply stays as the module
    // has it. The first failure ends the sequence.
    const auto power = getDCPowerRegisterValue();
    const auto switchedOn = (juce::uint16) (power & supplyBits);

    juce::String text;
    if (switchedOn == 0)
        text = writeRegister (*unit, ComboRegisters::dcPower, power);
    else if (switchedOn != supplyBits)
        text = writeSuppliesOffFirst (*unit, power);

    if (text.isEmpty())
    {
        const auto aux = (juce::uint32) (int) tree[Identifiers::get().AUX_OUTPUT];
        text = writeRegister (*unit, ComboRegisters::aux, (juce::uint16) (aux << ComboRegisters::auxOutputShift));
    }

    if (text.isEmpty())
        text = writeRegister (*unit, ComboRegisters::overCurrent, getOverCurrentRegisterValue());

    if (text.isEmpty() && switchedOn != 0)
        text = writeRegister (*unit, ComboRegisters::dcPower, power);

    return text;
}

void ComboSessionConfiguration::loadFromTree (const juce::ValueTree& loaded)
{
    if (! loaded.isValid() || ! loaded.hasType (Identifiers::get().ComboModule))
    {
        getStatus().report ("Invalid file format");
        return;
    }

    // A module without firmware takes no settings: nothing is written to it.
    if (hasNoFirmware())
    {
        getStatus().report (describeNotApplied ("QEL-C", noFirmwareText));
        storedTreeNotApplied (Answer::noFirmware, noFirmwareText);
        return;
    }

    // Settings meant for a unit no longer connected reach no other unit.
    QELXUInterface::Ptr unit;
    if (const auto refusal = findUnitToWrite (unit); refusal.isNotEmpty())
    {
        storedTreeNotApplied (Answer::failed, refusal);
        return;
    }

    // Stored values that the module did not take completely leave the tree as it was: they are
    // not the module's. The writes are made at once, in this call.
    storedTreeApplying();
    const auto before = tree.createCopy();
    if (loaded != tree)
        tree.copyPropertiesFrom (loaded, nullptr);

    if (const auto text = writeTree(); text.isNotEmpty())
    {
        tree.copyPropertiesFrom (before, nullptr);
        getStatus().report (text);
        storedTreeNotApplied (Answer::failed, text);
        return;
    }

    getStatus().report (juce::String());
    storedTreeApplied();
}

//==============================================================================
void ComboSessionConfiguration::setCurrentRange (int index)
{
    if (writesRefused ({ &Identifiers::get().DC_CURRENT_RANGE, &Identifiers::get().OVER_CURRENT_THRESHOLD_AMPERES }))
        return;

    // A new range starts at its highest threshold: a threshold carried over in amperes would be a
    // few steps of a coarse range, and the supply would trip as soon as it carries a load.
    const auto& ids = Identifiers::get();
    const int range = juce::jlimit (0, ComboRegisters::numCurrentRanges - 1, index);

    setTreeProperty (ids.OVER_CURRENT_THRESHOLD_AMPERES,
                     currentRanges[(size_t) range].stepAmperes * ComboRegisters::maximumThresholdSteps);
    setTreeProperty (ids.DC_CURRENT_RANGE, range);
    writeOverCurrentRegister();
    changedByUser();
}

void ComboSessionConfiguration::setOverCurrentThreshold (double amperes)
{
    if (writesRefused ({ &Identifiers::get().OVER_CURRENT_THRESHOLD_AMPERES }))
        return;
    setTreeProperty (Identifiers::get().OVER_CURRENT_THRESHOLD_AMPERES, amperes);

    // The steps count on the range the module holds, which another program may have changed.
    if (auto unit = getUnit())
        getStatus().report (changeRegister (*unit, ComboRegisters::overCurrent, [amperes] (juce::uint16 present) {
            const auto range = ComboRegisters::getRangeIndex (present);
            const auto steps = thresholdSteps (amperes, ComboRegisters::getAmperesPerStep (range));
            return (juce::uint16) ((present & ComboRegisters::rangeMask) | (steps & ComboRegisters::thresholdStepsMask));
        }));
    else
        writeOverCurrentRegister();
    changedByUser();
}

double ComboSessionConfiguration::getOverCurrentThreshold() const
{
    return tree[Identifiers::get().OVER_CURRENT_THRESHOLD_AMPERES];
}

void ComboSessionConfiguration::setTargetMillivolts (int millivolts)
{
    if (writesRefused ({ &Identifiers::get().TARGET_MILLIVOLTS }))
        return;
    setTreeProperty (Identifiers::get().TARGET_MILLIVOLTS, millivolts);
    getStatus().report (changeDCPowerField (ComboRegisters::millivoltMask));
    changedByUser();
}

int ComboSessionConfiguration::getTargetMillivolts() const
{
    return tree[Identifiers::get().TARGET_MILLIVOLTS];
}

void ComboSessionConfiguration::setDC5VPowerEnabled (bool on)
{
    if (writesRefused ({ &Identifiers::get().DC5V_POWER_ENABLED }))
        return;
    setTreeProperty (Identifiers::get().DC5V_POWER_ENABLED, on);
    getStatus().report (changeDCPowerField (ComboRegisters::fiveVoltBit));
    changedByUser();
}

bool ComboSessionConfiguration::isDC5VPowerEnabled() const
{
    return tree[Identifiers::get().DC5V_POWER_ENABLED];
}

void ComboSessionConfiguration::setVariableDCPowerEnabled (bool on)
{
    if (writesRefused ({ &Identifiers::get().VARIABLE_DC_POWER_ENABLED }))
        return;
    setTreeProperty (Identifiers::get().VARIABLE_DC_POWER_ENABLED, on);
    getStatus().report (changeDCPowerField (ComboRegisters::variableSupplyBit));
    changedByUser();
}

bool ComboSessionConfiguration::isVariableDCPowerEnabled() const
{
    return tree[Identifiers::get().VARIABLE_DC_POWER_ENABLED];
}

void ComboSessionConfiguration::setAuxOutputBit (int bit, bool on)
{
    // Only bits 0 to 15 exist in the stored value; any other bit changes nothing.
    if (! juce::isPositiveAndBelow (bit, 16) || writesRefused ({ &Identifiers::get().AUX_OUTPUT }))
        return;

    const auto& id = Identifiers::get().AUX_OUTPUT;
    auto value = (juce::uint16) (int) tree[id];
    const auto mask = (juce::uint16) (1u << bit);
    value = on ? (juce::uint16) (value | mask) : (juce::uint16) (value & ~mask);
    setTreeProperty (id, (int) value);

    // The other lines keep what the module has: another program may have set them.
    const auto line = bit < 8 ? (juce::uint16) (1u << (bit + ComboRegisters::auxOutputShift)) : (juce::uint16) 0;
    if (auto unit = getUnit())
        getStatus().report (changeRegister (*unit, ComboRegisters::aux, [line, on] (juce::uint16 present) {
            const auto outputs = (juce::uint16) (present & ComboRegisters::auxOutputMask);
            return on ? (juce::uint16) (outputs | line) : (juce::uint16) (outputs & ~line);
        }));
    changedByUser();
}

bool ComboSessionConfiguration::getAuxOutputBit (int bit) const
{
    return juce::isPositiveAndBelow (bit, 16) && (((int) tree[Identifiers::get().AUX_OUTPUT] >> bit) & 1) != 0;
}

bool ComboSessionConfiguration::getAuxInputBit (int bit) const
{
    const auto aux = registerCopies[ComboRegisters::aux];
    return aux.has_value() && juce::isPositiveAndBelow (bit, 16) && ((*aux >> bit) & 1) != 0;
}

void ComboSessionConfiguration::clearOverCurrent()
{
    QELXUInterface::Ptr target;
    if (findUnitToWrite (target).isNotEmpty())
        return;

    setTreeProperty (Identifiers::get().OverCurrentDetected, false);

    if (auto unit = getUnit())
        getStatus().report (writeRegister (*unit, ComboRegisters::status, 0));
    changedByUser();
}

//==============================================================================
bool ComboSessionConfiguration::statusReadWaits() const
{
    // A module whose settings have not been read is asked nothing here: its read, tried again
    // after a growing pause, reads these registers too.
    if (! holdsModuleValues())
        return true;

    // Failures are not shown, and each failed request is logged by the device layer: a status
    // that stops answering is asked again only after a pause that grows like the retries of a
    // read, and the log says once that it failed and once that it answers again.
    const auto now = juce::Time::getMillisecondCounter();
    return statusRetryDelayMilliseconds > 0 && (juce::int32) (now - nextStatusReadTime) < 0;
}

ComboSessionConfiguration::StatusReading ComboSessionConfiguration::readStatus (QELXUInterface& unit, int slot)
{
    StatusReading reading;
    for (int reg : { ComboRegisters::aux, ComboRegisters::measuredVoltage, ComboRegisters::status,
                     ComboRegisters::pressure, ComboRegisters::temperature, ComboRegisters::humidity })
    {
        juce::uint16 value = 0;
        if (const auto read = unit.getModuleRegister (slot, reg, value); read.failed())
        {
            reading.failure = read.getErrorMessage();
            break;
        }
        reading.values.emplace_back (reg, value);
    }
    return reading;
}

void ComboSessionConfiguration::readStatusRegisters()
{
    if (statusReadWaits())
        return;

    if (auto unit = getUnit())
        takeStatus (readStatus (*unit, getSlot()));
}

void ComboSessionConfiguration::readStatusForSave (std::function<void (bool taken)> done)
{
    auto unit = holdsModuleValues() && ! isRetired() ? getUnit() : nullptr;
    if (unit == nullptr)
    {
        done (true);
        return;
    }

    const juce::WeakReference<ComboSessionConfiguration> self (this);
    getHost().getPollWorker().post (unit, [self, unit, slot = getSlot(), writes = registerWrites, done]() -> std::function<void()> {
        auto reading = std::make_shared<StatusReading> (readStatus (*unit, slot));
        return [self, reading, writes, done] {
            auto* config = self.get();
            if (config == nullptr || config->isRetired())
            {
                done (false);
                return;
            }
            // A write made meanwhile is newer than what the read found; the tree holds it.
            if (config->registerWrites == writes)
                config->takeStatus (*reading);
            done (true);
        };
    });
}

void ComboSessionConfiguration::pollStatusRegisters()
{
    if (statusPollRunning || statusReadWaits())
        return;

    auto unit = getUnit();
    if (unit == nullptr)
        return;

    // The module is asked on the worker; its answers come back to this configuration, if it
    // still exists, on the message thread. A write made meanwhile (clearing the latch, say) is
    // newer than what the read found.
    statusPollRunning = true;
    const juce::WeakReference<ComboSessionConfiguration> self (this);
    getHost().getPollWorker().post (unit, [self, unit, slot = getSlot(), writes = registerWrites]() -> std::function<void()> {
        auto reading = std::make_shared<StatusReading> (readStatus (*unit, slot));
        return [self, reading, writes] {
            if (auto* config = self.get())
            {
                config->statusPollRunning = false;
                if (! config->isRetired() && config->registerWrites == writes)
                    config->takeStatus (*reading);
            }
        };
    });
}

void ComboSessionConfiguration::takeStatus (const StatusReading& reading)
{
    for (const auto& [reg, value] : reading.values)
        registerCopies[(size_t) reg] = value;
    statusReadEnded (reading.failure);

    // The module has switched the variable supply off itself when it latched an over-current.
    const auto status = registerCopies[ComboRegisters::status].value_or (ComboRegisters::noStatus);
    if (status != ComboRegisters::noStatus && (status & ComboRegisters::overCurrentBit) != 0)
    {
        const auto& ids = Identifiers::get();
        setTreeProperty (ids.VARIABLE_DC_POWER_ENABLED, false);
        setTreeProperty (ids.OverCurrentDetected, true);
    }
}

void ComboSessionConfiguration::statusReadEnded (const juce::String& failure)
{
    const auto name = "QEL-C " + juce::String (getSlot()) + " status";
    if (failure.isEmpty())
    {
        if (statusRetryDelayMilliseconds > 0)
            juce::Logger::writeToLog (name + " read again");
        statusRetryDelayMilliseconds = 0;
        return;
    }

    if (statusRetryDelayMilliseconds == 0)
        juce::Logger::writeToLog (name + " could not be read (" + failure + "); it is read again less often until it answers");
    statusRetryDelayMilliseconds = nextRetryPause (statusRetryDelayMilliseconds);
    nextStatusReadTime = juce::Time::getMillisecondCounter() + (juce::uint32) statusRetryDelayMilliseconds;
}

std::optional<int> ComboSessionConfiguration::getMeasuredMillivolts() const
{
    if (const auto voltage = registerCopies[ComboRegisters::measuredVoltage])
        return *voltage & ComboRegisters::millivoltMask;
    return std::nullopt;
}

std::optional<double> ComboSessionConfiguration::getMeasuredCurrentAmperes() const
{
    const auto status = registerCopies[ComboRegisters::status];
    if (! status.has_value() || *status == ComboRegisters::noStatus)
        return std::nullopt;
    return (*status & ComboRegisters::currentStepsMask) * getCurrentRange().stepAmperes;
}

int ComboSessionConfiguration::getPressure() const
{
    return registerCopies[ComboRegisters::pressure].value_or (ComboRegisters::noPressure) & ComboRegisters::pressureMask;
}

int ComboSessionConfiguration::getTemperature() const
{
    return registerCopies[ComboRegisters::temperature].value_or (ComboRegisters::noTemperature) & ComboRegisters::temperatureMask;
}

int ComboSessionConfiguration::getHumidity() const
{
    return registerCopies[ComboRegisters::humidity].value_or (ComboRegisters::noHumidity) & ComboRegisters::humidityMask;
}

juce::uint32 ComboSessionConfiguration::getSerialNumber() const
{
    const auto high = registerCopies[ComboRegisters::serialNumberHigh], low = registerCopies[ComboRegisters::serialNumberLow];
    if (! high.has_value() || ! low.has_value())
        return 0xFFFFFFFFu;
    return ((juce::uint32) *high << 16) | *low;
}
