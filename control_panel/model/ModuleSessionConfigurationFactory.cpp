#include "ModuleSessionConfigurationFactory.h"

#include "BluetoothSessionConfiguration.h"
#include "HeadphoneSessionConfiguration.h"

ModuleSessionConfiguration::Ptr ModuleSessionConfigurationFactory::create (int moduleTypeCode, SessionHost& host,
                                                                           int slot, SessionStatus& status)
{
    switch (moduleTypeCode)
    {
        case qelHModuleType: return new HeadphoneSessionConfiguration (host, slot, status);
        case qelBModuleType: return new BluetoothSessionConfiguration (host, slot, status);
        default: return nullptr;
    }
}
