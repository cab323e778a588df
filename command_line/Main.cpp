#include "ConsoleApp.h"

int main (int argc, char** argv)
{
    return runConsoleApp (argc, argv);
}
