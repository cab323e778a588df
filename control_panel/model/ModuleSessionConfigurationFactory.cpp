/*
 * Maps the module type code a unit reports for a slot to a new configuration of the matching kind,
 * each given the same host, slot and status; an unknown code yields null.
 */
#include "ModuleSessionConfigurationFactory.h"

#include "BluetoothSessionConfiguration.h"
#include "ComboSessionConfiguration.h"
#include "HeadphoneSessionConfiguration.h"
#include "TDMSessionConfiguration.h"

ModuleSessionConfiguration::Ptr ModuleSessionConfigurationFactory::create (int moduleTypeCode, SessionHost& host,
                                                                           int slot, SessionStatus& status)
{
    switch (moduleTypeCode)
    {
        case qelTv2ModuleCode:
        // Both codes fall through to the same TDM configuration.
        case qelTv3ModuleCode: return new TDMSessionConfiguration (host, slot, status);
        case qelCModuleCode: return new ComboSessionConfiguration (host, slot, status);
        case qelHModuleCode: return new HeadphoneSessionConfiguration (host, slot, status);
        case qelBModuleCode: return new BluetoothSessionConfiguration (host, slot, status);
        // A null result leaves the slot without a configuration; the session skips null entries.
        default: return nullptr;
    }
}
