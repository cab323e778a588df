#include "ConsoleApp.h"
#include "InterruptDeferral.h"

int main (int argc, char** argv)
{
    // Ctrl+C or a termination request while a file is replaced ends the program once the
    // replacement's temporary file is gone.
    InterruptDeferral::install();
    return runConsoleApp (argc, argv);
}
