#include "ModulePanelFactory.h"

ModulePanel createModulePanel (ModuleSessionConfiguration::Ptr configuration, Controller& controller)
{
    juce::ignoreUnused (configuration, controller);
    return {};
}
