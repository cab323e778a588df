#include "QELFirmware.h"

#include <BluetoothSessionConfiguration.h>
#include <ComboSessionConfiguration.h>
#include <Identifiers.h>
#include <QELXUInterfaces.h>
#include <Session.h>
#include <SessionHost.h>
#include <SettingsStore.h>
#include <TDMSessionConfiguration.h>
#include <TaskQueue.h>

namespace
{
constexpr int warningIcon = 2;
constexpr int informationIcon = 3;

juce::String outOfDateQuestion (const juce::String& target, const FirmwareImage& image)
{
    return "The firmware for " + target + " is out of date. Update to version " + image.getVersionText() + "?";
}
} // namespace

QELFirmware::QELFirmware (SessionHost& h, Session& s, std::function<void()> heartbeatStarter)
    : interfaceUpdater (h.getTaskQueue(), h.getInterfaces()),
      tModuleUpdater (h.getTaskQueue()),
      armModuleUpdater (h.getTaskQueue()),
      host (h),
      session (s),
      startHeartbeat (std::move (heartbeatStarter))
{
}

QELFirmware::~QELFirmware()
{
    for (auto& configuration : watchedConfigurations)
        if (auto* c = configuration.get())
            c->removeListener (this);
}

bool QELFirmware::isTModuleOutOfDate (int version)
{
    const auto v = (juce::uint16) version;
    const auto current = FirmwareImage::tdmModule().version;
    // Current from the carried version up to 0xFFFE; 0xFFFF is a module without firmware.
    return (juce::uint16) (v - current) > (juce::uint16) (0xFFFE - current);
}

void QELFirmware::checkFirmwareUpdate()
{
    if (! (bool) host.getSettingsStore().getTree().getProperty (Identifiers::get().AutoFirmwareUpdate, false))
        return;

    auto unit = host.getInterfaces().getSelected();
    if (unit == nullptr)
        return;

    const auto interfaceImage = FirmwareImage::interfaceModule();
    if (unit->getFirmwareRevision() < (juce::uint32) interfaceImage.version)
    {
        juce::WeakReference<QELFirmware> self (this);
        ask (outOfDateQuestion ("this QEL", interfaceImage), [self, unit] {
            if (self != nullptr)
                self->updateInterfaceModuleFirmware (unit);
        });
        return;
    }

    for (int slot = 0; slot < 2; ++slot)
    {
        juce::WeakReference<QELFirmware> self (this);

        if (auto combo = session.getComboSessionConfiguration (slot);
            combo != nullptr && combo->isFirmwareOutOfDate (FirmwareImage::comboModule().version))
        {
            ask (outOfDateQuestion ("your QEL-C module", FirmwareImage::comboModule()), [self, slot] {
                if (self != nullptr)
                    self->updateARMModuleFirmware (slot, FirmwareImage::comboModule());
            });
            return;
        }

        if (auto bluetooth = session.getBluetoothSessionConfiguration (slot);
            bluetooth != nullptr && bluetooth->isFirmwareOutOfDate (FirmwareImage::bluetoothModule().version))
        {
            ask (outOfDateQuestion ("your QEL-B module", FirmwareImage::bluetoothModule()), [self, slot] {
                if (self != nullptr)
                    self->updateARMModuleFirmware (slot, FirmwareImage::bluetoothModule());
            });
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

void QELFirmware::moduleRegistersChanged (ModuleSessionConfiguration* configuration)
{
    juce::Logger::writeToLog ("QELFirmware::moduleRegistersChanged()");
    configuration->removeListener (this);

    auto* tdm = dynamic_cast<TDMSessionConfiguration*> (configuration);
    if (tdm == nullptr)
        return;
    watchedConfigurations.removeAllInstancesOf (tdm);

    if (! isTModuleOutOfDate (tdm->getFirmwareVersion()))
        return;

    const int slot = tdm->getSlot();
    juce::WeakReference<QELFirmware> self (this);
    ask (outOfDateQuestion ("your QEL-T module", FirmwareImage::tdmModule()), [self, slot] {
        if (self != nullptr)
            self->updateTModuleFirmware (slot);
    });
}

void QELFirmware::firmwareDone (const juce::String& message, juce::Result result)
{
    juce::Logger::writeToLog ("QELFirmware::firmwareDone " + message + " result:'" + result.getErrorMessage() + "'");

    if (result.failed())
        host.getTaskQueue().showMessage (result.getErrorMessage(), warningIcon, nullptr);
    else
        host.getTaskQueue().showMessage (message, informationIcon, nullptr);

    session.refresh();
    if (startHeartbeat)
        startHeartbeat();
    checkFirmwareUpdate();
}

void QELFirmware::updateInterfaceModuleFirmware (QELXUInterface::Ptr unit)
{
    interfaceUpdater.updateFromImage (std::move (unit), -1, FirmwareImage::interfaceModule(),
                                      reportAs ("Firmware update complete."));
}

void QELFirmware::updateARMModuleFirmware (int slot, const FirmwareImage& image)
{
    auto unit = host.getInterfaces().getSelected();
    if (unit == nullptr)
        return;
    armModuleUpdater.updateFromImage (std::move (unit), slot, image, reportAs ("Module firmware update complete."));
}

void QELFirmware::updateTModuleFirmware (int slot)
{
    tModuleUpdater.updateFromImage (host.getInterfaces().getSelected(), slot, FirmwareImage::tdmModule(),
                                    reportAs ("TDM firmware update complete."));
}

void QELFirmware::ask (const juce::String& message, std::function<void()> onUpdate)
{
    host.getTaskQueue().askQuestion (message, "Update", "Don't update", [onUpdate] (int answer) {
        if (answer == 1)
            onUpdate();
    });
}

DFUBase::Completion QELFirmware::reportAs (const juce::String& message)
{
    juce::WeakReference<QELFirmware> self (this);
    return [self, message] (juce::Result result) {
        if (self != nullptr)
            self->firmwareDone (message, result);
    };
}
