// Loads the interface library given as argument, changes an input gain and ends the process
// without QEL_shutdown: the library must release its context (and broadcast) at exit.
#include "ZelkQELInterface.h"

#include <dlfcn.h>
#include <cstdio>

int main (int argc, char** argv)
{
    if (argc < 2)
        return 2;

    void* library = ::dlopen (argv[1], RTLD_NOW | RTLD_LOCAL);

    if (library == nullptr)
    {
        std::fprintf (stderr, "%s\n", ::dlerror());
        return 3;
    }

    auto initialize = reinterpret_cast<QEL_initialize_t> (::dlsym (library, "QEL_initialize"));
    auto setInputGain = reinterpret_cast<QEL_setInputGain_t> (::dlsym (library, "QEL_setInputGain"));

    if (initialize == nullptr || setInputGain == nullptr)
        return 4;

    initialize();
    return setInputGain (0, 10) == QEL_SUCCESS ? 0 : 5;
}
