#include "BluetoothSessionConfiguration.h"

#include "Identifiers.h"

namespace
{
constexpr int versionRegister = 0;
}

BluetoothSessionConfiguration::BluetoothSessionConfiguration (SessionHost& host, int slot, SessionStatus& status)
    : ModuleSessionConfiguration (host, slot, status, createDefaultTree())
{
    readFirmwareVersion();
}

bool BluetoothSessionConfiguration::readFirmwareVersion()
{
    // A failed read is logged by the device layer and leaves the version as it was (0 before
    // one was read).
    if (auto unit = getSelectedUnit())
    {
        juce::uint16 version = 0;
        if (unit->getModuleRegister (getSlot(), versionRegister, version).wasOk())
        {
            firmwareVersion = version;
            firmwareVersionRead = true;
        }
    }
    return firmwareVersionRead;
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

juce::String BluetoothSessionConfiguration::getFirmwareVersionText() const
{
    return juce::String::toHexString ((int) firmwareVersion);
}

void BluetoothSessionConfiguration::buildTreeFromHardware (QELXUInterface::Ptr unit, juce::ValueTree& modulesTree,
                                                           bool autoFirmwareUpdate)
{
    // The version read at construction stands: the session makes a new configuration per read.
    ModuleSessionConfiguration::buildTreeFromHardware (unit, modulesTree, autoFirmwareUpdate);
    resetToDefaults();
}

void BluetoothSessionConfiguration::loadFromTree (const juce::ValueTree&)
{
    // The radio list is fixed; a stored "BluetoothModule" subtree is neither checked nor applied.
}
