// Cost of one request to the simulated driver (built, never run by CI): a control get,
// a meter read and a module register read as the control panel polls them, a control set
// that changes the unit, a sample-rate read, and a read right after another process
// changed the shared state; wall time and the process's CPU time per request. Uses a
// fresh state folder under /tmp.
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

#include <dlfcn.h>
#include <sys/resource.h>
#include <unistd.h>

#include "SimControl.h"

namespace
{
std::string executableFolder()
{
    char path[4096] = {};
    const auto n = ::readlink ("/proc/self/exe", path, sizeof (path) - 1);
    const std::string text = n > 0 ? std::string (path, static_cast<size_t> (n)) : std::string ("./x");
    return text.substr (0, text.find_last_of ('/'));
}

template <typename T>
T bind (void* library, const char* name)
{
    return reinterpret_cast<T> (::dlsym (library, name));
}

double cpuMicroseconds()
{
    rusage usage {};
    ::getrusage (RUSAGE_SELF, &usage);
    return static_cast<double> (usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) * 1e6
           + static_cast<double> (usage.ru_utime.tv_usec + usage.ru_stime.tv_usec);
}

// Runs the request `count` times; a request returns the driver's status, and failures are
// counted so that a figure for a refused request is not taken for the real thing.
void measure (const char* what, int count, const std::function<uint32_t (int)>& request)
{
    int failed = 0;
    const auto cpuStart = cpuMicroseconds();
    const auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < count; ++i)
        failed += request (i) != 0 ? 1 : 0;
    const std::chrono::duration<double, std::micro> spent = std::chrono::steady_clock::now() - start;
    std::printf ("%-40s %8.1f us per request (CPU %.1f us)", what, spent.count() / count,
                 (cpuMicroseconds() - cpuStart) / count);
    std::printf (failed > 0 ? ", %d FAILED\n" : "\n", failed);
}
} // namespace

int main()
{
    char folder[] = "/tmp/zelkqel-simbench-XXXXXX";
    if (::mkdtemp (folder) == nullptr)
        return 1;
    ::setenv ("ZELKQEL_SIM_HOME", folder, 1);
    qelsim::SimControl control (folder);
    if (auto result = control.reset(); ! result)
    {
        std::fprintf (stderr, "%s\n", result.error.c_str());
        return 1;
    }
    void* library = ::dlopen ((executableFolder() + "/zelkqelapi_x64.so").c_str(), RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        std::fprintf (stderr, "%s\n", ::dlerror());
        return 1;
    }
    auto enumerate = bind<TUSBAUDIO_EnumerateDevices_t> (library, "TUSBAUDIO_EnumerateDevices");
    auto open = bind<TUSBAUDIO_OpenDeviceByIndex_t> (library, "TUSBAUDIO_OpenDeviceByIndex");
    auto get = bind<TUSBAUDIO_AudioControlRequestGet_t> (library, "TUSBAUDIO_AudioControlRequestGet");
    auto set = bind<TUSBAUDIO_AudioControlRequestSet_t> (library, "TUSBAUDIO_AudioControlRequestSet");
    auto rate = bind<TUSBAUDIO_GetCurrentSampleRate_t> (library, "TUSBAUDIO_GetCurrentSampleRate");
    TUsbAudioHandle handle = 0;
    if (enumerate() != 0 || open (0, &handle) != 0)
        return 1;

    uint8_t value = 0;
    uint32_t hz = 0;
    measure ("control get (mic gain)", 5000, [&] (int) { return get (handle, 0xA1, 1, 0x82, 0, &value, 1, nullptr, 1000); });
    // The default unit: a QEL-A in slot 0 and a QEL-C in slot 1, four inputs each.
    uint8_t words[64 * 8] = {};
    measure ("meter read (input mean squares)", 5000,
             [&] (int) { return get (handle, 0xA1, 1, 0xA3, 0, words, 8 * 8, nullptr, 1000); });
    measure ("module register read (QEL-C status)", 5000,
             [&] (int) { return get (handle, 0xA4, 1, 0x83, 7, words, 2, nullptr, 1000); });
    measure ("control set (mic gain, changes)", 2000, [&] (int i) {
        value = (i & 1) != 0 ? 10 : 1;
        return set (handle, 0xA1, 1, 0x82, 0, &value, 1, nullptr, 1000);
    });
    measure ("sample rate read", 5000, [&] (int) { return rate (handle, &hz); });
    measure ("read after a change elsewhere", 200, [&] (int i) {
        control.setMeterLevel ("0", true, 0, (i & 1) != 0 ? 0.5 : 0.25);
        return rate (handle, &hz);
    });
    control.clearJournal();
    std::printf ("state folder %s (remove when done)\n", folder);
    return 0;
}
