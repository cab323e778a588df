#include "ModulePanelFactory.h"

#include "TDMComponent.h"

ModulePanel createModulePanel (ModuleSessionConfiguration::Ptr configuration, Controller& controller)
{
    if (auto* tdm = dynamic_cast<TDMSessionConfiguration*> (configuration.get()))
        return { "TDM", std::make_unique<TDMComponent> (tdm, &controller) };
    return {};
}
