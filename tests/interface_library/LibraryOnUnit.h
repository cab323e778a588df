#pragma once

// The interface library initialised on one simulated unit, with the journal cleared after
// the scan; start() plugs another scenario alone and initialises again.
#include "InterfaceLibrary.h"
#include "SimulatedBench.h"

struct LibraryOnUnit
{
    explicit LibraryOnUnit (const std::string& scenario) { start (scenario); }
    ~LibraryOnUnit()
    {
        if (lib.QEL_shutdown != nullptr)
            lib.QEL_shutdown();
    }

    void start (const std::string& scenario)
    {
        bench.plugOnly (scenario);
        lib.QEL_initialize();
        bench.clearJournal();
    }

    /** Module register writes of the journal as "selector/register=little-endian hex". */
    std::vector<std::string> registerWrites() { return bench.writes (0xA4); }

    SimulatedBench bench;
    InterfaceLibrary lib;
};
