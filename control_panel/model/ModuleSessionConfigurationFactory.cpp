#include "ModuleSessionConfigurationFactory.h"

#include "BluetoothSessionConfiguration.h"
#include "HeadphoneSessionConfiguration.h"

ModuleSessionConfiguration::Ptr ModuleSessionConfigurationFactory::create (int moduleTypeCode, SessionHost& host,
                                                                           int slot, SessionStatus& status)
{
    switch (moduleTypeCode)
    {
        case qelHModuleCode: return new HeadphoneSessionConfiguration (host, slot, status);
        case qelBModuleCode: return new BluetoothSessionConfiguration (host, slot, status);
        default: return nullptr;
    }
}
