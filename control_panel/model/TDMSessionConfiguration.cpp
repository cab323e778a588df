#include "TDMSessionConfiguration.h"

#include "Identifiers.h"
#include "SessionHost.h"
#include "SessionStatus.h"
#include "ShortenablePause.h"
#include "TaskQueue.h"

namespace
{
constexpr int readPauseMilliseconds = 100;
constexpr int writePauseMilliseconds = 1000;
constexpr int readyPollMilliseconds = 100;
constexpr int readyLimitMilliseconds = 3000;
constexpr const char* taskTitle = "QEL-T module";
constexpr const char* earlyExitText = "ReadControlFsyncTask early exit";
constexpr const char* notLoadedText = "TDM module not loaded";

juce::String hex (juce::uint16 value)
{
    return juce::String::toHexString ((int) value);
}

int pauseOf (int milliseconds)
{
    return ShortenablePause::get (milliseconds, TDMSessionConfiguration::pauseOverrideVariable);
}

// The defaults of both children, from which a stored tree that lacks one is completed.
juce::ValueTree defaultChild (const juce::Identifier& type)
{
    return TDMSessionConfiguration::createDefaultTree().getChildWithName (type);
}
} // namespace

//==============================================================================
TDMSessionConfiguration::ReadControlFsyncTask::ReadControlFsyncTask (TDMSessionConfiguration* config,
                                                                     QELXUInterface::Ptr moduleUnit, int moduleSlot,
                                                                     juce::ValueTree progressTree,
                                                                     std::function<void (juce::Result)> onComplete,
                                                                     bool onlyVersion)
    : ThreadedBackgroundTask (taskTitle, std::move (progressTree), std::move (onComplete)),
      configuration (config),
      unit (std::move (moduleUnit)),
      slot (moduleSlot),
      versionOnly (onlyVersion),
      pauseMilliseconds (pauseOf (readPauseMilliseconds))
{
}

TDMSessionConfiguration::ReadControlFsyncTask::~ReadControlFsyncTask()
{
    // The work uses the unit and the values read: it must have ended before they go.
    stopThreadAndWait();
}

bool TDMSessionConfiguration::ReadControlFsyncTask::pause()
{
    wait (pauseMilliseconds);
    return ! threadShouldExit();
}

juce::Result TDMSessionConfiguration::ReadControlFsyncTask::waitForModuleReady()
{
    const auto limitMilliseconds = ShortenablePause::get (readyLimitMilliseconds, readyLimitOverrideVariable);
    const auto start = juce::Time::currentTimeMillis();

    for (;;)
    {
        // A failing read does not end the wait: the module may still be starting.
        juce::uint16 state = 0xFFFF;
        if (unit->getModuleRegister (slot, TDMRegisters::moduleState, state).wasOk()
            && (state == TDMRegisters::moduleReady || state == TDMRegisters::noFirmware))
            return juce::Result::ok();

        wait (pauseOf (readyPollMilliseconds));
        if (threadShouldExit())
            return juce::Result::fail (earlyExitText);

        const auto elapsed = (double) (juce::Time::currentTimeMillis() - start);
        setProgress (limitMilliseconds > 0 ? elapsed / limitMilliseconds : 1.0);

        if (elapsed >= limitMilliseconds)
        {
            moduleNotReady = true;
            return juce::Result::fail (notLoadedText);
        }
    }
}

void TDMSessionConfiguration::ReadControlFsyncTask::runThreadedTask()
{
    juce::Logger::writeToLog ("ReadControlFsyncTask::runThreadedTask");

    outcome = waitForModuleReady();
    if (outcome.failed())
        return;

    outcome = unit->getModuleRegister (slot, TDMRegisters::version, version);
    if (outcome.failed())
        return;
    versionRead = true;
    if (! pause())
    {
        outcome = juce::Result::fail (earlyExitText);
        return;
    }
    setProgress (0.33);

    juce::Logger::writeToLog ("   TDM version register " + hex (version));

    if (version == TDMRegisters::noFirmware || versionOnly)
        return;

    outcome = unit->getModuleRegister (slot, TDMRegisters::control, control);
    if (outcome.failed())
        return;
    juce::Logger::writeToLog ("   Read TDM control register " + hex (control));
    if (! pause())
    {
        outcome = juce::Result::fail (earlyExitText);
        return;
    }
    setProgress (0.66);

    outcome = unit->getModuleRegister (slot, TDMRegisters::fsyncFormat, fsyncFormat);
    if (outcome.failed())
        return;
    juce::Logger::writeToLog ("      Read TDM FSYNC register " + hex (fsyncFormat));
    registersRead = true;
    pause();
    setProgress (1.0);
}

void TDMSessionConfiguration::ReadControlFsyncTask::threadFinished()
{
    if (auto* config = configuration.get())
    {
        // What the module answered stands for every read, also one of a replaced configuration
        // (whose stored tree may wait for it) or a version read; the version read stands when a
        // register after it fails.
        const bool withoutFirmware = outcome.wasOk() && version == TDMRegisters::noFirmware;
        if (versionRead)
        {
            config->firmwareVersion = version;
            config->firmwareVersionRead = true;
        }

        // Only a read of both registers of a module with firmware becomes settings, and only
        // while it fills the tree: not once a stored tree has taken its place, nor for a
        // configuration that the session has replaced (unless a save waits for its values).
        if (config->isTreeRead (*this))
        {
            const auto answer = moduleNotReady     ? Answer::notReady
                                : outcome.failed() ? Answer::failed
                                : withoutFirmware  ? Answer::noFirmware
                                : ! registersRead  ? Answer::failed
                                                   : Answer::values;
            if (answer == Answer::values && config->readFillsTree (*this))
            {
                config->lastControlRegister = control;
                config->lastFsyncFormatRegister = fsyncFormat;
                config->setControlRegisterValue (control);
                config->setFsyncFormatRegisterValue (fsyncFormat);
            }
            config->treeReadEnded (answer, outcome.failed()           ? outcome.getErrorMessage()
                                           : answer == Answer::failed ? juce::String ("the read was stopped")
                                                                      : juce::String());
        }

        // Listeners hear of every read, also a failed one: the firmware coordinator decides by
        // the version once read, and still offers the QEL-T image to a module whose version could
        // not be read (one that never gets ready may have no firmware). A replaced configuration
        // tells nobody: its module is read again by the one that took its place.
        if (! config->isRetired())
            config->sendRegistersChanged();
    }

    ThreadedTask::threadFinished();
}

//==============================================================================
TDMSessionConfiguration::WriteControlFsyncTask::WriteControlFsyncTask (QELXUInterface::Ptr moduleUnit, int moduleSlot,
                                                                       juce::ValueTree progressTree,
                                                                       std::function<void (juce::Result)> onComplete,
                                                                       juce::uint16 controlValue, juce::uint16 fsyncValue,
                                                                       TDMSessionConfiguration* readBackTarget)
    : ThreadedBackgroundTask (taskTitle, std::move (progressTree), std::move (onComplete)),
      unit (std::move (moduleUnit)),
      slot (moduleSlot),
      control (controlValue),
      fsyncFormat (fsyncValue),
      pauseMilliseconds (pauseOf (writePauseMilliseconds)),
      readBackInto (readBackTarget),
      readsBack (readBackTarget != nullptr)
{
}

TDMSessionConfiguration::WriteControlFsyncTask::~WriteControlFsyncTask()
{
    stopThreadAndWait();
}

void TDMSessionConfiguration::WriteControlFsyncTask::runThreadedTask()
{
    juce::Logger::writeToLog ("Write control register " + hex (control));
    outcome = unit->setModuleRegister (slot, TDMRegisters::control, control);
    setProgress (0.5);
    wait (pauseMilliseconds);

    if (outcome.wasOk())
    {
        juce::Logger::writeToLog ("   Write FSYNC register " + hex (fsyncFormat));
        outcome = unit->setModuleRegister (slot, TDMRegisters::fsyncFormat, fsyncFormat);
        setProgress (1.0);
        wait (pauseMilliseconds);
    }

    // What the module did not take is asked of it again: both registers, since one write failed
    // and the other may not have been made.
    if (outcome.failed() && readsBack)
    {
        readBack = unit->getModuleRegister (slot, TDMRegisters::control, controlRead);
        if (readBack.wasOk())
            readBack = unit->getModuleRegister (slot, TDMRegisters::fsyncFormat, fsyncFormatRead);
        if (readBack.wasOk() && (controlRead == TDMRegisters::noFirmware || fsyncFormatRead == TDMRegisters::noFirmware))
            readBack = juce::Result::fail ("the module answered no value");
    }
}

void TDMSessionConfiguration::WriteControlFsyncTask::threadFinished()
{
    if (outcome.failed() && readsBack)
        if (auto* config = readBackInto.get(); config != nullptr && ! config->isRetired())
            outcome = juce::Result::fail (config->takeRegistersReadBack (outcome.getErrorMessage(), readBack, controlRead, fsyncFormatRead));
    ThreadedBackgroundTask::threadFinished();
}

//==============================================================================
TDMSessionConfiguration::TDMSessionConfiguration (SessionHost& host, int slot, SessionStatus& status)
    : ModuleSessionConfiguration (host, slot, status, createDefaultTree())
{
    startWithUnreadTree();
    tree.addListener (this);
}

TDMSessionConfiguration::~TDMSessionConfiguration()
{
    // Completions of tasks still queued or running find the configuration gone.
    masterReference.clear();
    tree.removeListener (this);
}

juce::ValueTree TDMSessionConfiguration::createDefaultTree()
{
    const auto& ids = Identifiers::get();
    juce::ValueTree control (ids.ControlRegister, { { ids.CLOCK_SINK, true },
                                                    { ids.OutputShiftEnabled, false },
                                                    { ids.InputShiftEnabled, false },
                                                    { ids.OutputShiftBits, 1 },
                                                    { ids.InputShiftBits, 1 },
                                                    { ids.OutputPhaseDelay, false },
                                                    { ids.InputPhaseDelay, false },
                                                    { ids.SCLK_POL, false },
                                                    { ids.BitsPerFrame, 256 },
                                                    { ids.BitsPerWord, 32 },
                                                    { ids.DebugOutput, false },
                                                    { ids.LogicLevelToggle, false } });
    juce::ValueTree fsync (ids.FsyncFormatRegister, { { ids.WIDTH, 32 }, { ids.POSITION, 0 } });

    return juce::ValueTree (ids.TDM, {}, { control, fsync });
}

juce::ValueTree TDMSessionConfiguration::getDefaultTree() const
{
    return createDefaultTree();
}

juce::ValueTree TDMSessionConfiguration::getControlTree() const
{
    return tree.getChildWithName (Identifiers::get().ControlRegister);
}

juce::ValueTree TDMSessionConfiguration::getFsyncTree() const
{
    return tree.getChildWithName (Identifiers::get().FsyncFormatRegister);
}

int TDMSessionConfiguration::getFirmwareVersion() const
{
    return firmwareVersion;
}

juce::String TDMSessionConfiguration::getFirmwareVersionText() const
{
    return firmwareVersion == TDMRegisters::noFirmware ? juce::String() : hex (firmwareVersion);
}

//==============================================================================
int TDMSessionConfiguration::getBitsPerFrame() const
{
    const int frame = getControlTree()[Identifiers::get().BitsPerFrame];
    return frame == 64 || frame == 128 ? frame : 256;
}

int TDMSessionConfiguration::getBitsPerWord() const
{
    return (int) getControlTree()[Identifiers::get().BitsPerWord] == 24 ? 24 : 32;
}

juce::uint16 TDMSessionConfiguration::getControlRegisterValue() const
{
    const auto& ids = Identifiers::get();
    const auto control = getControlTree();
    const auto flag = [&control] (const juce::Identifier& name) { return (bool) control[name] ? 1 : 0; };
    const auto shiftCount = [&control] (const juce::Identifier& name) {
        return juce::jlimit (TDMRegisters::minimumShiftCount, TDMRegisters::maximumShiftCount, (int) control[name]);
    };

    juce::uint16 value = 0;
    value = TDMRegisters::wordLength.with (value, (int) control[ids.BitsPerWord] == 24 ? TDMRegisters::wordLength24
                                                                                       : TDMRegisters::wordLength32);

    const int frame = control[ids.BitsPerFrame];
    value = TDMRegisters::frameLength.with (value, frame == 64    ? TDMRegisters::frameLength64
                                                   : frame == 128 ? TDMRegisters::frameLength128
                                                                  : TDMRegisters::frameLength256);

    // As clock sink the output is advanced, as clock source the input is delayed; the
    // half-bit delay belongs to the other side.
    const bool sink = control[ids.CLOCK_SINK];
    const auto& shiftEnabled = sink ? ids.OutputShiftEnabled : ids.InputShiftEnabled;
    const auto& shiftBits = sink ? ids.OutputShiftBits : ids.InputShiftBits;
    const auto& halfBit = sink ? ids.InputPhaseDelay : ids.OutputPhaseDelay;

    value = TDMRegisters::clockSink.with (value, sink ? 1 : 0);
    if (flag (shiftEnabled) != 0)
    {
        value = TDMRegisters::shiftEnable.with (value, 1);
        value = TDMRegisters::shiftCount.with (value, shiftCount (shiftBits));
    }

    value = TDMRegisters::phaseDelay.with (value, flag (halfBit));
    value = TDMRegisters::sclkPolarity.with (value, flag (ids.SCLK_POL));
    value = TDMRegisters::debugOutput.with (value, flag (ids.DebugOutput));
    value = TDMRegisters::logicLevel.with (value, flag (ids.LogicLevelToggle));
    return value;
}

void TDMSessionConfiguration::setControlRegisterValue (juce::uint16 value)
{
    const auto& ids = Identifiers::get();
    auto control = getControlTree();

    const int frameCode = TDMRegisters::frameLength.get (value);
    const int frame = frameCode == TDMRegisters::frameLength64    ? 64
                      : frameCode == TDMRegisters::frameLength128 ? 128
                                                                  : 256;
    const int word = frame == 256 && TDMRegisters::wordLength.get (value) == TDMRegisters::wordLength24 ? 24 : 32;

    control.setProperty (ids.BitsPerWord, word, nullptr);
    control.setProperty (ids.BitsPerFrame, frame, nullptr);

    const bool sink = TDMRegisters::clockSink.get (value) != 0;
    control.setProperty (ids.CLOCK_SINK, sink, nullptr);

    const int shift = juce::jmax (TDMRegisters::minimumShiftCount, TDMRegisters::shiftCount.get (value));
    const bool shiftEnabled = TDMRegisters::shiftEnable.get (value) != 0;
    const bool halfBit = TDMRegisters::phaseDelay.get (value) != 0;

    control.setProperty (sink ? ids.OutputShiftEnabled : ids.InputShiftEnabled, shiftEnabled, nullptr);
    control.setProperty (sink ? ids.OutputShiftBits : ids.InputShiftBits, shift, nullptr);
    control.setProperty (sink ? ids.InputPhaseDelay : ids.OutputPhaseDelay, halfBit, nullptr);

    control.setProperty (ids.SCLK_POL, TDMRegisters::sclkPolarity.get (value) != 0, nullptr);
    control.setProperty (ids.DebugOutput, TDMRegisters::debugOutput.get (value) != 0, nullptr);
    control.setProperty (ids.LogicLevelToggle, TDMRegisters::logicLevel.get (value) != 0, nullptr);
}

juce::uint16 TDMSessionConfiguration::getFsyncFormatRegisterValue() const
{
    const auto& ids = Identifiers::get();
    const auto fsync = getFsyncTree();
    const int frame = getBitsPerFrame();

    const int storedWidth = fsync[ids.WIDTH];
    const int width = storedWidth >= 1 ? juce::jmin (storedWidth, frame / 2) : 1;
    const int position = juce::jlimit (0, frame - 1, (int) fsync[ids.POSITION]);

    juce::uint16 value = 0;
    value = TDMRegisters::fsyncWidth.with (value, width);
    value = TDMRegisters::fsyncPosition.with (value, position);
    return value;
}

void TDMSessionConfiguration::setFsyncFormatRegisterValue (juce::uint16 value)
{
    const auto& ids = Identifiers::get();
    auto fsync = getFsyncTree();
    const int frame = getBitsPerFrame();

    fsync.setProperty (ids.POSITION, juce::jmin (TDMRegisters::fsyncPosition.get (value), frame - 1), nullptr);

    const int width = TDMRegisters::fsyncWidth.get (value);
    fsync.setProperty (ids.WIDTH, width == 0 ? 1 : juce::jmin (width, frame / 2), nullptr);
}

void TDMSessionConfiguration::valueTreePropertyChanged (juce::ValueTree& changedTree, const juce::Identifier& property)
{
    const auto& ids = Identifiers::get();

    if (property == ids.BitsPerFrame)
    {
        // The FSYNC pulse is at most half a frame wide; 24-bit words exist only in 256-bit frames.
        auto fsync = getFsyncTree();
        const int width = fsync[ids.WIDTH];
        fsync.setProperty (ids.WIDTH, width < 1 ? 1 : juce::jmin (width, getBitsPerFrame() / 2), nullptr);

        if (getBitsPerFrame() != 256)
            changedTree.setProperty (ids.BitsPerWord, 32, nullptr);
    }
    else if (property == ids.BitsPerWord && (int) changedTree[ids.BitsPerWord] == 24)
    {
        changedTree.setProperty (ids.InputShiftEnabled, false, nullptr);
    }
}

//==============================================================================
void TDMSessionConfiguration::readRegisters (bool versionOnly, std::function<void (juce::Result)> onComplete)
{
    juce::Logger::writeToLog ("TDMConfiguration::readRegisters");

    auto unit = getUnit();
    if (unit != nullptr && ! unit->isLimitedDevice())
    {
        // One full read per module: a second one would only read the same registers after it. A
        // stored tree being written takes the read's place.
        if (! versionOnly && (hasTreeRead() || getReadState() == ReadState::applying))
            return;

        auto& queue = getHost().getTaskQueue();
        auto* task = new ReadControlFsyncTask (this, unit, getSlot(), queue.getModuleTree (getSlot()),
                                               std::move (onComplete), versionOnly);
        if (! versionOnly)
            treeReadStarted (*task);
        queue.addTask (task);
        return;
    }

    if (onComplete)
        onComplete (juce::Result::ok());
}

void TDMSessionConfiguration::writeControlFsync (std::function<void (juce::Result)> onComplete)
{
    // Settings meant for a unit no longer shown or connected reach no other unit.
    QELXUInterface::Ptr unit;
    if (const auto refusal = findUnitToWrite (unit); refusal.isNotEmpty())
    {
        if (onComplete)
            onComplete (juce::Result::fail (refusal));
        return;
    }
    if (unit == nullptr)
    {
        if (onComplete)
            onComplete (juce::Result::ok());
        return;
    }

    // A tree of defaults is never written over the module's own settings.
    if (! holdsModuleValues())
    {
        juce::Logger::writeToLog ("QEL-T " + juce::String (getSlot()) + " not written: its settings have not been read from it");
        if (onComplete)
            onComplete (juce::Result::fail ("the settings of the QEL-T module have not been read from it"));
        return;
    }

    queueWrite (unit, std::move (onComplete), true);
}

void TDMSessionConfiguration::queueWrite (QELXUInterface::Ptr unit, std::function<void (juce::Result)> onComplete, bool readBack)
{
    // Composed now, so later edits of the tree do not reach a running write.
    auto& queue = getHost().getTaskQueue();
    queue.addTask (new WriteControlFsyncTask (std::move (unit), getSlot(), queue.getModuleTree (getSlot()),
                                              std::move (onComplete), getControlRegisterValue(), getFsyncFormatRegisterValue(),
                                              readBack ? this : nullptr));
}

juce::String TDMSessionConfiguration::takeRegistersReadBack (const juce::String& writeFailure, const juce::Result& read,
                                                             juce::uint16 control, juce::uint16 fsyncFormat)
{
    // A stored tree applied, or a read of the module ended, meanwhile says what the tree holds.
    if (! holdsModuleValues() || isReadingTree())
        return writeFailure;

    if (read.wasOk())
    {
        juce::Logger::writeToLog ("QEL-T " + juce::String (getSlot()) + " read back: control register " + hex (control)
                                  + ", FSYNC register " + hex (fsyncFormat));
        lastControlRegister = control;
        lastFsyncFormatRegister = fsyncFormat;
        setControlRegisterValue (control);
        setFsyncFormatRegisterValue (fsyncFormat);
        sendRegistersChanged();
    }
    return takeReadBack ("QEL-T", writeFailure, read);
}

void TDMSessionConfiguration::buildTreeFromHardware (QELXUInterface::Ptr unit, juce::ValueTree& modulesTree,
                                                     bool autoFirmwareUpdate)
{
    juce::Logger::writeToLog ("TDMConfiguration::buildTreeFromHardware " + juce::String (autoFirmwareUpdate ? "1" : "0"));

    ModuleSessionConfiguration::buildTreeFromHardware (unit, modulesTree, autoFirmwareUpdate);
    lastControlRegister = 0xFFFF;
    lastFsyncFormatRegister = 0xFFFF;

    // With automatic firmware updates the firmware coordinator reacts to the read instead.
    juce::WeakReference<TDMSessionConfiguration> self (this);
    const auto unitId = unit != nullptr ? unit->getDeviceInstanceId() : juce::String();
    readRegisters (false, [self, autoFirmwareUpdate, unitId] (juce::Result result) {
        if (auto* config = self.get(); config != nullptr && ! config->isRetired() && ! autoFirmwareUpdate
                                       && (result.wasOk() || config->reportsTreeReadFailure()))
        {
            // The read unit's failure, which may have gone meanwhile.
            const SessionStatus::About about (config->getStatus(), unitId);
            config->getStatus().report (config->describeReadFailure ("QEL-T", result.getErrorMessage()));
        }
    });
}

void TDMSessionConfiguration::loadFromTree (const juce::ValueTree& loaded)
{
    const auto& ids = Identifiers::get();

    if (! loaded.isValid() || ! loaded.hasType (ids.TDM))
    {
        getStatus().report ("Invalid file format");
        return;
    }

    // A module without firmware takes no settings: nothing is written to it.
    if (hasNoFirmware())
    {
        getStatus().report (describeNotApplied ("QEL-T", noFirmwareText));
        storedTreeNotApplied (Answer::noFirmware, noFirmwareText);
        return;
    }

    const auto before = tree.createCopy();
    QELXUInterface::Ptr unit;
    if (const auto refusal = findUnitToWrite (unit); refusal.isNotEmpty())
    {
        storedTreeNotApplied (Answer::failed, refusal);
        return;
    }
    if (unit == nullptr || unit->isLimitedDevice())
    {
        copyChildProperties (loaded, true);
        storedTreeApplied();
        return;
    }

    // The stored values reach the module once it is ready. Until the module has acknowledged
    // both writes they are not its settings; when they are not written, the tree goes back to
    // what it showed before, and the module is read again later.
    storedTreeApplying();
    copyChildProperties (loaded, true);
    const int apply = ++storedTreeApplies;
    juce::WeakReference<TDMSessionConfiguration> self (this);

    const auto notApplied = [self, apply, before] (Answer answer, const juce::String& failure) {
        auto* config = self.get();
        if (config == nullptr || config->storedTreeApplies != apply || config->isRetired())
            return;
        config->copyChildProperties (before, false);
        config->getStatus().report (config->describeNotApplied ("QEL-T", failure));
        config->storedTreeNotApplied (answer, failure);
    };

    // A configuration replaced meanwhile writes nothing: its write would land after the read of
    // the configuration that took its place, which writes the stored tree itself.
    readRegisters (true, [self, apply, unit, notApplied] (juce::Result result) {
        auto* config = self.get();
        if (config == nullptr || config->storedTreeApplies != apply || config->isRetired())
            return;
        if (result.failed())
            return notApplied (result.getErrorMessage() == notLoadedText ? Answer::notReady : Answer::failed,
                               result.getErrorMessage());
        if (config->firmwareVersion == TDMRegisters::noFirmware)
            return notApplied (Answer::noFirmware, noFirmwareText);

        config->queueWrite (unit, [self, apply, notApplied] (juce::Result written) {
            auto* c = self.get();
            if (c == nullptr || c->storedTreeApplies != apply || c->isRetired())
                return;
            if (written.failed())
                return notApplied (Answer::failed, written.getErrorMessage());
            c->storedTreeApplied();
        });
    });
}

void TDMSessionConfiguration::copyChildProperties (const juce::ValueTree& source, bool defaultsForMissing)
{
    // A stored tree without one of the two children leaves that child at its defaults.
    const auto& ids = Identifiers::get();
    for (const auto* type : { &ids.ControlRegister, &ids.FsyncFormatRegister })
    {
        auto stored = source.getChildWithName (*type);
        auto own = tree.getChildWithName (*type);
        if (own.isValid() && stored != own && (stored.isValid() || defaultsForMissing))
            own.copyPropertiesFrom (stored.isValid() ? stored : defaultChild (*type), nullptr);
    }
}

void TDMSessionConfiguration::readTreeAgain()
{
    // The tree is all that a read gives: once a stored tree has been written it holds it.
    if (! holdsModuleValues())
        readRegisters (false, nullptr);
}
