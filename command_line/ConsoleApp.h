#pragma once

/** The whole run of zelkqel: banner, library binding, command dispatch. Returns the
    process exit status (0, or -4 for a first argument that begins with "-"). */
int runConsoleApp (int argc, char** argv);
