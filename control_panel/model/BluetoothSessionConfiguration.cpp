#include "BluetoothSessionConfiguration.h"

#include "Identifiers.h"
#include "SessionHost.h"
#include "SessionStatus.h"
#include "TaskQueue.h"

namespace
{
constexpr int versionRegister = 0;
constexpr juce::uint16 noFirmwareVersion = 0xFFFF;
constexpr int versionReadPauseMilliseconds = 500;
} // namespace

//==============================================================================
BluetoothSessionConfiguration::ReadVersionTask::ReadVersionTask (BluetoothSessionConfiguration* config, juce::ValueTree progressTree,
                                                                 QELXUInterface::Ptr moduleUnit, int moduleSlot)
    : ThreadedBackgroundTask ("QEL-B module", std::move (progressTree), nullptr),
      configuration (config),
      unit (std::move (moduleUnit)),
      slot (moduleSlot)
{
}

BluetoothSessionConfiguration::ReadVersionTask::~ReadVersionTask()
{
    // The work uses the unit and the version: it must have ended before they go.
    stopThreadAndWait();
}

void BluetoothSessionConfiguration::ReadVersionTask::runThreadedTask()
{
    // As the QEL-C's read does, it lets the rebuild that queued it make its own requests first:
    // a request that answers late holds the driver lock, which they wait for.
    wait (versionReadPauseMilliseconds);
    if (! threadShouldExit())
        outcome = unit->getModuleRegister (slot, versionRegister, version);
}

void BluetoothSessionConfiguration::ReadVersionTask::threadFinished()
{
    // A failed read is logged by the device layer, and leaves a version read before as it was.
    if (auto* config = configuration.get(); config != nullptr && config->isTreeRead (*this))
    {
        const SessionStatus::About about (config->getStatus(), unit != nullptr ? unit->getDeviceInstanceId() : juce::String());
        const bool answered = outcome.wasOk() && ! threadShouldExit();
        if (answered && config->readFillsTree (*this))
        {
            config->firmwareVersion = version;
            config->firmwareVersionRead = true;
        }

        if (! answered)
            config->treeReadEnded (Answer::failed, outcome.failed() ? outcome.getErrorMessage() : juce::String ("the read was stopped"));
        else
            config->treeReadEnded (version == noFirmwareVersion ? Answer::noFirmware : Answer::values);

        if (! config->isRetired())
            config->sendRegistersChanged();
    }

    ThreadedTask::threadFinished();
}

//==============================================================================
BluetoothSessionConfiguration::BluetoothSessionConfiguration (SessionHost& host, int slot, SessionStatus& status)
    : ModuleSessionConfiguration (host, slot, status, createDefaultTree())
{
    // Its read is that of the version, which a failure or an answer of no firmware leaves unread.
    startWithUnreadTree();
}

BluetoothSessionConfiguration::~BluetoothSessionConfiguration()
{
    // A read still queued or running finds the configuration gone.
    masterReference.clear();
}

void BluetoothSessionConfiguration::readFirmwareVersion()
{
    auto unit = getUnit();
    if (unit == nullptr || unit->isLimitedDevice() || hasTreeRead() || isRetired())
        return;

    auto& queue = getHost().getTaskQueue();
    auto* task = new ReadVersionTask (this, queue.getModuleTree (getSlot()), unit, getSlot());
    treeReadStarted (*task);
    queue.addTask (task);
}

juce::ValueTree BluetoothSessionConfiguration::createDefaultTree()
{
    const auto& ids = Identifiers::get();
    auto radio = [&ids] (const char* name, const char* address) {
        return juce::ValueTree (ids.BluetoothRadio, { { ids.Name, juce::String (name) },
                                                      { ids.BluetoothAddress, juce::String (address) } });
    };

    return juce::ValueTree (ids.BluetoothModule, {},
                            { juce::ValueTree (ids.BluetoothRadios, {},
                                               { radio ("BT-1", "11-22-33-44-55-66"),
                                                 radio ("BT-2", "aa-bb-cc-dd-ee-ff") }) });
}

juce::ValueTree BluetoothSessionConfiguration::getDefaultTree() const
{
    return createDefaultTree();
}

bool BluetoothSessionConfiguration::canUpdateFirmware() const
{
    return true;
}

bool BluetoothSessionConfiguration::isFirmwareOutOfDate (int requiredVersion) const
{
    return isRegisterVersionOutOfDate (firmwareVersion, requiredVersion);
}

int BluetoothSessionConfiguration::getFirmwareVersion() const
{
    return firmwareVersion;
}

bool BluetoothSessionConfiguration::hasFirmwareVersion() const
{
    return firmwareVersionRead && (firmwareVersion != noFirmwareVersion || hasNoFirmware());
}

juce::String BluetoothSessionConfiguration::getFirmwareVersionText() const
{
    // A version that was not read is no number.
    return hasFirmwareVersion() ? juce::String::toHexString ((int) firmwareVersion) : juce::String();
}

void BluetoothSessionConfiguration::buildTreeFromHardware (QELXUInterface::Ptr unit, juce::ValueTree& modulesTree,
                                                           bool autoFirmwareUpdate)
{
    ModuleSessionConfiguration::buildTreeFromHardware (unit, modulesTree, autoFirmwareUpdate);
    resetToDefaults();
    readFirmwareVersion();
}

void BluetoothSessionConfiguration::loadFromTree (const juce::ValueTree&)
{
    // The radio list is fixed; a stored "BluetoothModule" subtree is neither checked nor applied.
}
