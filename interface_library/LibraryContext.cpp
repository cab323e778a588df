/*
 * Builds the library's state from one scan of the units. It picks the unit, makes one parameter
 * object per module slot, and tears everything down in a fixed order so that module write-backs
 * finish before the change broadcast goes out.
 */
#include "LibraryContext.h"

#include "ZelkQELInterface.h"

LibraryContext* libraryContext = nullptr;

namespace
{
// Hot-plug watching is off, so the unit list stays as scanned for the whole life of the context.
QELXUInterfaces::Options libraryBuild (const DriverApi::SearchPath& searchPath)
{
    QELXUInterfaces::Options options;
    options.searchPath = searchPath;
    options.watchHotPlug = false;
    return options;
}
}

LibraryContext::LibraryContext (const DriverApi::SearchPath& searchPath, const juce::String& earlierUnitInstanceId)
    : deviceList (std::make_unique<QELXUInterfaces> (libraryBuild (searchPath))),
      notifier (std::make_unique<ControlChangeNotifier>())
{
    {
        // The driver lock is held while the selection and the list are read, so both come from the
        // same state.
        const juce::ScopedLock lock (deviceList->getDriverLock());
        selectedUnit = deviceList->getSelected();

        // The unit of the context before stays the one asked, wherever it is listed now; when it is
        // gone, the first takes its place, and the last error text says so to a caller that must
        // not take one unit for another.
        if (earlierUnitInstanceId.isNotEmpty())
        {
            QELXUInterface::Ptr earlier;
            // The search stops at the first unit whose instance id matches.
            for (int i = 0; i < deviceList->getNumInterfaces() && earlier == nullptr; ++i)
                if (auto unit = deviceList->getInterface (i); unit != nullptr && unit->getDeviceInstanceId() == earlierUnitInstanceId)
                    earlier = unit;

            if (earlier != nullptr)
                selectedUnit = earlier;
            else
                lastError = QEL_UNIT_CHANGED_TEXT;
        }
    }

    // The device object is made even without a unit, and then it answers with the no-device error.
    deviceAPI = std::make_unique<DeviceAPI> (selectedUnit, &lastError, notifier.get());

    // Without a unit no module objects exist, so getModuleAPI returns null for every slot.
    if (selectedUnit != nullptr)
    {
        const auto codes = selectedUnit->getModuleTypes();

        for (int slot = 0; slot < codes.size(); ++slot)
            moduleAPIs.push_back (ModuleAPI::create (codes[slot], selectedUnit, &lastError, slot, &notifier->changed));
    }
}

LibraryContext::~LibraryContext()
{
    // The module objects are popped last slot first, and the TModuleAPI destructor writes back its
    // settings there. The notifier is reset only afterwards, so its broadcast follows those
    // writes.
    deviceAPI->releaseUnit();

    while (! moduleAPIs.empty())
        moduleAPIs.pop_back();

    notifier.reset();
    lastError.clear();
    selectedUnit = nullptr;
    deviceList.reset();
}

juce::String LibraryContext::writeBack()
{
    juce::String failure;
    // Every module writes back even after another one failed. Going from the last slot down, only
    // the first non-empty failure text is kept.
    for (auto i = moduleAPIs.size(); i-- > 0;)
        if (auto text = moduleAPIs[i]->writeBack(); failure.isEmpty())
            failure = text;
    return failure;
}

juce::uint32 LibraryContext::getASIOInstanceIndex() const
{
    return selectedUnit != nullptr ? (juce::uint32) selectedUnit->getDeviceIndex() : 0;
}

ModuleAPI* LibraryContext::getModuleAPI (int slot) const noexcept
{
    // Negative or too-large slots give null instead of indexing out of range.
    return slot >= 0 && slot < (int) moduleAPIs.size() ? moduleAPIs[(size_t) slot].get() : nullptr;
}

int LibraryContext::hasMicControls (int channel) const
{
    if (selectedUnit == nullptr)
        return QEL_ERROR_NO_DEVICE;

    const auto owner = selectedUnit->getModuleForInputChannel (channel);
    // A channel that no module owns counts as having no microphone controls.
    return owner.module != nullptr && owner.module->getInputChannelType (owner.index) == micInputChannel ? 1 : 0;
}

int LibraryContext::hasOutputGainControl (int channel) const
{
    if (selectedUnit == nullptr)
        return QEL_ERROR_NO_DEVICE;

    const auto owner = selectedUnit->getModuleForOutputChannel (channel);

    if (owner.module == nullptr)
        return 0;

    const auto type = owner.module->getOutputChannelType (owner.index);
    return type == amplifierOutputChannel || type == lineOutputChannel || type == headphoneOutputChannel ? 1 : 0;
}

int LibraryContext::getModuleCode (int slot) const
{
    if (selectedUnit == nullptr)
        return -1;

    const auto& modules = selectedUnit->getModules();
    // This reads the module list itself, not the parameter objects, and returns -1 for a slot
    // outside that list.
    return slot >= 0 && slot < modules.size() ? (int) modules[slot]->getModuleType() : -1;
}
