/*
 * Table test of DeviceVerb's clock-source option: each row resets the fake unit, runs the verb,
 * then compares the printed lines and the logged setDeviceIntParameter calls.
 */
#include "CommandCase.h"
#include "DeviceVerb.h"

TEST (DeviceCommand, ClockSourceNamesAndChecks)
{
    // --clock, --clock-source and --audio-clock are one option and the command word is not
    // checked. Values are case-sensitive. The same spelling repeated in another letter case is
    // rejected, while two different spellings let the last one win. A failing set is still logged
    // once.
    const std::vector<CommandCase> cases {
        { {}, { "device", "--clock" }, { "QEL is set to internal clock" }, {} },
        { [] (FakeInterface& f) { f.clockSource = 3; }, { "qel", "--clock-source" }, { "QEL is set to center module clock" }, {} },
        { [] (FakeInterface& f) { f.clockSource = 0; }, { "unit", "--audio-clock" }, { "QEL is set to unknown clock" }, {} },
        { {}, { "device", "--clock=usb" }, { "Set QEL clock to USB" }, { "setDeviceIntParameter 2" } },
        { {}, { "device", "--clock=USB" }, { "Invalid clock type" }, {} },
        { {}, { "device", "--clock=Internal" }, { "Invalid clock type" }, {} },
        { modules (QEL_MODULE_A, QEL_MODULE_T), { "device", "--clock=tdm" }, { "Set QEL clock to TDM" }, { "setDeviceIntParameter 4" } },
        { modules (QEL_MODULE_T, QEL_MODULE_A), { "device", "--clock=tdm" }, { "Set QEL clock to outer module" }, { "setDeviceIntParameter 4" } },
        { {}, { "device", "--clock-source=usb", "--audio-clock=internal" }, { "Set QEL clock to internal" }, { "setDeviceIntParameter 1" } },
        { {}, { "device", "--clock=usb", "--CLOCK=internal" }, { "Duplicate option found: '--clock=usb'" }, {} },
        { [] (FakeInterface& f) { f.failingSetCode = QEL_ERROR_INVALID_PARAMETER; }, { "device", "--clock=usb" }, { "Invalid parameter" }, { "setDeviceIntParameter 2" } },
    };

    runCommandCases<DeviceVerb> (cases);
}
