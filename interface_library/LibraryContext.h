#pragma once

#include "ControlChangeNotifier.h"
#include "DeviceAPI.h"
#include "ModuleAPI.h"
#include "QELXUInterfaces.h"

#include <memory>
#include <vector>

/** All state of the interface library from QEL_initialize to QEL_shutdown: one scan of the units (no hot-plug
    watching), the selected unit, the last error text, the change notifier and the parameter objects. Used on the
    caller's thread only; its members are released in the order noted at them. */
class LibraryContext
{
public:
    /** Where the driver's library is looked for; the standard search unless a test names one. With the
        device instance id of the unit an earlier context had, that unit is selected again when it is
        listed; else (and without one) the scan's first unit is, and the last error text begins with
        QEL_UNIT_CHANGED_TEXT when that earlier unit is gone. */
    explicit LibraryContext (const DriverApi::SearchPath& searchPath = DriverApi::SearchPath::standard(),
                             const juce::String& earlierUnitInstanceId = {});
    ~LibraryContext();

    /** The ASIO instance of the selected unit (the driver's index of it); instance 0 without a unit. */
    juce::uint32 getASIOInstanceIndex() const;

    /** The first step of the release: the module objects write back what they keep (the last slot
        first); the failure text of the first that failed, empty when all was written. */
    juce::String writeBack();

    QELXUInterface* getUnit() const noexcept { return selectedUnit.get(); }
    juce::String& getLastError() noexcept { return lastError; }
    ControlChangeNotifier& getNotifier() noexcept { return *notifier; }
    DeviceAPI& getDeviceAPI() noexcept { return *deviceAPI; }
    QELXUInterfaces& getDeviceList() noexcept { return *deviceList; }

    /** The module parameter object of a slot, or null for a slot without one. */
    ModuleAPI* getModuleAPI (int slot) const noexcept;

    /** 1 when the global input channel is a microphone input, 0 when not (or no such channel),
        -6 without a unit. */
    int hasMicControls (int channel) const;

    /** 1 when the global output channel has an AMP gain (amplifier, line and headphone outputs),
        0 when not, -6 without a unit. */
    int hasOutputGainControl (int channel) const;

    /** The reported type code of the module in a slot, or -1 without a unit or such a slot. */
    int getModuleCode (int slot) const;

private:
    // Destroyed in reverse order, which is the release order: device parameters, module objects (last slot first;
    // the TDM object writes back), the notifier (broadcast), the error text, the unit, the device list.
    std::unique_ptr<QELXUInterfaces> deviceList;
    QELXUInterface::Ptr selectedUnit;
    juce::String lastError;
    std::unique_ptr<ControlChangeNotifier> notifier;
    std::vector<std::unique_ptr<ModuleAPI>> moduleAPIs;
    std::unique_ptr<DeviceAPI> deviceAPI;

    JUCE_DECLARE_NON_COPYABLE (LibraryContext)
};

/** The current context: null before QEL_initialize, after QEL_shutdown and after unloading. */
extern LibraryContext* libraryContext;
