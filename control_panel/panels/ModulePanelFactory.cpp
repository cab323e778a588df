/*
 * Builds a module's tab by trying each configuration type in turn. The first cast that succeeds
 * makes the panel, and only the TDM and combo panels also pass their unread notice.
 */
#include "ModulePanelFactory.h"

#include "BluetoothModuleComponent.h"
#include "ComboModuleComponent.h"
#include "TDMComponent.h"

ModulePanel createModulePanel (ModuleSessionConfiguration::Ptr configuration, Controller& controller)
{
    if (auto* tdm = dynamic_cast<TDMSessionConfiguration*> (configuration.get()))
    {
        auto panel = std::make_unique<TDMComponent> (tdm, &controller);
        // The size and the notice are taken before the panel moves into the result, after which
        // `panel` is empty.
        const auto minimum = panel->getMinimumSize();
        auto* notice = &panel->getUnreadNotice();
        return { "TDM", std::move (panel), minimum, notice };
    }

    if (auto* combo = dynamic_cast<ComboSessionConfiguration*> (configuration.get()))
    {
        auto panel = std::make_unique<ComboModuleComponent> (combo, &controller);
        auto* notice = &panel->getUnreadNotice();
        return { "QEL-C", std::move (panel), { ComboModuleComponent::minimumWidth, ComboModuleComponent::minimumHeight }, notice };
    }

    if (auto* bluetooth = dynamic_cast<BluetoothSessionConfiguration*> (configuration.get()))
        return { "Bluetooth", std::make_unique<BluetoothModuleComponent> (bluetooth, &controller), { BluetoothModuleComponent::minimumWidth, BluetoothModuleComponent::minimumHeight } };

    // An unknown type or a null configuration leaves the component null, which rebuildTabs skips.
    return {};
}
