/* The floor for the command-line benchmark: the same driver calls that zelkqel makes for
   "mic --slot=1 --input=1 --gain=10" (mode "mic"), "device" (mode "device") or "help" (mode
   "help"), made directly on the simulated driver library with nothing else around them.
   "device" alone prints its usage and "help" its list; both make only the calls of the
   interface library's start-up scan. */
#include <dlfcn.h>
#include <stdio.h>
#include <string.h>

#include "TUsbAudioApi.h"

#define BIND(name)                                                                         \
    TUSBAUDIO_##name##_t name = (TUSBAUDIO_##name##_t) dlsym (driver, "TUSBAUDIO_" #name); \
    if (name == NULL)                                                                      \
    {                                                                                      \
        fprintf (stderr, "missing TUSBAUDIO_%s\n", #name);                                 \
        return 1;                                                                          \
    }

int main (int argc, char** argv)
{
    if (argc < 3 || (strcmp (argv[2], "mic") != 0 && strcmp (argv[2], "device") != 0 && strcmp (argv[2], "help") != 0))
    {
        fprintf (stderr, "usage: cli_bench_floor <path of zelkqelapi_x64.so> mic|device|help\n");
        return 2;
    }

    void* driver = dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    if (driver == NULL)
    {
        fprintf (stderr, "%s\n", dlerror());
        return 1;
    }

    // clang-format off
    BIND (GetApiVersion)
    BIND (CheckApiVersion)
    BIND (EnumerateDevices)
    BIND (GetDeviceCount)
    BIND (OpenDeviceByIndex)
    BIND (GetDeviceUsbMode)
    BIND (GetDeviceProperties)
    BIND (AudioControlRequestGet)
    BIND (AudioControlRequestSet)
    BIND (GetDeviceInstanceIdString)
    BIND (GetDriverInfo)
    BIND (CloseDevice)
    // clang-format on

    const uint32_t version = GetApiVersion();
    CheckApiVersion (version >> 16, version & 0xffff);
    if (EnumerateDevices() != 0 || GetDeviceCount() < 1)
        return 1;

    TUsbAudioHandle handle = 0;
    if (OpenDeviceByIndex (0, &handle) != 0)
        return 1;

    uint32_t usbMode = 0, transferred = 0;
    static uint8_t properties[TUSBAUDIO_DEVICE_PROPERTIES_SIZE];
    uint8_t byte = 0, driverInfo[TUSBAUDIO_DRIVER_INFO_SIZE];
    char16_t instanceId[TUSBAUDIO_INSTANCE_ID_UNITS];

    GetDeviceUsbMode (handle, &usbMode);
    GetDeviceProperties (handle, properties);
    AudioControlRequestGet (handle, 0xA1, 1, 0x8A, 0, &byte, 1, &transferred, 1000);
    AudioControlRequestGet (handle, 0xA1, 1, 0x91, 0, &byte, 1, &transferred, 1000);
    GetDeviceInstanceIdString (handle, instanceId, TUSBAUDIO_INSTANCE_ID_UNITS);
    GetDriverInfo (driverInfo);
    AudioControlRequestGet (handle, 0xA1, 1, 0x91, 0, &byte, 1, &transferred, 1000);

    if (strcmp (argv[2], "mic") == 0)
    {
        const uint8_t gain = 10;
        AudioControlRequestSet (handle, 0xA1, 1, 0x82, 0, &gain, 1, &transferred, 1000);
    }

    CloseDevice (handle);
    dlclose (driver);
    return 0;
}
