#pragma once

#include "ARMModuleDFU.h"
#include "FirmwareImage.h"
#include "QELInterfaceModuleDFU.h"
#include "TModuleDFU.h"

#include <ModuleSessionConfiguration.h>

class Session;
class SessionHost;
class TDMSessionConfiguration;

/** The firmware coordinator: checks the unit's interface and module firmware against the images
    the control panel carries, asks the user about one out-of-date target at a time, starts the
    matching update, and reports every finished firmware operation. Owns the three updaters.
    Message thread only. */
class QELFirmware : public ModuleSessionConfiguration::Listener
{
public:
    /** The host gives the settings, the device list and the task queue; `startHeartbeat` starts
        the heartbeat again after an operation (a module update from a file stops it). */
    QELFirmware (SessionHost& host, Session& session, std::function<void()> startHeartbeat);
    ~QELFirmware() override;

    /** The automatic check: asks at most one question, or waits for a QEL-T module's registers. */
    void checkFirmwareUpdate();

    /** Reports a finished firmware operation, refreshes the session, starts the heartbeat and
        checks again. */
    void firmwareDone (const juce::String& message, juce::Result result);

    QELInterfaceModuleDFU& getInterfaceUpdater() noexcept { return interfaceUpdater; }
    TModuleDFU& getTModuleUpdater() noexcept { return tModuleUpdater; }
    ARMModuleDFU& getARMModuleUpdater() noexcept { return armModuleUpdater; }

    /** Whether a QEL-T version needs the carried image: below 0x0228, or 0xFFFF (no firmware). */
    static bool isTModuleOutOfDate (int version);

private:
    void moduleRegistersChanged (ModuleSessionConfiguration* configuration) override;

    void updateInterfaceModuleFirmware (QELXUInterface::Ptr unit);
    void updateARMModuleFirmware (int slot, const FirmwareImage& image);
    void updateTModuleFirmware (int slot);
    void ask (const juce::String& message, std::function<void()> onUpdate);
    DFUBase::Completion reportAs (const juce::String& message);

    QELInterfaceModuleDFU interfaceUpdater;
    TModuleDFU tModuleUpdater;
    ARMModuleDFU armModuleUpdater;
    SessionHost& host;
    Session& session;
    std::function<void()> startHeartbeat;
    juce::Array<juce::WeakReference<TDMSessionConfiguration>> watchedConfigurations;

    JUCE_DECLARE_WEAK_REFERENCEABLE (QELFirmware)
    JUCE_DECLARE_NON_COPYABLE (QELFirmware)
};
