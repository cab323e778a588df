// Loads the interface library given as first argument and changes one field of the QEL-C
// power register of slot 1 again and again, as a user's program would, while another program
// changes another field of the same register: "5v" toggles the 5 V supply, "mv" the variable
// supply's voltage. Before and after each change it reads the field back; a value other than
// the last one acknowledged means a change of this program was undone. Exit status 0: none was.
#include "ZelkQELInterface.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dlfcn.h>

int main (int argc, char** argv)
{
    if (argc < 4)
        return 2;

    void* library = ::dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);
    if (library == nullptr)
    {
        std::fprintf (stderr, "%s\n", ::dlerror());
        return 3;
    }

    auto initialize = reinterpret_cast<QEL_initialize_t> (::dlsym (library, "QEL_initialize"));
    auto shutdown = reinterpret_cast<QEL_shutdown_t> (::dlsym (library, "QEL_shutdown"));
    auto getParameter = reinterpret_cast<QEL_getModuleIntParameter_t> (::dlsym (library, "QEL_getModuleIntParameter"));
    auto setParameter = reinterpret_cast<QEL_setModuleIntParameter_t> (::dlsym (library, "QEL_setModuleIntParameter"));
    if (initialize == nullptr || shutdown == nullptr || getParameter == nullptr || setParameter == nullptr)
        return 4;

    const bool fiveVolt = std::strcmp (argv[2], "5v") == 0;
    const int id = fiveVolt ? QEL_COMBO_DC5V_POWER_ENABLED : QEL_COMBO_TARGET_MILLIVOLTS;
    const int iterations = std::atoi (argv[3]);
    const int slot = 1;

    initialize();

    int acknowledged = -1, undone = 0, failed = 0;

    for (int i = 0; i < iterations; ++i)
    {
        int value = -1;
        if (getParameter (slot, id, &value) != QEL_SUCCESS)
            ++failed;
        else if (acknowledged >= 0 && value != acknowledged)
            ++undone;

        const int wanted = fiveVolt ? (i & 1) : 1000 + (i % 7) * 500;
        if (setParameter (slot, id, wanted) != QEL_SUCCESS)
        {
            ++failed;
            continue;
        }
        acknowledged = wanted;

        if (getParameter (slot, id, &value) != QEL_SUCCESS)
            ++failed;
        else if (value != acknowledged)
            ++undone;
    }

    shutdown();
    std::printf ("%s: %d of %d changes undone, %d requests failed\n", argv[2], undone, iterations, failed);
    return undone == 0 && failed == 0 ? 0 : 1;
}
