// A second process for the simulated driver's tests: loads the driver library from its
// own folder, opens the unit at index 0 and prints the handle value it got.
#include <cstdio>
#include <string>

#include <dlfcn.h>

#include "../../device/TUsbAudioApi.h"

int main (int argc, char** argv)
{
    const std::string self = argv[0];
    const auto folder = self.substr (0, self.find_last_of ('/') + 1);
    void* library = ::dlopen ((folder + "zelkqelapi_x64.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr || argc < 2 || std::string (argv[1]) != "open")
    {
        std::fprintf (stderr, "usage: sim_driver_probe open\n");
        return 2;
    }
    auto enumerate = reinterpret_cast<TUSBAUDIO_EnumerateDevices_t> (::dlsym (library, "TUSBAUDIO_EnumerateDevices"));
    auto open = reinterpret_cast<TUSBAUDIO_OpenDeviceByIndex_t> (::dlsym (library, "TUSBAUDIO_OpenDeviceByIndex"));
    auto close = reinterpret_cast<TUSBAUDIO_CloseDevice_t> (::dlsym (library, "TUSBAUDIO_CloseDevice"));
    TUsbAudioHandle handle = 0;
    if (enumerate == nullptr || open == nullptr || close == nullptr || enumerate() != 0 || open (0, &handle) != 0)
        return 1;
    std::printf ("%u\n", handle);
    close (handle);
    return 0;
}
