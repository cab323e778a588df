#pragma once

#include "ModuleSessionConfiguration.h"

/** Picks the module configuration for a slot from the module type code that the unit reports
    ("actual module types"): QEL-T (6, 11) TDM, QEL-C (7) combo, QEL-H (9) headphone, QEL-B (10)
    Bluetooth; null for any other code. Message thread. */
class ModuleSessionConfigurationFactory
{
public:
    static ModuleSessionConfiguration::Ptr create (int moduleTypeCode, SessionHost& host, int slot, SessionStatus& status);

private:
    ModuleSessionConfigurationFactory() = delete;
};
