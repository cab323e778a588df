#pragma once

#include "ARMModuleDFU.h"
#include "FirmwareImage.h"
#include "FirmwareRetry.h"
#include "QELInterfaceModuleDFU.h"
#include "TModuleDFU.h"

#include <ModuleSessionConfiguration.h>
#include <Task.h>

#include <vector>

class Session;
class BluetoothSessionConfiguration;
class ComboSessionConfiguration;
class SessionHost;
class TDMSessionConfiguration;

/** The firmware coordinator: checks the unit's interface and module firmware against the images
    the control panel carries, asks the user about one out-of-date target at a time, starts the
    matching update, and reports every finished firmware operation. Owns the three updaters.
    An update it has offered is remembered (unit, target, image version) from the question until
    the answer "Don't update" or the end of the update, and a check meanwhile offers it again
    neither as a question nor as an update. It is carried out only on the unit and the module
    it was asked about, while they are still there. Message thread only. */
class QELFirmware : public ModuleSessionConfiguration::Listener
{
public:
    /** The host gives the settings, the device list and the task queue; `startHeartbeat` starts
        the heartbeat again after an operation (a module update from a file stops it). */
    QELFirmware (SessionHost& host, Session& session, std::function<void()> startHeartbeat);
    ~QELFirmware() override;

    /** The automatic check: asks at most one question, or waits for a module's registers (a QEL-T
        module's, or a QEL-C module's whose version read failed). A question says whether the
        module's version was read and is out of date, or could not be read. */
    void checkFirmwareUpdate();

    /** Reports a finished firmware operation (a success with what its target now runs, when the
        task read it), refreshes the session, starts the heartbeat and checks again. */
    void firmwareDone (const juce::String& message, juce::Result result);

    /** Reports a firmware file refused before any request reached the unit, and starts the
        heartbeat again. The session, its file and its changed mark stay as they were: nothing is
        rebuilt and nothing asked. */
    void firmwareRefused (juce::Result refusal);

    QELInterfaceModuleDFU& getInterfaceUpdater() noexcept { return interfaceUpdater; }
    TModuleDFU& getTModuleUpdater() noexcept { return tModuleUpdater; }
    ARMModuleDFU& getARMModuleUpdater() noexcept { return armModuleUpdater; }

    /** Whether a QEL-T version needs the carried image: below 0x0228, or 0xFFFF (no firmware). */
    static bool isTModuleOutOfDate (int version);

    /** The notice of a start that does not find the unit (its device instance id) whose interface
        firmware update was cut off by the program's end: what happened and how to bring the unit
        back. */
    static juce::String interruptedUpdateNotice (const juce::String& unitId);

private:
    void moduleRegistersChanged (ModuleSessionConfiguration* configuration) override;
    /** A module asked about as without firmware that answers with firmware after all (it was
        still starting) has its question withdrawn, and is checked again as it is. */
    void moduleTreeStateChanged (ModuleSessionConfiguration* configuration) override;
    /** Reads a QEL-C's or QEL-B's version again at once when its read failed, the first time
        the check finds so; true while that read is on its way. */
    bool readVersionAgainOnce (ModuleSessionConfiguration& configuration);
    /** Whether the check waits for this configuration's read. */
    bool isWatched (const ModuleSessionConfiguration* configuration) const;

    /** Offers the update of a QEL-C, QEL-B or QEL-T module when the version it reported needs
        the carried image, or when its version could not be read (then the question says so).
        True when the module has such a question, asked now or waiting; false for a current
        module, and for one whose version still could not be read after its own update. */
    bool askAboutVersion (ModuleSessionConfiguration& configuration);

    void updateInterfaceModuleFirmware (QELXUInterface::Ptr unit, const juce::String& offer, const UpdateTarget& target);
    void updateARMModuleFirmware (int slot, const FirmwareImage& image, const juce::String& offer, const UpdateTarget& target);
    void updateTModuleFirmware (int slot, const juce::String& offer, const UpdateTarget& target);

    /** Offers one update: the question, unless the same update waits or runs already. The
        answer "Update" starts it only while its target is still there. Returns the question
        asked, if any. */
    Task::Ptr offer (const juce::String& offer, const juce::String& message, const UpdateTarget& target,
                     std::function<void()> onUpdate);
    /** Lets go of the question about a module without firmware once it was answered (or
        withdrawn): its dialog, and the unit its answer would have updated, go with it. */
    void forgetNoFirmwareQuestion (const juce::String& offer);
    /** When the unit or the module of an answered offer has gone: says so, ends the offer and
        checks the unit now connected; true then, and nothing is written. */
    bool dropIfTargetGone (const juce::String& offer, const UpdateTarget& target);
    /** The name of an offered update: the unit's instance id, the target (-1 the interface
        module, else the slot) and the image's version. */
    static juce::String offerOf (const QELXUInterface* unit, int target, const FirmwareImage& image);
    /** The completions of an offered update: its end reports and checks again; an update that
        found the target up to date already writes nothing and reports nothing. */
    DFUBase::Completion reportAs (const juce::String& message, const juce::String& offer);
    std::function<void()> upToDateFor (const juce::String& offer);
    void refreshAndCheck();

    /** Keeps in the settings, written at once, the unit whose interface firmware update is in
        progress (its device instance id), or that none is (an empty id). */
    void recordInterfaceUpdate (const juce::String& unitId);
    /** At the start: when an interface update was cut off by the program's end (the record is
        still there), says so unless its unit is connected, in which case the record goes. */
    void tellOfAnInterruptedInterfaceUpdate();

    QELInterfaceModuleDFU interfaceUpdater;
    TModuleDFU tModuleUpdater;
    ARMModuleDFU armModuleUpdater;
    SessionHost& host;
    Session& session;
    std::function<void()> startHeartbeat;
    juce::Array<juce::WeakReference<TDMSessionConfiguration>> watchedConfigurations;
    juce::Array<juce::WeakReference<ComboSessionConfiguration>> watchedCombos;
    juce::Array<juce::WeakReference<BluetoothSessionConfiguration>> watchedBluetooths;
    // QEL-T configurations whose failed version read is being read once more.
    juce::Array<juce::WeakReference<TDMSessionConfiguration>> versionReadAgain;
    // QEL-C and QEL-B configurations whose failed version read is being read once more (only
    // compared, never used: a watched one is listened to until its read has ended).
    juce::Array<const ModuleSessionConfiguration*> modulesReadAgain;
    juce::StringArray offeredUpdates;
    // The questions about modules that answered they have no firmware, open or queued.
    struct NoFirmwareQuestion
    {
        ModuleSessionConfiguration::Ptr configuration;
        Task::Ptr question;
        juce::String offer;
    };
    std::vector<NoFirmwareQuestion> noFirmwareQuestions;
    // Offers whose update ended without a failure, until the target's version has been read.
    juce::StringArray updatedTargets;
    FirmwareRetry retryWhenBack;
    // What the target of the update now ending runs, while its completion reports it.
    juce::String runsNow;
    // From the making of an interface download or revert task until its end.
    bool interfaceUpdateRunning = false;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QELFirmware)
    JUCE_DECLARE_NON_COPYABLE (QELFirmware)
};
