#pragma once

#include "Library.h"

#include <vector>

/** Settings of the QEL-T module in one slot, written so that the caller learns which of them the
    module took. The interface library keeps a QEL-T's settings and writes them only when its
    context ends, without telling whether the write succeeded; so commit() ends the context (a
    new one takes its place, and the library writes the settings) and reads the module back.
    The tdm command and a session load write through it. Main thread only. */
class TModuleWrites
{
public:
    TModuleWrites (Library& library, int slot);

    /** Sets a parameter through the library; the library's code. A setting it refused is not kept. */
    int set (int parameter, int value);

    /** The settings the library took so far. */
    size_t size() const noexcept { return settings.size(); }

    /** Has the library write the settings, then reads each back: the number of them, in the order
        they were set, that the module holds, up to the first it does not hold. Nothing to write
        gives 0 without a request. */
    size_t commit();

private:
    struct Setting
    {
        int parameter = 0;
        int value = 0;
    };

    Library& library;
    int slot;
    std::vector<Setting> settings;
};
